/*
 * Keeps a process-wide list of due times for TTimer and runs the due ones when the backend calls
 * RunDue. A timer enters the list only through UpdateTimer, which the setters and Loaded call.
 * UpdateTimer removes any old entry first, so each timer has at most one entry, and the destructor
 * removes it.
 */
#include "ui/Timers.h"

#include "core/Exceptions.h"
#include "ui/Backend.h"
#include "ui/Forms.h"

#include <algorithm>
#include <vector>

namespace rt {

namespace {

struct TScheduled {
    TTimer* Timer;
    int64_t Due;
};

// Never destroyed: timers owned by objects that outlive the statics of this file unschedule safely.
std::vector<TScheduled>& Schedule() {
    static auto* schedule = new std::vector<TScheduled>;
    return *schedule;
}

void Unschedule(TTimer* timer) {
    auto& s = Schedule();
    s.erase(std::remove_if(s.begin(), s.end(), [timer](const TScheduled& e) { return e.Timer == timer; }),
            s.end());
}

} // namespace

KVRT_PUBLISHED(TTimer) {
    P.Property("Enabled", &TTimer::Enabled, &TTimer::SetEnabled);
    P.Property("Interval", &TTimer::Interval, &TTimer::SetInterval);
    P.Property("OnTimer", &TTimer::OnTimer, &TTimer::SetOnTimer);
}

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {}

TTimer::~TTimer() {
    Unschedule(this);
}

void TTimer::SetEnabled(bool v) {
    // Returning on an unchanged value keeps the current due time, since UpdateTimer would restart
    // the interval.
    if (v == FEnabled) return;
    FEnabled = v;
    UpdateTimer();
}

void TTimer::SetInterval(int v) {
    // Negative values clamp to 0, which stops the timer.
    v = std::max(0, v);
    if (v == FInterval) return;
    FInterval = v;
    UpdateTimer();
}

void TTimer::SetOnTimer(TNotifyEvent v) {
    FOnTimer = v;
    UpdateTimer();
}

void TTimer::Loaded() {
    // While loading, UpdateTimer schedules nothing; this call schedules the timer once all its
    // properties are set.
    TComponent::Loaded();
    UpdateTimer();
}

void TTimer::Timer() {
    FOnTimer(this);
}

void TTimer::UpdateTimer() {
    AssertUIThread();
    // With clock 5000 and Interval 1000, the timer falls due at 6000.
    Unschedule(this);
    if (!FEnabled || FInterval == 0 || !FOnTimer.Assigned() || IsLoading()) return;
    Schedule().push_back(TScheduled{this, Backend().TimerClock() + FInterval});
}

int timers_RunDue(int64_t now) {
    int ran = 0;
    // Each timer due now runs once, the earliest first; handlers may start, stop or free timers.
    for (;;) {
        // The list and its earliest entry are looked up afresh on each pass, since a handler may
        // add or erase entries and so invalidate any iterator.
        auto& s = Schedule();
        auto it = std::min_element(s.begin(), s.end(),
                                   [](const TScheduled& a, const TScheduled& b) { return a.Due < b.Due; });
        if (it == s.end() || it->Due > now) break;
        TTimer* timer = it->Timer;
        it->Due += timer->FInterval; // the next run; also moves it past now for this pass
        // A timer far behind runs once per call: Due 1000, Interval 100 and now 1250 give 1100,
        // then 1251.
        if (it->Due <= now) it->Due = now + 1;
        ++ran;
        try {
            timer->Timer();
        } catch (Exception& e) {
            // Without an Application the exception leaves RunDue, and the later due timers wait
            // for the next call.
            if (Application)
                Application->HandleException(e);
            else
                throw;
        }
    }
    return ran;
}

namespace timers {

int64_t NextDue() {
    int64_t next = -1;
    for (const TScheduled& e : Schedule())
        if (next < 0 || e.Due < next) next = e.Due;
    return next;
}

int RunDue(int64_t now) {
    return timers_RunDue(now);
}

int Count() {
    return static_cast<int>(Schedule().size());
}

} // namespace timers

} // namespace rt
