#pragma once
// The job: the parameter array the job form sends with Request and Request1, and every server program
// reads. On the wire it stays the array the form has always sent:
//
//   [0] environment entries, indexed from 1 (JobEnv below; the count is entry 2)
//   [1] condition texts, indexed from 1: [caption, control name] each
//   [2] condition values, indexed from 1 (the concrete report's own shapes)
//   [3] periodic jobs only: the period array (RunSchedule.h)
//   [4] periodic jobs only: the dynamic-field list [n, descriptor 1 .. descriptor n]
//
// ReadJob checks an array once, where it arrives, and yields TJob; WriteJob and the entry writers are the
// one way an array is composed. The rule for every entry is its type as the form writes it: a number is
// a number (a text "12" is no count of conditions), a text a text, a moment a date or a real; only the
// period's counts are texts, as the periodic page sends them. Whatever does not hold raises EJobInvalid
// with the reason in the language asked for (simplified Chinese unless the caller names another).
#include "core/Exceptions.h"
#include "core/Variant.h"
#include "support/RunSchedule.h"
#include "support/TextLanguage.h"

#include <optional>
#include <string>
#include <vector>

namespace kvx {

using rt::Exception;
KVRT_EXCEPTION(EJobInvalid, Exception)

// The numbered environment entries of element 0.
namespace jobenv {
enum Entry : int {
    ProgramId = 1,      // text, upper case
    EnvCount = 2,       // integer: the number of entries
    ConditionCount = 3, // integer
    CompanyId = 4,      // text
    UserId = 5,         // text
    DbName = 6,         // text
    ComposedAt = 7,     // moment the job was composed
    ServerProgId = 8,   // text
    ReportKind = 9,     // one letter; lower case in a periodic job
    GenMode = 10,       // integer: 0 work queue, 1 real time, 2 at a moment (every periodic job)
    RunAt = 11,         // moment
    Notify = 12,        // recipient list (text), or an earlier client's alert kind 1..4
    OutputFlags = 13,   // report form: the output options (outputs below)
    ExtName = 14,       // report form: the layout
    CodePage = 15,      // report form: the installation's user-interface code page; older jobs lack it
    // The current edition's report form adds two; servers that know neither keep them as further entries.
    TimeZone = 16, // the zone name (IANA) of the workstation, which the job's moments mean; "": the server's
    MissedPolicy =
        17, // what the server does with runs it missed: "every", "catch-up", "skip"; "": its default
};
// The output options of entry 13, one bit each. PDF and XLSX belong to the current edition: its form
// writes them, and a reader that knows only the first three finds none of those set and gives its
// default outputs.
namespace outputs {
enum Flag : int { ReportFile = 1, Html = 2, DirectPrint = 4, Pdf = 8, Xlsx = 16 };
constexpr int kEarlierMask = ReportFile | Html | DirectPrint;
constexpr int kMask = kEarlierMask | Pdf | Xlsx;
} // namespace outputs
// The entries the base form fills, those of the job form, and those of the report form.
constexpr int kBaseCount = 9;
constexpr int kJobCount = 12;
constexpr int kReportCount = 15;
constexpr int kScheduleCount = 17;
} // namespace jobenv

// What the server does with the runs of a periodic job that it did not produce in time (it was down,
// or the job was paused): produce every one of them (up to a cap), produce one catch-up run for the
// latest, or skip them. Every run not produced is recorded as missed.
enum class MissedRuns { Every, CatchUp, Skip };
// "every", "catch-up", "skip".
const char* MissedRunsName(MissedRuns policy);
// The policy a name gives; none for any other text.
std::optional<MissedRuns> MissedRunsOf(const std::string& name);

// The elements of the job array.
enum class JobPart : int { Env = 0, Texts = 1, Values = 2, Period = 3, Dynamic = 4 };

struct TJob {
    // Environment entries 1..9.
    std::string ProgramId;
    int EnvCount = jobenv::kBaseCount;
    int ConditionCount = 0;
    std::string CompanyId, UserId, DbName;
    double ComposedAt = 0;
    std::string ServerProgId;
    std::string ReportKind; // as sent: lower case in a periodic job
    // Entries 10..12 (a job of nine entries runs at once from the queue: mode 0 at ComposedAt).
    int GenMode = 0;
    double RunAt = 0;
    std::string Recipients; // the recipient list of the notification; "N": confirmed with nobody
    int AlertKind = 0;      // an earlier client's alert kind 1..4 in place of the list; 0: a list
    // Entries 13..15 of the report form; each absent when the job lacks it or it has no usable value.
    std::optional<int> OutputFlags;
    std::string ExtName;
    std::optional<std::string> CodePage; // "437", "936" or "950"
    // Entries 16..17 of the current edition's report form: the zone the moments (entries 7 and 11 and the
    // period's) mean, empty for the server's; the missed-run policy, none for the server's default. A
    // text that is no zone name (letters, digits, "/", "_", "-", "+") or no policy reads as absent.
    std::string TimeZone;
    std::optional<MissedRuns> Missed;
    // Entries past 17 that a subclass adds, as sent.
    std::vector<rt::Variant> MoreEnv;

    // Elements 1 and 2, as sent (their shapes are the concrete report's).
    rt::Variant Texts, Values;
    // Elements 3 and 4 of a periodic job; the period read once.
    bool Periodic = false;
    rt::Variant Period, Dynamic;
    TRunSchedule Schedule;

    // Whether the job asks for a notification when it is done.
    bool Notify() const;
    // The caption of condition k (1..ConditionCount), or empty.
    std::string Caption(int k) const;
};

// Reads and checks a job array; raises EJobInvalid naming the element and what is wrong.
TJob ReadJob(const rt::Variant& job, TextLanguage language = TextLanguage::Chs);

// The array of a job, as ReadJob reads it back.
rt::Variant WriteJob(const TJob& job);

// The writers the forms compose their arrays with, entry by entry.
// Environment entries 1..9 into an environment array indexed from 1.
void WriteBaseEnv(rt::Variant& env, const TJob& job);
// Entries 10..12.
void WriteJobOptions(rt::Variant& env, int genMode, double runAt);
void WriteRecipients(rt::Variant& env, const std::string& recipients);
void WriteAlertKind(rt::Variant& env, int alertKind);
// Entries 13..15.
void WriteReportOptions(rt::Variant& env, int outputFlags, const std::string& extName,
                        const std::string& codePage);
// Entries 16..17; an empty zone and no policy leave the choice to the server.
void WriteScheduleOptions(rt::Variant& env, const std::string& timeZone, std::optional<MissedRuns> missed);
// One condition text: [caption, control name].
rt::Variant ConditionText(const std::string& caption, const std::string& controlName);
// The job array of its elements: three, or five for a periodic job.
rt::Variant JobArray(const rt::Variant& env, const rt::Variant& texts, const rt::Variant& values);
rt::Variant JobArray(const rt::Variant& env, const rt::Variant& texts, const rt::Variant& values,
                     const rt::Variant& period, const rt::Variant& dynamic);
// Element Part of a job array (a whole array, not yet read).
const rt::Variant& JobElement(const rt::Variant& job, JobPart part);

} // namespace kvx
