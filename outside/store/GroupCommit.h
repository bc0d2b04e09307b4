#pragma once
// The queue of a store's group commit. Writers that arrive while a commit is under way queue up, and
// the next commit carries all of them: one of the waiting writers takes the whole queue and hands it to
// the store's commit, which runs the writes in one transaction, each inside a savepoint of its own, and
// notes in each write what its caller is to hear. Every writer returns only once the commit holding its
// write is durable (or with its own error); a write the commit asks to run again joins the next group.
#include "StoreInterface.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace appsrv {

class ISqlSession;

// One write of a group, as the store's commit sees it.
struct TQueuedWrite {
    const std::function<void(ISqlSession&)>* Op = nullptr;
    std::thread::id Writer;
    int Attempts = 0;         // groups that ran the write before this one
    std::exception_ptr Error; // set by the commit: what the caller raises
    bool Again = false;       // set by the commit: nothing of the write stands, run it in the next group
};

class TGroupCommit {
public:
    // Runs the writes of one group and commits them; true when a transaction was committed. Each write
    // ends with its Error, Again, or neither (it is durable). Called by one writer at a time.
    using Commit = std::function<bool(const std::vector<TQueuedWrite*>& group)>;

    // transactions: the groups that may be under way at the same time, each in a transaction of its own
    // (1 where the database has a single writer); a writer that finds them all under way queues up for
    // the next group.
    explicit TGroupCommit(Commit commit, size_t transactions = 1)
        : FCommit(std::move(commit)), FTransactions(transactions ? transactions : 1) {}
    TGroupCommit(const TGroupCommit&) = delete;
    TGroupCommit& operator=(const TGroupCommit&) = delete;

    // Runs op in the next group; returns when the commit holding it is durable, raises what op raised or
    // what made the commit fail.
    void Write(const std::function<void(ISqlSession&)>& op);
    StoreCounters Counters();

private:
    struct Waiter {
        TQueuedWrite Write;
        bool Taken = false; // in a group under way
        bool Done = false;
    };
    // Takes the queue as the next group, waiting a moment for the last group's writers first.
    std::vector<Waiter*> TakeGroup(std::unique_lock<std::mutex>& lock);

    Commit FCommit;
    const size_t FTransactions;
    std::mutex FMutex;                  // the members below
    std::condition_variable FGroupDone; // a group is done
    std::condition_variable FArrived;   // a write joined the queue
    std::vector<Waiter*> FQueue;
    size_t FCommitting = 0;                    // groups under way
    std::vector<std::thread::id> FLastWriters; // the threads whose writes the last group held
    std::chrono::nanoseconds FCommitTime{0};   // a running average of the time one commit takes
    uint64_t FGroups = 0;
    uint64_t FCommits = 0;
    uint64_t FWrites = 0;
};

} // namespace appsrv
