#include "Scheduler.h"
#include "JobZone.h"

#include "core/DateTime.h"
#include "data/WireCodec.h"
#include "support/LibStrs.h"
#include "support/RunSchedule.h"

#include <algorithm>
#include <cstdio>

namespace appsrv {

std::string YmdOfMoment(rt::TDateTime at) {
    int y = 0, m = 0, d = 0;
    rt::DecodeDate(at, y, m, d);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
    return buf;
}

std::optional<rt::TDateTime> ParseMoment(const std::string& text) {
    std::string digits;
    for (char ch : text) {
        if (ch >= '0' && ch <= '9')
            digits += ch;
        else if (ch != '-' && ch != ':' && ch != ' ' && ch != 'T')
            return std::nullopt;
    }
    if (digits.size() != 8 && digits.size() != 12 && digits.size() != 14) return std::nullopt;
    const auto num = [&](size_t at, size_t n) { return std::stoi(digits.substr(at, n)); };
    rt::TDateTime date, time;
    if (!rt::TryEncodeDate(num(0, 4), num(4, 2), num(6, 2), date)) return std::nullopt;
    const int h = digits.size() > 8 ? num(8, 2) : 0, mi = digits.size() > 8 ? num(10, 2) : 0,
              s = digits.size() > 12 ? num(12, 2) : 0;
    if (!rt::TryEncodeTime(h, mi, s, 0, time)) return std::nullopt;
    return rt::TDateTime(date.Val + time.Val);
}

namespace {

// A periodic job's first run: its stored run moment, or the schedule's own first run when the stored
// moment lies before the cycle's start day (a form that could not compute it sends day 0). An hourly
// cycle runs from the moment sent (when the job was composed), but not before its start day at its run
// time.
rt::TDateTime FirstOfCycle(const JobSummary& m, const kvx::TRunSchedule& schedule) {
    if (schedule.CycleKind == 3) {
        const auto first = kvx::FirstRunOf(schedule, rt::TDateTime(m.RunAt));
        return first ? *first : rt::TDateTime(m.RunAt);
    }
    if (m.RunAt >= kvx::YMDToDate(schedule.StartDate).Val) return rt::TDateTime(m.RunAt);
    const auto first = kvx::FirstRunOf(schedule, rt::TDateTime(m.ComposedAt));
    return first ? *first : rt::TDateTime(m.RunAt);
}

// Run runIndex (1, 2, ...) of a periodic job, due at its moment on the server's clock.
std::optional<PlannedRun> RunOf(const JobSummary& m, const kvx::TJob& read, const TJobZone& zone,
                                int64_t runIndex) {
    const auto at = kvx::RunOfIndex(read.Schedule, FirstOfCycle(m, read.Schedule), runIndex - 1);
    if (!at) return std::nullopt;
    PlannedRun run;
    run.RunIndex = runIndex;
    run.DueAt = zone.ToServer(*at).Val;
    run.Priority = 1;
    return run;
}

} // namespace

TScheduler::TScheduler(std::shared_ptr<IStore> store, TClock clock)
    : FStore(std::move(store)), FClock(clock ? std::move(clock) : TClock(rt::Now)) {}

kvx::TJob TScheduler::StoredJob(const JobRecord& job) {
    try {
        return kvx::ReadJob(rt::wire::DecodeVariant(job.ParamsText));
    } catch (const std::exception& e) {
        throw EStoreError(std::string("作业参数无法读取: ") + e.what());
    }
}

PlannedRun TScheduler::FirstRun(const JobRecord& job) {
    PlannedRun run;
    run.RunIndex = 1;
    const JobSummary& m = job.Summary;
    // The server's own clock orders the queue: the client's composition moment may come from a
    // computer whose clock is off.
    if (m.Periodic || m.GenMode == 2) {
        run.DueAt = m.RunAt;
        run.Priority = 1;
        // A form that could not compute the first run date sends day 0 at the run time: a first run
        // before the cycle's start would have the server produce every run since then. The schedule's
        // own first run stands in. The moment is the job zone's.
        try {
            const kvx::TJob read = StoredJob(job);
            const rt::TDateTime first = m.Periodic ? FirstOfCycle(m, read.Schedule) : rt::TDateTime(m.RunAt);
            run.DueAt = TJobZone(read.TimeZone).ToServer(first).Val;
        } catch (const std::exception&) {
            // An unreadable job: its run fails with the reason.
        }
    } else {
        run.DueAt = job.ReceivedAt;
        run.Priority = m.GenMode == 1 ? 0 : 1;
    }
    return run;
}

size_t TScheduler::PlanNewJobs() {
    size_t planned = 0;
    for (;;) {
        const std::vector<JobRecord> jobs = FStore->UnplannedJobs(256);
        if (jobs.empty()) return planned;
        for (const JobRecord& job : jobs)
            if (FStore->PlanFirstRun(job.RequestNo, FirstRun(job))) ++planned;
        if (jobs.size() < 256) return planned;
    }
}

std::optional<PlannedRun> TScheduler::NextRun(const JobRecord& job, const kvx::TJob& read, int64_t index) {
    if (!job.Summary.Periodic) return std::nullopt;
    if (!read.Periodic) throw EStoreError("周期性作业没有周期设定");
    // The schedule counts runs from 0, the store from 1.
    return RunOf(job.Summary, read, TJobZone(read.TimeZone), index + 1);
}

std::optional<MissedDecision> TScheduler::Missed(const JobRecord& job, const kvx::TJob& read,
                                                 const RunRecord& run, rt::TDateTime now,
                                                 const MissedRunRules& rules) {
    if (!job.Summary.Periodic || !read.Periodic) return std::nullopt;
    const double lateBefore = now.Val - std::max(0.0, rules.GraceMinutes) / 1440.0;
    if (run.DueAt >= lateBefore) return std::nullopt;
    // The runs after the claimed one that are late as well (up to a record's worth), and the first one
    // after them: within the grace window, still to come, or beyond the cycle's end (none).
    const TJobZone zone(read.TimeZone);
    std::vector<PlannedRun> late;
    std::optional<PlannedRun> after;
    for (int64_t k = run.RunIndex + 1;; ++k) {
        after = RunOf(job.Summary, read, zone, k);
        if (!after || after->DueAt >= lateBefore || late.size() == kMissedPerRecord) break;
        late.push_back(*after);
    }
    MissedDecision d;
    const auto missUpTo = [&](size_t n) { // the claimed run and late[0 .. n - 2] missed, late[n - 1] next
        d.AlsoMissed.assign(late.begin(), late.begin() + static_cast<std::ptrdiff_t>(n - 1));
        d.Next = late[n - 1];
        return d;
    };
    // A stretch longer than one record: its first part now, the rest when its next run is claimed.
    if (late.size() == kMissedPerRecord && after && after->DueAt < lateBefore) return missUpTo(late.size());
    switch (read.Missed.value_or(rules.Policy)) {
    case kvx::MissedRuns::Skip:
        d.AlsoMissed = std::move(late);
        d.Next = after;
        return d;
    case kvx::MissedRuns::CatchUp:
        // The latest missed run is produced; the claimed run is it when no other was missed.
        if (late.empty()) return std::nullopt;
        return missUpTo(late.size());
    case kvx::MissedRuns::Every: {
        const size_t cap = static_cast<size_t>(std::clamp<int64_t>(rules.Cap, 1, kMissedPerRecord));
        const size_t missed = late.size() + 1;
        if (missed <= cap) return std::nullopt;
        return missUpTo(missed - cap);
    }
    }
    return std::nullopt;
}

rt::TDateTime TScheduler::JobMoment(const JobRecord& job, const kvx::TJob& read, const RunRecord& run) {
    // A periodic run's moment is its index's in the cycle, whenever it is produced.
    if (job.Summary.Periodic && read.Periodic && run.RunIndex >= 1)
        if (const auto at =
                kvx::RunOfIndex(read.Schedule, FirstOfCycle(job.Summary, read.Schedule), run.RunIndex - 1))
            return *at;
    return TJobZone(read.TimeZone).FromServer(rt::TDateTime(run.DueAt));
}

rt::Variant TScheduler::RunConditionValues(const kvx::TJob& job, rt::TDateTime due) {
    if (!job.Periodic) return job.Values;
    rt::Variant args = rt::VarArrayCreate({1, 3});
    args[1] = job.Values;
    args[2] = job.Period;
    args[3] = job.Dynamic;
    rt::Variant applied = kvx::ApplyDynamicDates(args, YmdOfMoment(due));
    if (!applied.IsArray())
        throw EStoreError("变动日期规则无法套用于运行日 " + YmdOfMoment(due) + " (作业的变动字段有误)");
    return applied;
}

} // namespace appsrv
