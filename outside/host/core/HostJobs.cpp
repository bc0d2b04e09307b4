#include "HostJobs.h"

#include "ValueText.h"
#include "core/DateTime.h"

#include <array>
#include <ostream>

namespace kvx::host {
namespace {

constexpr std::array<std::pair<JobAction, const char*>, 4> kActions{{
    {JobAction::Pause, "pause"},
    {JobAction::Resume, "resume"},
    {JobAction::Cancel, "cancel"},
    {JobAction::RunNow, "run-now"},
}};

// The server's method of each action.
const char* MethodOf(JobAction action) {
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
// number, 'M' a moment, 'm' a moment or null.
class RowFields {
public:
    RowFields(const rt::Variant& rows, int i, const char* what, const char* shape, const char* kinds)
        : FAt(i - rows.LowBound() + 1) {
        const rt::Variant& row = rows[i];
        const int count = static_cast<int>(std::char_traits<char>::length(kinds));
        if (!IsListValue(row) || row.ElementCount() != count)
            throw HostServerError(std::string(what) + " " + std::to_string(FAt) +
                                  " of the server's answer is not " + shape);
        for (int f = 0; f < count; ++f) {
            const rt::Variant& v = row[row.LowBound() + f];
            bool ok = false;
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
    }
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
        const RowFields f(
            rows, i, "job",
            "[request, program, company, database, user, mode, status, state, next run's index, "
            "next run, received, last run's index, its status, its end, its reports or error]",
            "TTTTTTTTWmmWTmT");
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
        out.push_back(std::move(j));
    }
    return out;
}

std::vector<THostRun> ReadRunRows(const rt::Variant& rows) {
    NeedList(rows, "runs");
    std::vector<THostRun> out;
    for (int i = rows.LowBound(); i <= rows.HighBound(); ++i) {
        const RowFields f(rows, i, "run", "[index, due, status, attempts, started, ended, reports, error]",
                          "WMTWmmTT");
        THostRun r;
        r.Index = f.Whole(0);
        r.Due = *f.Moment(1);
        r.Status = f.Text(2);
        r.Attempts = static_cast<int>(f.Whole(3));
        r.Started = f.Moment(4);
        r.Ended = f.Moment(5);
        r.Reports = f.Text(6);
        r.Error = f.Text(7);
        out.push_back(std::move(r));
    }
    return out;
}

std::string MomentText(const std::optional<rt::TDateTime>& at) {
    return at ? rt::FormatDateTime("yyyy-mm-dd hh:nn:ss", *at) : std::string("-");
}

std::string RunNumberText(int64_t index) {
    return index < 0 ? "*" + std::to_string(-index) : std::to_string(index);
}

std::string JobLine(const THostJob& j) {
    std::string line = "job " + j.RequestNo + " " + j.Program + " " + j.Mode + " " + j.Status + " " + j.State;
    line += j.NextRun ? " next " + RunNumberText(j.NextIndex) + " " + MomentText(j.NextRun) : " next -";
    if (j.LastStatus.empty()) return line + " last -";
    return line + " last " + RunNumberText(j.LastIndex) + " " + j.LastStatus + " " + MomentText(j.LastEnded) +
           " " + QuoteText(j.LastText);
}

std::string RunLine(const THostRun& r) {
    return "run " + RunNumberText(r.Index) + " due " + MomentText(r.Due) + " " + r.Status + " tries " +
           std::to_string(r.Attempts) + " ended " + MomentText(r.Ended) + " " +
           QuoteText(r.Status == "failed" ? r.Error : r.Reports);
}

std::vector<THostJob> THostJobs::List(const std::string& user, bool all) {
    return ReadJobRows(FServer.Call("ListJobs", {rt::Variant(user), rt::Variant(all)}));
}

std::vector<THostRun> THostJobs::Runs(const std::string& user, const std::string& requestNo) {
    return ReadRunRows(FServer.Call("JobRuns", {rt::Variant(user), rt::Variant(requestNo)}));
}

int64_t THostJobs::Act(const std::string& user, const std::string& requestNo, JobAction action) {
    const rt::Variant answer = FServer.Call(MethodOf(action), {rt::Variant(user), rt::Variant(requestNo)});
    if (action == JobAction::RunNow) {
        if (!IsWholeValue(answer)) throw HostServerError("the server's answer to RunJobNow is no run number");
        return static_cast<int64_t>(answer.AsDouble());
    }
    if (answer.VarType() != rt::varBoolean || !answer.AsBoolean())
        throw HostServerError(std::string("the server's answer to ") + MethodOf(action) + " is not true");
    return 0;
}

void ShowJobs(const std::string& user, bool all, std::ostream& out) {
    THostJobs jobs;
    const std::vector<THostJob> list = jobs.List(user, all);
    out << "jobs " << QuoteText(user) << (all ? " all" : "") << " -> " << list.size() << '\n';
    for (const THostJob& j : list) out << JobLine(j) << '\n';
    out.flush();
}

void ShowJobRuns(const std::string& user, const std::string& requestNo, std::ostream& out) {
    THostJobs jobs;
    const std::vector<THostRun> runs = jobs.Runs(user, requestNo);
    out << "runs " << QuoteText(user) << " " << requestNo << " -> " << runs.size() << '\n';
    for (const THostRun& r : runs) out << RunLine(r) << '\n';
    out.flush();
}

void ActOnJob(const std::string& user, const std::string& requestNo, JobAction action, std::ostream& out) {
    THostJobs jobs;
    const int64_t run = jobs.Act(user, requestNo, action);
    out << "job " << JobActionName(action) << " " << QuoteText(user) << " " << requestNo << " -> "
        << (action == JobAction::RunNow ? "run " + RunNumberText(run) : std::string("ok")) << '\n';
    out.flush();
}

} // namespace kvx::host
