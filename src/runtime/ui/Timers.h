#pragma once
// Timers, driven by the backend. A TTimer that is Enabled, has an Interval above 0 and an OnTimer handler
// is scheduled on the backend's timer clock (TBackend::TimerClock); the backend's event loop runs the
// timers that fall due (timers::RunDue) and waits no longer than until the next one (timers::NextDue).
// The headless backend moves its timer clock only when told (THeadlessBackend::AdvanceTimers), so tests
// decide exactly when timers fire.
#include "classes/Component.h"
#include "rtti/Publish.h"

#include <cstdint>

namespace rt {

class TTimer : public TComponent {
    KVRT_CLASS(TTimer, TComponent)
public:
    explicit TTimer(TComponent* AOwner);
    ~TTimer() override;

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool v);
    // Milliseconds between two OnTimer events; 0 stops the timer.
    int Interval() const { return FInterval; }
    void SetInterval(int v);
    const TNotifyEvent& OnTimer() const { return FOnTimer; }
    void SetOnTimer(TNotifyEvent v);

    void Loaded() override;

protected:
    virtual void Timer();

private:
    friend int timers_RunDue(int64_t);
    void UpdateTimer();
    bool FEnabled = true;
    int FInterval = 1000;
    TNotifyEvent FOnTimer;
};

namespace timers {
// The timer clock time of the next due timer, or -1 when no timer runs.
int64_t NextDue();
// Runs every timer due at or before now (each once; a timer's next run is one interval after the time it
// was due). Answers how many ran. Exceptions of a handler go to Application->HandleException.
int RunDue(int64_t now);
// The number of timers scheduled.
int Count();
} // namespace timers

} // namespace rt
