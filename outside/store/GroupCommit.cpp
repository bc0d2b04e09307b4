#include "GroupCommit.h"

#include <algorithm>

namespace appsrv {

std::vector<TGroupCommit::Waiter*> TGroupCommit::TakeGroup(std::unique_lock<std::mutex>& lock) {
    // The writers of the last group that are not queued again are most likely just being told of their
    // commit and about to write again: waiting a fraction of a commit for them lets one sync carry every
    // client's write instead of alternating between two halves. A lone writer never waits for itself,
    // and where several transactions may be under way, a writer that finds one free starts it at once.
    if (FTransactions == 1) {
        size_t expected = FQueue.size();
        for (const std::thread::id& writer : FLastWriters)
            if (std::none_of(FQueue.begin(), FQueue.end(),
                             [&](const Waiter* w) { return w->Write.Writer == writer; }))
                ++expected;
        if (expected > FQueue.size()) {
            const auto delay =
                std::min<std::chrono::nanoseconds>(FCommitTime / 4, std::chrono::milliseconds(1));
            FArrived.wait_for(lock, delay, [&] { return FQueue.size() >= expected; });
        }
    }
    std::vector<Waiter*> group;
    group.swap(FQueue);
    for (Waiter* w : group) w->Taken = true;
    ++FGroups;
    FLastWriters.clear();
    for (const Waiter* w : group) FLastWriters.push_back(w->Write.Writer);
    return group;
}

void TGroupCommit::Write(const std::function<void(ISqlSession&)>& op) {
    Waiter me;
    me.Write.Op = &op;
    me.Write.Writer = std::this_thread::get_id();
    std::unique_lock lock(FMutex);
    FQueue.push_back(&me);
    FArrived.notify_one();
    while (!me.Done) {
        if (me.Taken || FCommitting >= FTransactions) {
            // Another writer is committing this write, or every transaction is under way: it or the
            // next one takes this write along.
            FGroupDone.wait(lock);
            continue;
        }
        ++FCommitting;
        std::vector<Waiter*> group = TakeGroup(lock);
        std::vector<TQueuedWrite*> writes;
        for (Waiter* w : group) writes.push_back(&w->Write);
        lock.unlock();
        const auto start = std::chrono::steady_clock::now();
        bool committed = false;
        try {
            committed = FCommit(writes);
        } catch (...) {
            // The commit raised instead of noting its failure in the writes: none of them stands.
            for (TQueuedWrite* w : writes)
                if (!w->Error) w->Error = std::current_exception();
        }
        const auto took = std::chrono::steady_clock::now() - start;
        lock.lock();
        FCommitTime = FCommitTime == std::chrono::nanoseconds(0) ? took : (FCommitTime * 7 + took) / 8;
        if (committed) ++FCommits;
        // Writes to run again go first into the next group, in their order.
        std::vector<Waiter*> again;
        for (Waiter* w : group) {
            if (w->Write.Again && !w->Write.Error) {
                w->Write.Again = false;
                w->Taken = false;
                ++w->Write.Attempts;
                again.push_back(w);
                continue;
            }
            w->Done = true;
            ++FWrites;
        }
        FQueue.insert(FQueue.begin(), again.begin(), again.end());
        --FCommitting;
        FGroupDone.notify_all();
    }
    if (me.Write.Error) std::rethrow_exception(me.Write.Error);
}

StoreCounters TGroupCommit::Counters() {
    std::lock_guard lock(FMutex);
    return StoreCounters{FGroups, FCommits, FWrites, FQueue.size()};
}

} // namespace appsrv
