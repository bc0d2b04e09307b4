/*
 * Keeps one loop for the process in a function-local static and counts its nesting depth in
 * FDepth. ProcessMessages takes in backend input, then runs due timers, then empties the message
 * queue. Run repeats that pass and sleeps in WaitForWork between passes. Handler exceptions go to
 * Application->HandleException.
 */
#include "ui/EventLoop.h"

#include "core/Exceptions.h"
#include "ui/Backend.h"
#include "ui/Dialogs.h"
#include "ui/Forms.h"
#include "ui/Messages.h"
#include "ui/Timers.h"

#include <algorithm>
#include <cstdint>

namespace rt {

TEventLoop& EventLoop() {
    static TEventLoop loop;
    return loop;
}

void TEventLoop::ProcessMessages() {
    AssertUIThread();
    TBackend& backend = Backend();
    backend.PumpEvents();
    try {
        timers::RunDue(backend.TimerClock());
    } catch (Exception& e) {
        Application->HandleException(e);
    }
    // The loop runs until the queue is empty, because handlers may post more messages while
    // DeliverAll runs; after a handler throws, delivery starts again with what is left.
    while (!messagequeue::Empty()) {
        try {
            messagequeue::DeliverAll();
        } catch (Exception& e) {
            Application->HandleException(e);
        }
    }
}

void TEventLoop::WaitForWork() {
    TBackend& backend = Backend();
    const int64_t due = timers::NextDue();
    // A negative NextDue means no timer is pending, so the wait has no limit (-1). Otherwise the
    // remaining time is clamped: due 1500 with clock 1200 waits 300; an overdue timer waits 0.
    backend.WaitForEvents(
        due < 0 ? -1 : static_cast<int>(std::clamp<int64_t>(due - backend.TimerClock(), 0, INT32_MAX)));
}

bool TEventLoop::Run(const std::function<bool()>& done) {
    ++FDepth;
    // The guard's destructor lowers FDepth on every exit, including exceptions thrown by done() or
    // by a handler.
    struct TLeave {
        TEventLoop& Loop;
        ~TLeave() { --Loop.FDepth; }
    } leave{*this};
    for (;;) {
        ProcessMessages();
        if (done()) return true;
        if (Application->Terminated()) return false;
        if (!messagequeue::Empty()) continue;
        if (Backend().RunsUntilIdle()) return false; // nobody is there to do anything more
        WaitForWork();
    }
}

void TEventLoop::RunModal(TCustomForm& form) {
    TComponentPtr<TCustomForm> alive(&form);
    const bool closed = Run([&alive] { return !alive || ModalMayClose(*alive); });
    // closed is true only when done() ended the level. A freed form has no result to set.
    if (closed || !alive) return;
    // Ended from outside (the application is ending): the form ends cancelled.
    if (alive->ModalResult() == mrNone) alive->SetModalResult(mrCancel);
}

} // namespace rt
