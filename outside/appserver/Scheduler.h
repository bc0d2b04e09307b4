#pragma once
// When the runs of a stored job are due, and with which condition values each run is produced.
//
// A job of generation mode 0 (work queue) is due when it was received, behind the jobs received before
// it; mode 1 (real time) is due at once, ahead of queued runs; mode 2 (at a moment) at its run moment.
// A periodic job's first run is its stored run moment (environment entry 11, what the form computed);
// the runs after it follow the period array. The moments are those of the job's zone (JobZone.h),
// planned as the server's local time, which is what the store keeps.
//
// A periodic run claimed later than the grace window after its moment (the server was down, the job
// paused or suspended) was missed; the job's missed-run policy, else the server's, decides which of the
// runs missed up to now are produced (MissedRunRules). Each run not produced is recorded as "missed".
// A single run is produced however late: it is the one report its user asked for.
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
#include <vector>

namespace appsrv {

// The local moment as the platform's date-time number; tests and demos fix it.
using TClock = std::function<rt::TDateTime()>;

// The server's rules for missed runs; a job's own policy (environment entry 17) wins over Policy.
struct MissedRunRules {
    kvx::MissedRuns Policy = kvx::MissedRuns::CatchUp;
    // A run late by less than this is produced as usual.
    double GraceMinutes = 30;
    // Policy "every": at most the latest Cap missed runs are produced, the earlier ones recorded as missed.
    int64_t Cap = 24;
};

// Missed runs recorded in one transaction at most; a longer stretch is recorded by the claims after it.
constexpr size_t kMissedPerRecord = 4096;

// A claimed run that its policy does not produce: it is recorded as missed with AlsoMissed (the runs
// after it, not produced either), and Next is the job's next run (none: its cycle has ended).
struct MissedDecision {
    std::vector<PlannedRun> AlsoMissed;
    std::optional<PlannedRun> Next;
};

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
    // The run after run index of the job (read); none when the job has no further run (a single run, or
    // the cycle's range has ended).
    static std::optional<PlannedRun> NextRun(const JobRecord& job, const kvx::TJob& read, int64_t index);

    // Whether a run claimed at now is left unproduced under the missed-run rules, and what is recorded
    // then; none: produce it.
    static std::optional<MissedDecision> Missed(const JobRecord& job, const kvx::TJob& read,
                                                const RunRecord& run, rt::TDateTime now,
                                                const MissedRunRules& rules);

    // The moment a run means on the wall clock of the job's zone, the moment its dynamic dates follow.
    static rt::TDateTime JobMoment(const JobRecord& job, const kvx::TJob& read, const RunRecord& run);

    // The condition values of a run at its moment (JobMoment): element 2 of the job, with the dynamic
    // date rules of a periodic job applied for the run's day. Raises EStoreError when the rules cannot be
    // applied.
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
