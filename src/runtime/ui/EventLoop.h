#pragma once
// The event loop of the user interface: one object that waits, runs due timers, delivers posted messages
// and runs nested levels (the application's main loop, the modal loop of every ShowModal and of a
// windowed message box). Every backend drives this one loop; a backend only takes in what its toolkit
// received (TBackend::PumpEvents) and sleeps until something arrives (TBackend::WaitForEvents), and the
// loop decides how long it sleeps and when a level ends.
//
// Invariants:
// - Levels nest strictly: a level started inside another ends before it; an outer level whose condition
//   became true while an inner one ran ends as soon as the inner one has returned.
// - A level ends when its condition holds or the application is terminated; waiting never outlasts the
//   next due timer, and a message posted from any thread wakes it (TBackend::WakeUp).
// - Exceptions of the platform's exception class raised by handlers go to Application->HandleException;
//   the loop itself goes on.
#include <functional>

namespace rt {

class TCustomForm;

class TEventLoop {
public:
    // Takes in what the toolkit received, runs due timers and delivers every posted message (and the
    // ones their handlers post).
    void ProcessMessages();
    // Sleeps until input arrives, a message is posted or the next timer falls due.
    void WaitForWork();
    // Runs a nesting level: processes messages and waits for work until done() answers true or the
    // application is terminated. Answers true when done() ended it. A backend that has no user
    // (RunsUntilIdle) ends the level once nothing is left to do.
    bool Run(const std::function<bool()>& done);
    // The number of levels running now.
    int Depth() const { return FDepth; }

    // The modal loop of a form shown with ShowModal: runs a level until ModalLoopStep (ui/Dialogs.h) lets
    // the form close, or the form is freed.
    void RunModal(TCustomForm& form);

private:
    int FDepth = 0;
};

// The process's event loop (one user-interface thread).
TEventLoop& EventLoop();

} // namespace rt
