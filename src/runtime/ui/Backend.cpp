/*
 * Keeps the one active backend, counts the live control peers and picks the peer factory that
 * shows a control. Each TControlPeer adds one to the count when built and takes one off when
 * destroyed. SetBackend refuses to swap backends while that count is above zero. CreatePeer walks
 * a control's class ancestry once per concrete class and caches the outcome, a null entry
 * included.
 */
#include "ui/Backend.h"

#include "core/Exceptions.h"
#include "ui/Controls.h"

#include <atomic>
#include <cassert>
#include <thread>

namespace rt {

namespace {

std::atomic<int> gLivePeers{0};

// The thread that loads the user-interface library (the main thread of a program linked with it).
const std::thread::id gUIThread = std::this_thread::get_id();

// Built on first use, so a backend exists before any caller reaches it; SetBackend swaps what this
// holds.
std::unique_ptr<TBackend>& ActiveBackend() {
    static std::unique_ptr<TBackend> backend = CreateDefaultBackend();
    return backend;
}

} // namespace

TControlPeer::TControlPeer(TControl& control) : FControl(control) {
    gLivePeers.fetch_add(1, std::memory_order_relaxed);
}

TControlPeer::~TControlPeer() {
    gLivePeers.fetch_sub(1, std::memory_order_relaxed);
}

int LivePeerCount() {
    return gLivePeers.load(std::memory_order_relaxed);
}

void TBackend::RegisterPeerClass(TClass controlClass, TPeerFactory factory) {
    FFactories[controlClass] = std::move(factory);
    // A class registered now can be nearer in some cached class's ancestry, so every cached
    // resolution is dropped. For example, TControl alone serves list boxes until TCustomListBox
    // registers.
    FResolved.clear();
}

std::unique_ptr<TControlPeer> TBackend::CreatePeer(TControl& control) {
    TClass cls = control.ClassType();
    auto it = FResolved.find(cls);
    if (it == FResolved.end()) {
        const TPeerFactory* found = nullptr;
        for (TClass c = cls; c && !found; c = c->Parent()) {
            auto f = FFactories.find(c);
            if (f != FFactories.end()) found = &f->second;
        }
        it = FResolved.emplace(cls, found).first;
    }
    return it->second ? (*it->second)(control) : nullptr;
}

TBackend& Backend() {
    return *ActiveBackend();
}

std::unique_ptr<TBackend> SetBackend(std::unique_ptr<TBackend> backend) {
    AssertUIThread();
    if (int n = LivePeerCount(); n > 0)
        throw EInvalidOperation("Cannot change the backend while " + std::to_string(n) +
                                " controls are shown by the current one");
    if (!backend) backend = CreateDefaultBackend();
    std::swap(backend, ActiveBackend());
    return backend;
}

bool IsUIThread() {
    return std::this_thread::get_id() == gUIThread;
}

#ifndef NDEBUG
void AssertUIThread() {
    assert(IsUIThread() && "user-interface call from a thread other than the UI thread");
}
#endif

} // namespace rt
