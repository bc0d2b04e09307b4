#include "Scheduler.h"

#include "core/DateTime.h"
#include "data/WireCodec.h"
#include "support/LibStrs.h"
#include "support/RunSchedule.h"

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
    if (m.Periodic) {
        run.DueAt = m.RunAt;
        run.Priority = 1;
        // A form that could not compute the first run date sends day 0 at the run time: a first run
        // before the cycle's start would have the server produce every run since then. The schedule's
        // own first run stands in.
        try {
            run.DueAt = FirstOfCycle(m, StoredJob(job).Schedule).Val;
        } catch (const std::exception&) {
            // An unreadable job: its run fails with the reason.
        }
    } else if (m.GenMode == 2) {
        run.DueAt = m.RunAt;
        run.Priority = 1;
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

std::optional<PlannedRun> TScheduler::NextRun(const JobRecord& job, const kvx::TJob& read, int64_t index,
                                              rt::TDateTime now) {
    if (!job.Summary.Periodic) return std::nullopt;
    if (!read.Periodic) throw EStoreError("周期性作业没有周期设定");
    const kvx::TRunSchedule& schedule = read.Schedule;
    // The schedule counts runs from 0, the store from 1: run index i is schedule index i - 1, so the
    // run after it is schedule index i.
    const rt::TDateTime first = FirstOfCycle(job.Summary, schedule);
    int64_t k = index;
    if (schedule.CycleKind == 3) {
        // The runs missed up to now, beyond the latest kHourlyCatchUp, are not produced.
        int64_t upcoming;
        if (const auto after = kvx::NextRunAfter(schedule, first, now)) {
            upcoming = after->first;
        } else {
            // The range has ended: the index after its last run.
            int64_t lo = k, hi = k + 1;
            while (kvx::RunOfIndex(schedule, first, hi) && hi < (int64_t{1} << 50)) {
                lo = hi;
                hi *= 2;
            }
            while (hi - lo > 1) {
                const int64_t mid = lo + (hi - lo) / 2;
                (kvx::RunOfIndex(schedule, first, mid) ? lo : hi) = mid;
            }
            upcoming = kvx::RunOfIndex(schedule, first, lo) ? lo + 1 : lo;
        }
        if (upcoming - k > kHourlyCatchUp) k = upcoming - kHourlyCatchUp;
    }
    const auto at = kvx::RunOfIndex(schedule, first, k);
    if (!at) return std::nullopt;
    PlannedRun run;
    run.RunIndex = k + 1;
    run.DueAt = at->Val;
    run.Priority = 1;
    return run;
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
