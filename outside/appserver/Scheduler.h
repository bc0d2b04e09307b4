#pragma once
// When the runs of a stored job are due, and with which condition values each run is produced.
//
// A job of generation mode 0 (work queue) is due when it was received, behind the jobs received before
// it; mode 1 (real time) is due at once, ahead of queued runs; mode 2 (at a moment) at its run moment.
// A periodic job's first run is its stored run moment (environment entry 11, what the form computed);
// the runs after it follow the period array. A server that was down over several runs produces each
// missed run when it comes back, one after the other; for the hourly cycle at most kHourlyCatchUp of
// them (the latest), since a day of missed hourly reports is as much as anybody reads afterwards.
//
// Every run's condition values are the job's with its dynamic date rules applied for the run's day.
// The scheduler only computes: the store plans and records (IStore::PlanFirstRun, FinishRun).
#include "Store.h"

#include "core/TDateTime.h"
#include "core/Variant.h"
#include "support/Job.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace appsrv {

// The local moment as the platform's date-time number; tests and demos fix it.
using TClock = std::function<rt::TDateTime()>;

// Missed runs of an hourly cycle that are still produced after the server was down.
constexpr int64_t kHourlyCatchUp = 24;

class TScheduler {
public:
    TScheduler(std::shared_ptr<IStore> store, TClock clock);

    rt::TDateTime Now() const { return FClock(); }

    // Plans the first run of every job that has none yet; the number planned. A job whose first run
    // cannot be computed (an unreadable stored array) is planned due at once, so that its run fails
    // with the reason instead of waiting for ever.
    size_t PlanNewJobs();

    // The stored job read back (its array decoded and read as it was when it arrived); raises
    // EStoreError with the reason when it cannot be.
    static kvx::TJob StoredJob(const JobRecord& job);

    // The first run of a job.
    static PlannedRun FirstRun(const JobRecord& job);
    // The run after run index of the job (read), seen at now (skipping hourly runs beyond the catch-up
    // cap); none when the job has no further run (a single run, or the cycle's range has ended).
    static std::optional<PlannedRun> NextRun(const JobRecord& job, const kvx::TJob& read, int64_t index,
                                             rt::TDateTime now);

    // The condition values of a run due at due: element 2 of the job, with the dynamic date rules of a
    // periodic job applied for the run's day. Raises EStoreError when the rules cannot be applied.
    static rt::Variant RunConditionValues(const kvx::TJob& job, rt::TDateTime due);

private:
    std::shared_ptr<IStore> FStore;
    TClock FClock;
};

// "YYYYMMDD" of a moment.
std::string YmdOfMoment(rt::TDateTime at);
// Reads "YYYYMMDD", "YYYYMMDDHHMM[SS]", "YYYY-MM-DD HH:MM[:SS]" or "YYYY-MM-DDTHH:MM[:SS]"; none when
// the text is not a moment.
std::optional<rt::TDateTime> ParseMoment(const std::string& text);

} // namespace appsrv
