/*
 * Reads the scheduler's jobs and runs from the application server, checks every answered row
 * against a pattern of field kinds, and formats jobs and runs as lines of session output.
 * THostJobs::List and Runs go through CallZoned, which asks for zone data with a third argument
 * and falls back to the two-argument call on a server that does not take it. The answer then
 * passes through ReadJobRows or ReadRunRows, where RowFields checks each row and pads a shorter
 * one. Act maps a JobAction to its server method and checks the kind of the answer. ShowJobs,
 * ShowJobRuns and ActOnJob each make their own THostJobs, print a header line and one line per
 * item, and flush.
 */
#include "HostJobs.h"

#include "HostServices.h"
#include "ValueText.h"
#include "core/DateTime.h"

#include <array>
#include <ostream>

namespace kvx::host {
namespace {

// The one table of action names, used in both directions by JobActionName and JobActionOf;
// matching a name is exact and case-sensitive.
constexpr std::array<std::pair<JobAction, const char*>, 4> kActions{{
    {JobAction::Pause, "pause"},
    {JobAction::Resume, "resume"},
    {JobAction::Cancel, "cancel"},
    {JobAction::RunNow, "run-now"},
}};

// The server's method of each action.
const char* MethodOf(JobAction action) {
    // RunNow breaks out to the final return, so a value outside the enum also maps to RunJobNow.
    switch (action) {
    case JobAction::Pause:
        return "PauseJob";
    case JobAction::Resume:
        return "ResumeJob";
    case JobAction::Cancel:
        return "CancelJob";
    case JobAction::RunNow:
        break;
    }
    return "RunJobNow";
}

// The fields of one answered row, checked against the kinds a row must have: 'T' a text, 'W' a whole
// number, 'M' a moment, 'm' a moment or null. A row may end before the fields after '|' (a server that
// does not tell them); those read as empty texts and nulls.
class RowFields {
public:
    // With shapes "WMTWmmTT|Tm", kinds becomes "WMTWmmTTTm" (full = 10) and bar is 8, so a row of
    // 8 or 10 elements is accepted and a row of 9 is refused. A row that is no list gets count -1,
    // which matches neither length.
    RowFields(const rt::Variant& rows, int i, const char* what, const char* shape, const std::string& shapes)
        : FAt(i - rows.LowBound() + 1) {
        const rt::Variant& row = rows[i];
        const size_t bar = shapes.find('|');
        const std::string kinds =
            bar == std::string::npos ? shapes : shapes.substr(0, bar) + shapes.substr(bar + 1);
        const int full = static_cast<int>(kinds.size());
        const int count = IsListValue(row) ? row.ElementCount() : -1;
        if (count != full && (bar == std::string::npos || count != static_cast<int>(bar)))
            throw HostServerError(std::string(what) + " " + std::to_string(FAt) +
                                  " of the server's answer is not " + shape);
        for (int f = 0; f < count; ++f) {
            const rt::Variant& v = row[row.LowBound() + f];
            bool ok = false;
            // The default case checks 'M' (a moment that may not be null).
            switch (kinds[f]) {
            case 'T':
                ok = v.IsText() && !v.IsArray();
                break;
            case 'W':
                ok = IsWholeValue(v);
                break;
            case 'm':
                ok = v.IsNull() || IsMomentValue(v);
                break;
            default:
                ok = IsMomentValue(v);
                break;
            }
            if (!ok)
                throw HostServerError(std::string(what) + " " + std::to_string(FAt) +
                                      " of the server's answer has a field of the wrong kind (" +
                                      std::to_string(f + 1) + ")");
            FFields.push_back(v);
        }
        // Fields a shorter row leaves out are padded by kind: 'T' with an empty text, any other
        // kind with Null, which Moment reads as no value.
        for (int f = count; f < full; ++f)
            FFields.push_back(kinds[static_cast<size_t>(f)] == 'T' ? rt::Variant(std::string())
                                                                   : rt::Variant::Null());
    }
    // The accessors do not check f; it must be below the number of kinds in the shape.
    std::string Text(int f) const { return FFields[static_cast<size_t>(f)].AsString(); }
    int64_t Whole(int f) const { return static_cast<int64_t>(FFields[static_cast<size_t>(f)].AsDouble()); }
    std::optional<rt::TDateTime> Moment(int f) const {
        const rt::Variant& v = FFields[static_cast<size_t>(f)];
        if (v.IsNull()) return std::nullopt;
        return rt::TDateTime(v.AsDouble());
    }

private:
    int FAt;
    std::vector<rt::Variant> FFields;
};

// ListJobs or JobRuns asked for the job zone's moments. A server from before them takes two arguments and
// says so; it is asked again without the third, and its rows (of the earlier shape) name no zone.
rt::Variant CallZoned(THostServer& server, const std::string& method, const rt::Variant& first,
                      const rt::Variant& second) {
    // Only an error whose text contains "METHOD expects 2 argument" leads to the two-argument
    // retry; any other failure of the first call propagates unchanged.
    try {
        return server.Call(method, {first, second, rt::Variant(true)});
    } catch (const HostServerError& e) {
        if (std::string(e.what()).find(method + " expects 2 argument") == std::string::npos) throw;
    }
    return server.Call(method, {first, second});
}

void NeedList(const rt::Variant& rows, const char* what) {
    if (!IsListValue(rows))
        throw HostServerError(std::string("the server's answer is no list of ") + what + ": " +
                              FormatValue(rows));
}

} // namespace

const char* JobActionName(JobAction action) {
    for (const auto& [a, name] : kActions)
        if (a == action) return name;
    return "?";
}

std::optional<JobAction> JobActionOf(const std::string& name) {
    for (const auto& [a, text] : kActions)
        if (name == text) return a;
    return std::nullopt;
}

std::vector<THostJob> ReadJobRows(const rt::Variant& rows) {
    NeedList(rows, "jobs");
    std::vector<THostJob> out;
    for (int i = rows.LowBound(); i <= rows.HighBound(); ++i) {
        // A job row has 15 fields, or 18 when the server also gives zone, conditions and the last
        // run's next attempt.
        const RowFields f(
            rows, i, "job",
            "[request, program, company, database, user, mode, status, state, next run's index, "
            "next run, received, last run's index, its status, its end, its reports or error[, zone, "
            "conditions, last run's next attempt]]",
            "TTTTTTTTWmmWTmT|TTm");
        THostJob j;
        j.RequestNo = f.Text(0);
        j.Program = f.Text(1);
        j.Company = f.Text(2);
        j.Database = f.Text(3);
        j.User = f.Text(4);
        j.Mode = f.Text(5);
        j.Status = f.Text(6);
        j.State = f.Text(7);
        j.NextIndex = f.Whole(8);
        j.NextRun = f.Moment(9);
        j.Received = f.Moment(10);
        j.LastIndex = f.Whole(11);
        j.LastStatus = f.Text(12);
        j.LastEnded = f.Moment(13);
        j.LastText = f.Text(14);
        j.Zone = f.Text(15);
        j.Conditions = f.Text(16);
        j.LastRetryAt = f.Moment(17);
        out.push_back(std::move(j));
    }
    return out;
}

std::vector<THostRun> ReadRunRows(const rt::Variant& rows) {
    NeedList(rows, "runs");
    std::vector<THostRun> out;
    for (int i = rows.LowBound(); i <= rows.HighBound(); ++i) {
        const RowFields f(
            rows, i, "run",
            "[index, due, status, attempts, started, ended, reports, error[, zone, next attempt]]",
            "WMTWmmTT|Tm");
        THostRun r;
        r.Index = f.Whole(0);
        // Field 1 has kind 'M' and lies before the bar, so it is never padded with Null and the
        // optional is dereferenced directly.
        r.Due = *f.Moment(1);
        r.Status = f.Text(2);
        r.Attempts = static_cast<int>(f.Whole(3));
        r.Started = f.Moment(4);
        r.Ended = f.Moment(5);
        r.Reports = f.Text(6);
        r.Error = f.Text(7);
        r.Zone = f.Text(8);
        r.RetryAt = f.Moment(9);
        out.push_back(std::move(r));
    }
    return out;
}

std::string MomentText(const std::optional<rt::TDateTime>& at) {
    return at ? rt::FormatDateTime("yyyy-mm-dd hh:nn:ss", *at) : std::string("-");
}

// A negative index is shown as "*" and its magnitude: -3 gives "*3", 0 gives "0".
std::string RunNumberText(int64_t index) {
    return index < 0 ? "*" + std::to_string(-index) : std::to_string(index);
}

// Report stays empty unless List was given a database, and it is still printed as a quoted text.
std::string JobLine(const THostJob& j) {
    std::string line = "job " + j.RequestNo + " " + j.Program + " " + QuoteText(j.Report) + " " + j.Mode +
                       " " + j.Status + " " + j.State + " zone " + (j.Zone.empty() ? "-" : j.Zone);
    // The next run's index is shown only when the job has a next run moment.
    line += j.NextRun ? " next " + RunNumberText(j.NextIndex) + " " + MomentText(j.NextRun) : " next -";
    // An empty last status stands for a job without a last run.
    if (j.LastStatus.empty())
        line += " last -";
    else
        line += " last " + RunNumberText(j.LastIndex) + " " + j.LastStatus + " " + MomentText(j.LastEnded) +
                " " + QuoteText(LastResultText(j));
    return line + " conditions " + QuoteText(j.Conditions);
}

std::string RetryText(const std::string& error, const std::optional<rt::TDateTime>& retryAt) {
    return "failed: " + error + "; next attempt " + MomentText(retryAt);
}

// For failed or missed runs the error alone is shown; any other run with a next attempt shows the
// error together with that moment; otherwise its reports.
std::string RunResultText(const THostRun& r) {
    if (r.Status == "failed" || r.Status == "missed") return r.Error;
    if (r.RetryAt) return RetryText(r.Error, r.RetryAt);
    return r.Reports;
}

std::string LastResultText(const THostJob& j) {
    return j.LastRetryAt ? RetryText(j.LastText, j.LastRetryAt) : j.LastText;
}

std::string RunLine(const THostRun& r) {
    return "run " + RunNumberText(r.Index) + " due " + MomentText(r.Due) + " " + r.Status + " tries " +
           std::to_string(r.Attempts) + " ended " + MomentText(r.Ended) + " " + QuoteText(RunResultText(r));
}

// The program is matched upper-cased against MB001. The English name is used only when the
// database's language is "ENG" and that name is not empty. Any exception, or no matching row,
// gives an empty name, so a failed look-up never stops a listing.
std::string ReportNameOf(const HostDatabase& db, const std::string& program) {
    try {
        const QueryResult found =
            db.Query("SELECT MB002, MB008 FROM ADMMB WHERE MB001 = upper(?1)", {rt::Variant(program)});
        if (found.Rows.empty()) return {};
        const std::string native = rt::VarToStr(found.Rows[0][0]);
        const std::string english = rt::VarToStr(found.Rows[0][1]);
        return HostLanguage(db) == "ENG" && !english.empty() ? english : native;
    } catch (const std::exception&) {
        return {};
    }
}

std::vector<THostJob> THostJobs::List(const std::string& user, bool all, const HostDatabase* db) {
    std::vector<THostJob> jobs =
        ReadJobRows(CallZoned(FServer, "ListJobs", rt::Variant(user), rt::Variant(all)));
    if (db)
        for (THostJob& j : jobs) j.Report = ReportNameOf(*db, j.Program);
    return jobs;
}

std::vector<THostRun> THostJobs::Runs(const std::string& user, const std::string& requestNo) {
    return ReadRunRows(CallZoned(FServer, "JobRuns", rt::Variant(user), rt::Variant(requestNo)));
}

int64_t THostJobs::Act(const std::string& user, const std::string& requestNo, JobAction action) {
    const rt::Variant answer = FServer.Call(MethodOf(action), {rt::Variant(user), rt::Variant(requestNo)});
    if (action == JobAction::RunNow) {
        if (!IsWholeValue(answer)) throw HostServerError("the server's answer to RunJobNow is no run number");
        return static_cast<int64_t>(answer.AsDouble());
    }
    // The other actions must answer a Boolean true exactly; a number such as 1 is refused. Their
    // result is 0.
    if (answer.VarType() != rt::varBoolean || !answer.AsBoolean())
        throw HostServerError(std::string("the server's answer to ") + MethodOf(action) + " is not true");
    return 0;
}

void ShowJobs(const std::string& user, bool all, std::ostream& out, const HostDatabase* db) {
    THostJobs jobs;
    const std::vector<THostJob> list = jobs.List(user, all, db);
    out << "jobs " << QuoteText(user) << (all ? " all" : "") << " -> " << list.size() << '\n';
    for (const THostJob& j : list) out << JobLine(j) << '\n';
    out.flush();
}

void ShowJobRuns(const std::string& user, const std::string& requestNo, std::ostream& out) {
    THostJobs jobs;
    const std::vector<THostRun> runs = jobs.Runs(user, requestNo);
    out << "runs " << QuoteText(user) << " " << requestNo << " -> " << runs.size();
    // The zone is taken from the first run only, and it is printed only when that run names one.
    if (!runs.empty() && !runs.front().Zone.empty()) out << " zone " << runs.front().Zone;
    out << '\n';
    for (const THostRun& r : runs) out << RunLine(r) << '\n';
    out.flush();
}

void ActOnJob(const std::string& user, const std::string& requestNo, JobAction action, std::ostream& out) {
    THostJobs jobs;
    const int64_t run = jobs.Act(user, requestNo, action);
    // Only RunNow prints a run number; every other action prints "ok".
    out << "job " << JobActionName(action) << " " << QuoteText(user) << " " << requestNo << " -> "
        << (action == JobAction::RunNow ? "run " + RunNumberText(run) : std::string("ok")) << '\n';
    out.flush();
}

} // namespace kvx::host
