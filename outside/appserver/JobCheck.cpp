#include "JobCheck.h"

#include <cstdio>

namespace appsrv {

bool IsYmd(const std::string& s) {
    if (s.size() != 8 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    const int y = std::stoi(s.substr(0, 4)), m = std::stoi(s.substr(4, 2)), d = std::stoi(s.substr(6, 2));
    if (y < 1753 || m < 1 || m > 12 || d < 1) return false;
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

kvx::TJob ReadArrivedJob(const rt::Variant& job) {
    try {
        return kvx::ReadJob(job);
    } catch (const kvx::EJobInvalid& e) {
        throw EJobRejected(e.Message());
    }
}

JobSummary SummaryOf(const kvx::TJob& j) {
    JobSummary m;
    m.ProgramId = j.ProgramId;
    m.CompanyId = j.CompanyId;
    m.UserId = j.UserId;
    m.DbName = j.DbName;
    m.ServerProgId = j.ServerProgId;
    m.ReportKind = j.ReportKind;
    m.EnvCount = j.EnvCount;
    m.ConditionCount = j.ConditionCount;
    m.ComposedAt = j.ComposedAt;
    m.GenMode = j.GenMode;
    m.RunAt = j.RunAt;
    m.Notify = j.Notify();
    m.Periodic = j.Periodic;
    if (j.Periodic) {
        const kvx::TRunSchedule& s = j.Schedule;
        m.CycleKind = s.CycleKind;
        char time[8];
        std::snprintf(time, sizeof time, "%02d:%02d", s.Hour, s.Minute);
        m.RunTime = time;
        m.StartDate = s.StartDate;
        m.RangeKind = s.RangeKind;
        if (s.RangeKind == 1) m.RepeatCount = static_cast<int>(s.RepeatCount);
        if (s.RangeKind == 2) m.EndDate = s.EndDate;
    }
    return m;
}

JobSummary CheckJob(const rt::Variant& job) {
    return SummaryOf(ReadArrivedJob(job));
}

} // namespace appsrv
