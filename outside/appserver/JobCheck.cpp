/*
 * Checks job parameter arrays where they arrive and summarises the accepted ones. ReadArrivedJob
 * reads through kvx::ReadJob, rewraps its EJobInvalid as EJobRejected, and refuses a non-empty
 * time zone that TJobZone does not know. SummaryOf flattens a read job into JobSummary, filling
 * the schedule columns only for periodic jobs. CheckJob chains the two with the default language.
 * IsYmd stands alone as a date-text test.
 */
#include "JobCheck.h"
#include "JobZone.h"
#include "ServerWords.h"

#include <cstdio>

namespace appsrv {

// Eight digits are required first, so stoi cannot throw. The day must fit its month under the
// Gregorian leap rule: 20000229 passes, but 19000229 fails because 1900 is divisible by 100 and
// not by 400.
bool IsYmd(const std::string& s) {
    if (s.size() != 8 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    const int y = std::stoi(s.substr(0, 4)), m = std::stoi(s.substr(4, 2)), d = std::stoi(s.substr(6, 2));
    if (y < 1753 || m < 1 || m > 12 || d < 1) return false;
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

kvx::TJob ReadArrivedJob(const rt::Variant& job, kvx::TextLanguage language) {
    kvx::TJob read;
    try {
        read = kvx::ReadJob(job, language);
    } catch (const kvx::EJobInvalid& e) {
        // The reader's own message is kept as the reason the client shows.
        throw EJobRejected(e.Message());
    }
    // A zone the server cannot convert would shift every run: refused where the user sees it.
    if (!read.TimeZone.empty() && !TJobZone::Known(read.TimeZone))
        throw EJobRejected(kvx::FillText(ServerWordsOf(language).UnknownZone, {read.TimeZone}));
    return read;
}

JobSummary SummaryOf(const kvx::TJob& j) {
    // The schedule's columns are those of a periodic job only.
    const kvx::TRunSchedule& s = j.Schedule;
    const bool p = j.Periodic;
    // Eight bytes hold "HH:MM" and its terminator, and snprintf truncates anything wider. A
    // non-periodic job keeps RunTime empty.
    char time[8] = "";
    if (p) std::snprintf(time, sizeof time, "%02d:%02d", s.Hour, s.Minute);
    // EndDate is kept only when RangeKind is 2 and RepeatCount only when it is 1, so a summary
    // never carries both.
    return JobSummary{.ProgramId = j.ProgramId,
                      .CompanyId = j.CompanyId,
                      .UserId = j.UserId,
                      .DbName = j.DbName,
                      .ServerProgId = j.ServerProgId,
                      .ReportKind = j.ReportKind,
                      .EnvCount = j.EnvCount,
                      .ConditionCount = j.ConditionCount,
                      .ComposedAt = j.ComposedAt,
                      .GenMode = j.GenMode,
                      .RunAt = j.RunAt,
                      .Notify = j.Notify(),
                      .Periodic = p,
                      .CycleKind = p ? std::optional<int>(s.CycleKind) : std::nullopt,
                      .RunTime = time,
                      .StartDate = p ? s.StartDate : std::string(),
                      .EndDate = p && s.RangeKind == 2 ? s.EndDate : std::string(),
                      .RangeKind = p ? std::optional<int>(s.RangeKind) : std::nullopt,
                      .RepeatCount = p && s.RangeKind == 1
                                         ? std::optional<int>(static_cast<int>(s.RepeatCount))
                                         : std::nullopt};
}

// Reasons come in the default language, Chs.
JobSummary CheckJob(const rt::Variant& job) {
    return SummaryOf(ReadArrivedJob(job));
}

} // namespace appsrv
