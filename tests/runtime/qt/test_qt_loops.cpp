// The Qt backend's loops: waiting in Qt's event loop ends for work posted from other threads and for due
// timers, which run on the steady clock.
#include "qt/QtBackend.h"
#include "ui/Forms.h"
#include "ui/Messages.h"
#include "ui/Timers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace rt {
namespace {

// Each test gets a Qt backend of its own, installed before the test runs and removed after it, so
// no backend state carries over from one test to the next.
class QtLoops : public ::testing::Test {
protected:
    // With an overwrite flag of 0, setenv chooses the offscreen platform only when QT_QPA_PLATFORM
    // is unset, so a platform already chosen in the environment is kept; it runs once, before any
    // test makes a backend.
    static void SetUpTestSuite() { setenv("QT_QPA_PLATFORM", "offscreen", 0); }
    void SetUp() override { SetBackend(CreateQtBackend()); }
    void TearDown() override { SetBackend(nullptr); }
};

TEST_F(QtLoops, WorkFromAnotherThreadWakesTheWaitAndRunsOnTheUIThread) {
    const std::thread::id ui = std::this_thread::get_id();
    std::atomic<int> ranOnUI{0};
    std::atomic<bool> done{false};
    const auto start = std::chrono::steady_clock::now();
    // Synchronize blocks the worker until the UI thread runs the call, so the loop below must keep
    // processing messages or done is never set; each call adds 1 only if it ran on the UI thread,
    // so 2 means both did.
    std::thread worker([&] {
        Queue([&] { ranOnUI += std::this_thread::get_id() == ui; });
        Synchronize([&] { ranOnUI += std::this_thread::get_id() == ui; });
        done = true;
        Backend().WakeUp();
    });
    // The 10-second cap only keeps a lost wake-up from hanging the test; the 5-second check at the
    // end is what shows that each wait ended early.
    while (!done && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
        Backend().WaitForEvents(10000); // returns as soon as the worker's calls arrive
        Application->ProcessMessages();
    }
    worker.join();
    // Runs any call that arrived after the loop's last pass, before ranOnUI is read.
    Application->ProcessMessages();
    EXPECT_EQ(ranOnUI, 2);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(QtLoops, TimersFallDueOnTheSteadyClockWhileWaiting) {
    // The handler turns its own timer off on the second tick, so exactly two ticks are expected
    // and nothing is due afterwards.
    struct TCounter : TObject {
        int Ticks = 0;
        void Tick(TObject* sender) {
            if (++Ticks == 2) static_cast<TTimer*>(sender)->SetEnabled(false);
        }
    } counter;
    TOwnedPtr<TTimer> timer(New<TTimer>(nullptr));
    timer->SetInterval(1);
    timer->SetOnTimer(Handler<&TCounter::Tick>(&counter));
    const auto start = std::chrono::steady_clock::now();
    while (counter.Ticks < 2 && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
        const int64_t due = timers::NextDue();
        // The wait lasts until the next due time on the backend's timer clock: due at 1005 with
        // the clock at 1003 waits 2 ms; a time already passed clamps to 0; -1, meaning no timer is
        // due, waits 100 ms.
        Backend().WaitForEvents(
            due < 0 ? 100 : static_cast<int>(std::max<int64_t>(0, due - Backend().TimerClock())));
        Application->ProcessMessages();
    }
    EXPECT_EQ(counter.Ticks, 2);
    EXPECT_EQ(timers::NextDue(), -1); // stopped in its handler
}

} // namespace
} // namespace rt
