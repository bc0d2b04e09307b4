#include "Scheduler.h"

#include "core/DateTime.h"
#include "data/WireCodec.h"
#include "support/LibStrs.h"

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

TScheduler::TScheduler(std::shared_ptr<TStore> store, TClock clock)
    : FStore(std::move(store)), FClock(clock ? std::move(clock) : TClock(rt::Now)) {}

PlannedRun TScheduler::FirstRun(const JobRecord& job) {
    PlannedRun run;
    run.RunIndex = 1;
    const JobSummary& m = job.Summary;
    // The server's own clock orders the queue: the client's composition moment may come from a
    // computer whose clock is off.
    if (m.Periodic || m.GenMode == 2) {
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

std::optional<PlannedRun> TScheduler::NextRun(const JobRecord& job, const rt::Variant&, int64_t,
                                              rt::TDateTime) {
    if (!job.Summary.Periodic) return std::nullopt;
    // Periodic runs after the first follow the period array (see the periodic cycle below).
    return std::nullopt;
}

rt::Variant TScheduler::RunConditionValues(const rt::Variant& params, rt::TDateTime due) {
    if (!params.IsArray() || params.HighBound() < 2) throw EStoreError("作业参数数组不完整");
    const rt::Variant& values = params[params.LowBound() + 2];
    if (params.HighBound() - params.LowBound() < 4) return values;
    rt::Variant args = rt::VarArrayCreate({1, 3});
    args[1] = values;
    args[2] = params[params.LowBound() + 3];
    args[3] = params[params.LowBound() + 4];
    rt::Variant applied = kvx::ApplyDynamicDates(args, YmdOfMoment(due));
    if (!applied.IsArray())
        throw EStoreError("变动日期规则无法套用于运行日 " + YmdOfMoment(due) + " (作业的变动字段有误)");
    return applied;
}

} // namespace appsrv
