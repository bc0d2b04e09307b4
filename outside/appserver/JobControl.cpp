/*
 * Serves the job queue to clients. TJobView re-reads a stored job's parameter text to get display
 * texts such as the zone and a condition summary. TJobActor derives from the store the databases a
 * user administers. TJobControl lists jobs and runs and applies pause, resume, cancel and run-now
 * through IStore. Every per-job action first passes through Job, which gives the same "missing"
 * refusal for an absent job, a job not of origin "Request" and a job the actor may not act on.
 * CheckResult maps store results to EJobRejected reasons.
 */
#include "JobControl.h"

#include "core/SysUtils.h"
#include "data/WireCodec.h"
#include "support/LibStrs.h"

#include <algorithm>
#include <tuple>

namespace appsrv {
namespace {

// A job is over once cancelled or once its status is anything other than queued or scheduled.
bool IsOver(const JobRecord& job) {
    return job.Cancelled || (job.Status != "queued" && job.Status != "scheduled");
}

} // namespace

// ---- how a job reads in a list ----

namespace {

bool IsMarker(const rt::Variant& v, char marker) {
    return v.IsText() && !v.IsArray() && v.AsString() == std::string(1, marker);
}

// A scalar value as text; "" for none and for arrays.
std::string ScalarText(const rt::Variant& v) {
    // A value VarToStr cannot convert reads as empty, the same as no value.
    if (v.IsArray() || v.IsNull() || v.IsEmpty()) return {};
    try {
        return rt::Trim(rt::VarToStr(v));
    } catch (const std::exception&) {
        return {};
    }
}

// For a range [EOT, "1", "5"] this gives "1 ~ 5", and [EOT, "3", "3"] gives "3". A missing side
// keeps the separator: [EOT, "", "5"] gives " ~ 5".
std::string ValueText(const rt::Variant& v) {
    if (!v.IsArray()) return ScalarText(v);
    if (v.DimCount() != 1 || v.ElementCount() == 0) return {};
    const int lo = v.LowBound(), hi = v.HighBound();
    if (IsMarker(v[lo], kvx::EOT)) { // [EOT, from, to, ...]
        const std::string from = lo + 1 <= hi ? ScalarText(v[lo + 1]) : "";
        const std::string to = lo + 2 <= hi ? ScalarText(v[lo + 2]) : "";
        if (from.empty() && to.empty()) return {};
        return from == to ? from : from + " ~ " + to;
    }
    if (IsMarker(v[lo], kvx::ENQ)) { // [ENQ, row, row, ...]
        std::string rows;
        int shown = 0;
        for (int i = lo + 1; i <= hi; ++i) {
            const std::string row = ScalarText(v[i]);
            if (row.empty()) continue;
            // The fourth non-empty row ends the list, so rows a, b, c, d give "a, b, c, ...",
            // while exactly three rows give "a, b, c".
            if (shown++ == 3) return rows + ", ...";
            rows += (rows.empty() ? "" : ", ") + row;
        }
        return rows;
    }
    // A choice [number, text] reads as its text; other arrays as their texts.
    std::string texts;
    // Only text scalars are joined, so the number of a choice is skipped.
    for (int i = lo; i <= hi; ++i)
        if (v[i].IsText() && !v[i].IsArray())
            if (const std::string t = ScalarText(v[i]); !t.empty()) texts += (texts.empty() ? "" : " ") + t;
    return texts;
}

// A caption without the colon and blanks a label ends with.
std::string CaptionText(std::string caption) {
    caption = rt::Trim(caption);
    // Each colon is stripped at most once, in this order. "Name：:" loses both colons, but "Name:："
    // keeps its ASCII one.
    for (const std::string& colon : {std::string(":"), std::string("：")})
        if (caption.size() >= colon.size() &&
            caption.compare(caption.size() - colon.size(), colon.size(), colon) == 0)
            caption = rt::Trim(caption.substr(0, caption.size() - colon.size()));
    return caption;
}

} // namespace

// Takes up to kSummaryConditions non-empty values, each as "caption: value", joined by "; ". A
// value whose reading throws is skipped and does not count toward the limit.
std::string ConditionSummary(const kvx::TJob& job) {
    if (!job.Values.IsArray() || job.Values.DimCount() != 1) return {};
    std::string out;
    size_t shown = 0;
    for (int k = job.Values.LowBound(); k <= job.Values.HighBound() && shown < kSummaryConditions; ++k) {
        std::string value;
        try {
            value = ValueText(job.Values[k]);
        } catch (const std::exception&) {
            continue;
        }
        if (value.empty()) continue;
        const std::string caption = CaptionText(job.Caption(k));
        out += (out.empty() ? "" : "; ") + (caption.empty() ? value : caption + ": " + value);
        ++shown;
    }
    // Cut after kSummaryLength characters, never inside one.
    size_t chars = 0;
    // Every byte that is not a UTF-8 continuation byte (10xxxxxx) starts a character. The cut
    // falls right before character kSummaryLength+1, so exactly kSummaryLength characters are kept
    // before "...".
    for (size_t i = 0; i < out.size(); ++i)
        if ((static_cast<unsigned char>(out[i]) & 0xC0) != 0x80 && ++chars > kSummaryLength)
            return out.substr(0, i) + "...";
    return out;
}

namespace {

// Any decode or read failure yields an empty TJob, so the view still builds, with an empty zone
// and summary.
kvx::TJob ReadOrEmpty(const JobRecord& job) {
    try {
        return kvx::ReadJob(rt::wire::DecodeVariant(job.ParamsText));
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

TJobView::TJobView(const JobRecord& job) : TJobView(job, ReadOrEmpty(job)) {}

// ZoneName falls back to the server zone's name when the job's zone is empty or unknown.
TJobView::TJobView(const JobRecord&, const kvx::TJob& read)
    : Zone(read.TimeZone),
      ZoneName(!read.TimeZone.empty() && TJobZone::Known(read.TimeZone) ? read.TimeZone
                                                                        : TJobZone::ServerZoneName()),
      Conditions(ConditionSummary(read)) {}

// Zero stands for "no moment" and stays 0 rather than being shifted.
double TJobView::Local(double serverMoment) const {
    return serverMoment == 0 ? 0 : Zone.FromServer(rt::TDateTime(serverMoment)).Val;
}

// An admin database is any row for kJobAdminProgram whose rights start with 'Y'. A "*" entry
// covers every database.
TJobActor TJobActor::Of(IStore& store, const std::string& user) {
    TJobActor actor{user, {}};
    for (const UserRightsRow& row : store.ExactRights(user, kJobAdminProgram))
        if (!row.Rights.empty() && row.Rights[0] == 'Y') actor.AdminDatabases.push_back(row.DbName);
    return actor;
}

bool TJobActor::Administers(const std::string& dbName) const {
    return std::any_of(AdminDatabases.begin(), AdminDatabases.end(),
                       [&](const std::string& db) { return db == "*" || db == dbName; });
}

bool TJobActor::MayActOn(const JobRecord& job) const {
    // A blank user never matches a job by UserId and can only act through admin rights.
    return (!User.empty() && job.Summary.UserId == User) || Administers(job.Summary.DbName);
}

// Cycle kinds 0 to 3 have names, and any other or missing kind reads "periodic". GenMode 0 reads
// "queue", 1 reads "realtime" and anything else reads "moment".
std::string JobModeCode(const JobSummary& m) {
    static const char* const cycles[] = {"daily", "weekly", "monthly", "hourly"};
    if (m.Periodic)
        return m.CycleKind && *m.CycleKind >= 0 && *m.CycleKind <= 3 ? cycles[*m.CycleKind] : "periodic";
    return m.GenMode == 0 ? "queue" : m.GenMode == 1 ? "realtime" : "moment";
}

// Per-database lists are merged, sorted newest ReceivedAt first with ties by RequestNo descending,
// and cut again because each list alone may reach kMaxListedJobs.
std::vector<JobListing> TJobControl::List(bool all) {
    if (!all) return FStore.ListJobs(FActor.User, "", kMaxListedJobs);
    if (!FActor.AdministersAny()) throw EJobRejected(kvx::FillText(FWords.NoJobAdmin, {FActor.User}));
    if (FActor.Administers("*")) return FStore.ListJobs("", "", kMaxListedJobs);
    std::vector<JobListing> jobs;
    for (const std::string& db : FActor.AdminDatabases) {
        std::vector<JobListing> some = FStore.ListJobs("", db, kMaxListedJobs);
        jobs.insert(jobs.end(), std::make_move_iterator(some.begin()), std::make_move_iterator(some.end()));
    }
    std::sort(jobs.begin(), jobs.end(), [](const JobListing& a, const JobListing& b) {
        return std::tie(b.Job.ReceivedAt, b.Job.RequestNo) < std::tie(a.Job.ReceivedAt, a.Job.RequestNo);
    });
    if (jobs.size() > kMaxListedJobs) jobs.resize(kMaxListedJobs);
    return jobs;
}

JobRecord TJobControl::Job(const std::string& requestNo) {
    std::optional<JobRecord> job = FStore.FindJob(requestNo);
    if (!job || job->Origin != "Request" || !FActor.MayActOn(*job)) Refuse(FWords.JobMissing, requestNo);
    return std::move(*job);
}

std::vector<RunRecord> TJobControl::Runs(const std::string& requestNo) {
    // Called only for its refusal.
    Job(requestNo);
    std::vector<RunRecord> runs = FStore.Runs(requestNo);
    // By due moment: runs on demand (numbered below zero) among the scheduled ones.
    std::stable_sort(runs.begin(), runs.end(), [](const RunRecord& a, const RunRecord& b) {
        return std::tie(a.DueAt, a.RunIndex) < std::tie(b.DueAt, b.RunIndex);
    });
    // Dropping from the front keeps the runs due last.
    if (runs.size() > kMaxListedRuns) runs.erase(runs.begin(), runs.end() - kMaxListedRuns);
    return runs;
}

// Always throws.
void TJobControl::Refuse(const char* words, const std::string& requestNo) const {
    throw EJobRejected(kvx::FillText(words, {requestNo}));
}

// Other results pass silently.
void TJobControl::CheckResult(StoreResult result, const std::string& requestNo) const {
    if (result == StoreResult::NotFound) Refuse(FWords.JobMissing, requestNo);
    if (result == StoreResult::Exists) Refuse(FWords.JobOver, requestNo);
}

void TJobControl::Pause(const std::string& requestNo, double at) {
    const JobRecord job = Job(requestNo);
    // A suspended job that is not over cannot be paused.
    if (!IsOver(job) && job.State == "suspended") Refuse(FWords.JobSuspended, requestNo);
    CheckResult(FStore.SetJobState(requestNo, "paused", at), requestNo);
}

void TJobControl::Resume(const std::string& requestNo, double at) {
    Job(requestNo);
    CheckResult(FStore.SetJobState(requestNo, "active", at), requestNo);
}

void TJobControl::Cancel(const std::string& requestNo, double at) {
    Job(requestNo);
    CheckResult(FStore.CancelJob(requestNo, at), requestNo);
}

int64_t TJobControl::RunNow(const std::string& requestNo, double at) {
    const JobRecord job = Job(requestNo);
    if (IsOver(job)) CheckResult(StoreResult::Exists, requestNo);
    if (job.State != "active") Refuse(FWords.JobPaused, requestNo);
    int64_t index = 0;
    const StoreResult result = FStore.AddRunOnDemand(requestNo, at, index);
    // When the store answers Exists and the job is still not over, the refusal uses the
    // RunNowWaiting words. If the job has become over, CheckResult gives the JobOver words
    // instead.
    const std::optional<JobRecord> now =
        result == StoreResult::Exists ? FStore.FindJob(requestNo) : std::nullopt;
    if (now && !IsOver(*now)) Refuse(FWords.RunNowWaiting, requestNo);
    CheckResult(result, requestNo);
    return index;
}

} // namespace appsrv
