/*
 * Reads and writes the application server's store through an ISqlSession, so one body of SQL
 * serves every database the session stands for. Each write runs its statements inside
 * WriteTransaction and each read inside Read. The dialect's fragments RowLock, Bytewise and
 * SkipLocked are spliced into the SQL text where a database needs them. The closures given to
 * these helpers reset their captured results first, because a closure may run more than once. Jobs
 * are numbered from a counter kept per day. Their runs are claimed under a lease, recorded by
 * FinishIn and later swept in batches by ExpiredRuns, RemoveExpired and RemoveEndedJobs.
 */
#include "SqlStore.h"
#include "StoreRows.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <set>
#include <tuple>

namespace appsrv {
namespace {

using rows::kJobColumns;
using rows::kRunColumns;

// An absent value binds as SQL NULL, and a present one is widened to int64_t.
SqlValue Opt(const std::optional<int>& n) {
    return n ? SqlValue(int64_t{*n}) : SqlValue();
}
// Turns a size into the int64_t the session binds, as the LIMIT parameters of the queries below
// need.
SqlValue Count(size_t n) {
    return static_cast<int64_t>(n);
}

// "?1, ?2, ..., ?n"
std::string Placeholders(int n) {
    std::string out;
    // Only the first placeholder lacks a leading comma: for n = 3 the loop appends "?1", ", ?2"
    // and ", ?3". When n is 0 or less the result is empty.
    for (int i = 1; i <= n; ++i) out += (i > 1 ? ", ?" : "?") + std::to_string(i);
    return out;
}

// A new run is always 'due', with the job's number, the planned index, the due moment and the
// priority bound in that order.
void InsertRun(ISqlSession& s, const std::string& requestNo, const PlannedRun& run) {
    // A job that already has a run of that index keeps it.
    s.Send(
        "INSERT INTO runs (request_no, run_index, due_at, priority, status) VALUES (?1, ?2, ?3, ?4, 'due') "
        "ON CONFLICT DO NOTHING",
        {requestNo, run.RunIndex, run.DueAt, int64_t{run.Priority}});
}

// The runs a finish records as missed beside the claimed one.
void InsertMissedRuns(ISqlSession& s, const RunFinish& f) {
    // Each missed run is stamped with the finish's moment and error text. A missed run whose row
    // already exists keeps that row.
    for (const PlannedRun& run : f.AlsoMissed)
        s.Send("INSERT INTO runs (request_no, run_index, due_at, priority, status, finished_at, error_text) "
               "VALUES (?1, ?2, ?3, ?4, 'missed', ?5, ?6) ON CONFLICT DO NOTHING",
               {f.RequestNo, run.RunIndex, run.DueAt, int64_t{run.Priority}, f.FinishedAt, f.ErrorText});
}

} // namespace

// With replace, the upsert keyed on (creator, programme, name) overwrites the row and the result
// stays Ok. Without it, a row that is already there makes Run report 0 changed rows, and the
// result becomes Exists.
StoreResult TSqlStore::InsertScheme(const SchemeRow& row, bool replace, double now) {
    StoreResult result = StoreResult::Ok;
    WriteTransaction([&](ISqlSession& s) {
        // The result is reset inside the closure, so a transaction that runs again does not keep a
        // verdict from its earlier attempt.
        result = StoreResult::Ok;
        const SqlParams p{row.Key.Creator, row.Key.Programme, row.Key.Name, row.CreateDate,
                          row.SCondition,  row.VCondition,    now};
        const std::string insert = "INSERT INTO schemes (creator, programme, name, create_date, scondition, "
                                   "vcondition, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ";
        if (replace)
            s.Send(insert + "ON CONFLICT (creator, programme, name) DO UPDATE SET "
                            "create_date = excluded.create_date, scondition = excluded.scondition, "
                            "vcondition = excluded.vcondition, updated_at = excluded.updated_at",
                   p);
        else if (s.Run(insert + "ON CONFLICT DO NOTHING", p) == 0)
            result = StoreResult::Exists;
    });
    return result;
}

StoreResult TSqlStore::DeleteScheme(const SchemeKey& key) {
    int64_t deleted = 0;
    WriteTransaction([&](ISqlSession& s) {
        deleted = s.Run("DELETE FROM schemes WHERE creator = ?1 AND programme = ?2 AND name = ?3",
                        {key.Creator, key.Programme, key.Name});
    });
    // Zero deleted rows means no scheme had that key.
    return deleted > 0 ? StoreResult::Ok : StoreResult::NotFound;
}

StoreResult TSqlStore::RenameScheme(const SchemeKey& from, const SchemeKey& to, double now) {
    StoreResult result = StoreResult::Ok;
    WriteTransaction([&](ISqlSession& s) {
        result = StoreResult::Ok;
        const std::string exists =
            "SELECT 1 FROM schemes WHERE creator = ?1 AND programme = ?2 AND name = ?3";
        // The source row is locked before anything is checked. A missing source is NotFound, even
        // when the target equals it.
        if (!s.Query(exists + FDialect.RowLock, {from.Creator, from.Programme, from.Name})->Next()) {
            result = StoreResult::NotFound;
            return;
        }
        // Renaming a scheme to its own key is Ok and writes nothing, so updated_at keeps its old
        // value.
        if (from.Name == to.Name && from.Creator == to.Creator && from.Programme == to.Programme) return;
        // A target that already exists gives Exists and leaves both rows as they were.
        if (s.Query(exists, {to.Creator, to.Programme, to.Name})->Next()) {
            result = StoreResult::Exists;
            return;
        }
        s.Send("UPDATE schemes SET creator = ?4, programme = ?5, name = ?6, updated_at = ?7 "
               "WHERE creator = ?1 AND programme = ?2 AND name = ?3",
               {from.Creator, from.Programme, from.Name, to.Creator, to.Programme, to.Name, now});
    });
    return result;
}

std::string TSqlStore::AddJob(JobRecord job, const std::string& day) {
    // Built once per process. The 27 placeholders must stay equal in number to kJobColumns and to
    // the 27 values bound below.
    static const std::string insert =
        std::string("INSERT INTO jobs (") + kJobColumns + ") VALUES (" + Placeholders(27) + ")";
    WriteTransaction([&](ISqlSession& s) {
        // The first job of a day inserts the counter at 1, and each later one increments it.
        // RETURNING hands the new value back inside the same transaction as the job's insert.
        auto counter = s.Query("INSERT INTO request_counters (day, last) VALUES (?1, 1) ON CONFLICT (day) "
                               "DO UPDATE SET last = request_counters.last + 1 RETURNING last",
                               {day});
        if (!counter->Next()) throw EStoreError("Cannot number the request");
        const int64_t number = counter->Int(0);
        // The counter's cursor is closed before the insert runs on the same session.
        counter.reset();
        char seq[24];
        // The number is zero-padded to six digits, so 42 becomes "000042" after the day. Numbers
        // above 999999 simply take more digits, and 24 bytes hold any long long.
        std::snprintf(seq, sizeof seq, "%06lld", static_cast<long long>(number));
        // job is a by-value copy; its number is filled in here and returned to the caller.
        job.RequestNo = day + seq;
        const JobSummary& m = job.Summary;
        s.Send(insert, {job.RequestNo,
                        job.Origin,
                        job.Status,
                        m.ProgramId,
                        m.CompanyId,
                        m.UserId,
                        m.DbName,
                        m.ServerProgId,
                        m.ReportKind,
                        int64_t{m.EnvCount},
                        int64_t{m.ConditionCount},
                        m.ComposedAt,
                        int64_t{m.GenMode},
                        m.RunAt,
                        int64_t{m.Notify ? 1 : 0},
                        int64_t{m.Periodic ? 1 : 0},
                        Opt(m.CycleKind),
                        m.RunTime,
                        m.StartDate,
                        m.EndDate,
                        Opt(m.RangeKind),
                        Opt(m.RepeatCount),
                        job.Computer,
                        job.ReceivedAt,
                        job.StatusAt,
                        job.ErrorText,
                        job.ParamsText});
    });
    return job.RequestNo;
}

bool TSqlStore::UpdateJobStatus(const std::string& requestNo, const std::string& origin,
                                const std::string& status, const std::string& errorText, double at) {
    int64_t updated = 0;
    WriteTransaction([&](ISqlSession& s) {
        // Only a job matching both the number and the origin changes; false when no row did.
        updated = s.Run("UPDATE jobs SET status = ?3, error_text = ?4, status_at = ?5 "
                        "WHERE request_no = ?1 AND origin = ?2",
                        {requestNo, origin, status, errorText, at});
    });
    return updated > 0;
}

// ---- reads ----

std::vector<SchemeRow> TSqlStore::ListSchemes(const std::string& creator, const std::string& programme) {
    std::vector<SchemeRow> schemes;
    Read([&](ISqlSession& s) {
        schemes.clear();
        // Bytewise is appended to the sort, as in every other text ordering of this class.
        auto r = s.Query(std::string("SELECT name, create_date, scondition, vcondition FROM schemes "
                                     "WHERE creator = ?1 AND programme = ?2 ORDER BY name") +
                             FDialect.Bytewise,
                         {creator, programme});
        while (r->Next())
            schemes.push_back(
                SchemeRow{{r->Text(0), creator, programme}, r->Text(1), r->Text(2), r->Text(3)});
    });
    return schemes;
}

size_t TSqlStore::CountSchemes(const std::string& creator, const std::string& programme) {
    size_t count = 0;
    Read([&](ISqlSession& s) {
        auto r = s.Query("SELECT count(*) FROM schemes WHERE creator = ?1 AND programme = ?2",
                         {creator, programme});
        // An empty result counts as 0.
        count = r->Next() ? static_cast<size_t>(r->Int(0)) : 0;
    });
    return count;
}

bool TSqlStore::HasScheme(const SchemeKey& key) {
    bool found = false;
    Read([&](ISqlSession& s) {
        auto r = s.Query("SELECT 1 FROM schemes WHERE name = ?1 AND creator = ?2 AND programme = ?3",
                         {key.Name, key.Creator, key.Programme});
        found = r->Next();
    });
    return found;
}

IStore::SchemePart TSqlStore::ListSchemesAfter(const std::string& creator, const std::string& programme,
                                               const std::optional<std::string>& after, size_t maxBytes) {
    SchemePart part;
    Read([&](ISqlSession& s) {
        part = {};
        size_t bytes = 0;
        // The rows are taken as they are stepped through: no more of them is read than the part holds.
        const std::string order = std::string(" ORDER BY name") + FDialect.Bytewise;
        // Without after, the part starts at the first name. With it, the part takes only names
        // strictly greater under the same Bytewise comparison used for ordering, so the next part
        // resumes right after the last name handed out.
        auto r = after ? s.Query(std::string("SELECT name, create_date, scondition, vcondition FROM schemes "
                                             "WHERE creator = ?1 AND programme = ?2 AND name") +
                                     FDialect.Bytewise + " > ?3" + order,
                                 {creator, programme, *after})
                       : s.Query("SELECT name, create_date, scondition, vcondition FROM schemes "
                                 "WHERE creator = ?1 AND programme = ?2" +
                                     order,
                                 {creator, programme});
        // TakeSchemeInto adds the row's size to bytes, checks it against maxBytes and returns
        // false to stop stepping the cursor.
        while (r->Next())
            if (!TakeSchemeInto(
                    part, SchemeRow{{r->Text(0), creator, programme}, r->Text(1), r->Text(2), r->Text(3)},
                    bytes, maxBytes))
                break;
    });
    return part;
}

std::vector<JobRecord> TSqlStore::Jobs(const std::string& where, const SqlParams& params) {
    std::vector<JobRecord> jobs;
    Read([&](ISqlSession& s) {
        jobs.clear();
        // where is spliced into the SQL as text, so values must come through params.
        auto r = s.Query("SELECT " + rows::JobReadColumns() + " FROM jobs WHERE " + where, params);
        while (r->Next()) jobs.push_back(rows::ReadJob(TSqlRowAt{*r}));
    });
    return jobs;
}

std::optional<JobRecord> TSqlStore::FindJob(const std::string& requestNo) {
    std::vector<JobRecord> jobs = Jobs("request_no = ?1", {requestNo});
    if (jobs.empty()) return std::nullopt;
    // When several rows match, the first one returned is the answer.
    return std::move(jobs.front());
}

std::vector<JobRecord> TSqlStore::JobsWithStatus(const std::string& status) {
    return Jobs(std::string("status = ?1 ORDER BY run_at, request_no") + FDialect.Bytewise, {status});
}

std::vector<JobRecord> TSqlStore::ActiveJobs() {
    // next_run IS NULL sorts false before true, so planned jobs come first, soonest next run
    // first, and unplanned jobs come last.
    return Jobs(std::string("origin = 'Request' AND status IN ('queued', 'scheduled') "
                            "ORDER BY next_run IS NULL, next_run, request_no") +
                FDialect.Bytewise);
}

ActiveJobCounts TSqlStore::CountActiveJobs(double now) {
    ActiveJobCounts counts;
    Read([&](ISqlSession& s) {
        // Example with now = 10: an unplanned job, or one whose next_run is 5, counts in the first
        // column; next_run 12 counts in the second. A planned job with a NULL next_run matches
        // neither CASE, because a comparison with NULL is never true.
        auto r = s.Query("SELECT COUNT(CASE WHEN planned = 0 OR next_run <= ?1 THEN 1 END), "
                         "COUNT(CASE WHEN planned <> 0 AND next_run > ?1 THEN 1 END) FROM jobs "
                         "WHERE origin = 'Request' AND status IN ('queued', 'scheduled')",
                         {now});
        counts = {};
        if (r->Next()) counts = {static_cast<size_t>(r->Int(0)), static_cast<size_t>(r->Int(1))};
    });
    return counts;
}

std::vector<JobListing> TSqlStore::ListJobs(const std::string& userId, const std::string& dbName,
                                            size_t max) {
    std::vector<JobListing> jobs;
    Read([&](ISqlSession& s) {
        jobs.clear();
        {
            // An empty userId or dbName matches all users or all databases. The newest received
            // jobs come first, at most max of them.
            auto r =
                s.Query("SELECT " + rows::JobReadColumns() +
                            " FROM jobs WHERE origin = 'Request' AND (?1 = '' OR user_id = ?1) AND "
                            "(?2 = '' OR db_name = ?2) ORDER BY received_at DESC, request_no DESC LIMIT ?3",
                        {userId, dbName, Count(max)});
            while (r->Next()) jobs.push_back({rows::ReadJob(TSqlRowAt{*r}), std::nullopt});
        }
        // The first cursor is closed when its scope ends. One query per listed job then fetches
        // its latest finished run that was not cancelled; LastRun stays empty when there is none.
        for (JobListing& j : jobs) {
            auto r = s.Query(std::string("SELECT ") + kRunColumns +
                                 " FROM runs WHERE request_no = ?1 AND finished_at IS NOT NULL AND "
                                 "status <> 'cancelled' ORDER BY finished_at DESC, run_index DESC LIMIT 1",
                             {j.Job.RequestNo});
            if (r->Next()) j.LastRun = rows::ReadRun(TSqlRowAt{*r});
        }
    });
    return jobs;
}

std::vector<UserRightsRow> TSqlStore::ExactRights(const std::string& userId, const std::string& programId) {
    std::vector<UserRightsRow> found;
    Read([&](ISqlSession& s) {
        found.clear();
        auto r =
            s.Query(std::string("SELECT db_name, rights FROM rights WHERE user_id = ?1 AND program_id = ?2 "
                                "ORDER BY db_name") +
                        FDialect.Bytewise,
                    {userId, programId});
        while (r->Next()) found.push_back({r->Text(0), r->Text(1)});
    });
    return found;
}

std::vector<RunRecord> TSqlStore::Runs(const std::string& requestNo) {
    std::vector<RunRecord> runs;
    Read([&](ISqlSession& s) {
        runs.clear();
        // An empty requestNo lists the runs of every job.
        auto r = s.Query(std::string("SELECT ") + kRunColumns +
                             " FROM runs WHERE ?1 = '' OR request_no = ?1 ORDER BY request_no" +
                             FDialect.Bytewise + ", run_index",
                         {requestNo});
        while (r->Next()) runs.push_back(rows::ReadRun(TSqlRowAt{*r}));
    });
    return runs;
}

std::vector<StoredNotice> TSqlStore::Notices(const std::string& sql, const SqlParams& params) {
    std::vector<StoredNotice> notices;
    Read([&](ISqlSession& s) {
        notices.clear();
        auto r = s.Query(sql, params);
        while (r->Next()) notices.push_back(rows::ReadNotice(TSqlRowAt{*r}));
    });
    return notices;
}

std::vector<StoredNotice> TSqlStore::Messages(const std::string& recipient) {
    return Notices(std::string("SELECT ") + rows::kMessageColumns +
                       " FROM messages WHERE ?1 = '' OR recipient = ?1 ORDER BY created_at, id",
                   {recipient});
}

std::vector<StoredNotice> TSqlStore::SmsOutbox() {
    return Notices(std::string("SELECT ") + rows::kSmsColumns + " FROM sms_outbox ORDER BY created_at, id");
}

std::vector<StoredNotice> TSqlStore::UnreadMessages(const std::string& recipient, size_t max) {
    // The latest ones, read newest first and handed out oldest first.
    std::vector<StoredNotice> notices = Notices(std::string("SELECT ") + rows::kMessageColumns +
                                                    " FROM messages WHERE recipient = ?1 AND read_at IS NULL "
                                                    "ORDER BY created_at DESC, id DESC LIMIT ?2",
                                                {recipient, Count(max)});
    // Reversing the newest-first rows gives oldest first: ids read as 9, 8, 7 are returned as 7,
    // 8, 9.
    std::reverse(notices.begin(), notices.end());
    return notices;
}

// ---- production ----

std::vector<JobRecord> TSqlStore::UnplannedJobs(size_t max) {
    std::vector<JobRecord> jobs;
    Read([&](ISqlSession& s) {
        jobs.clear();
        // Only jobs not yet planned and not cancelled are taken, oldest received first, for
        // PlanFirstRun to plan.
        auto r = s.Query("SELECT " + rows::JobReadColumns() +
                             " FROM jobs WHERE planned = 0 AND cancelled = 0 AND origin = 'Request' AND "
                             "status IN ('queued', 'scheduled') ORDER BY received_at, request_no" +
                             FDialect.Bytewise + " LIMIT ?1",
                         {Count(max)});
        while (r->Next()) jobs.push_back(rows::ReadJob(TSqlRowAt{*r}));
    });
    return jobs;
}

bool TSqlStore::PlanFirstRun(const std::string& requestNo, const PlannedRun& run) {
    bool planned = false;
    WriteTransaction([&](ISqlSession& s) {
        // planned = 0 in the WHERE makes planning happen once. A second call changes no row,
        // returns false and inserts no run.
        planned = s.Run("UPDATE jobs SET planned = 1, next_index = ?2, next_run = ?3 "
                        "WHERE request_no = ?1 AND planned = 0 AND cancelled = 0",
                        {requestNo, run.RunIndex, run.DueAt}) > 0;
        if (planned) InsertRun(s, requestNo, run);
    });
    return planned;
}

// Claims up to max due runs inside the caller's transaction.
std::vector<RunClaim> TSqlStore::ClaimIn(ISqlSession& s, double now, const std::string& worker,
                                         double leaseDays, size_t max) {
    std::vector<RunClaim> claims;
    // Two walks of the index in claim order, each stopping after max rows: runs whose claim ran out
    // (few), and due runs. One query with both conditions would sort every due run at each claim.
    const std::string columns = rows::Prefixed("r", kRunColumns) + ", " + rows::JobReadColumns("j");
    // Both walks append to claims, binding now as ?1 and max as ?2, so up to twice max rows may
    // arrive before the merge.
    const auto select = [&](const char* where) {
        auto r =
            s.Query("SELECT " + columns + " FROM runs r JOIN jobs j ON j.request_no = r.request_no WHERE " +
                        where + " ORDER BY r.priority, r.due_at, r.request_no" + FDialect.Bytewise +
                        ", r.run_index LIMIT ?2" + FDialect.SkipLocked,
                    {now, Count(max)});
        while (r->Next())
            claims.push_back(
                RunClaim{rows::ReadRun(TSqlRowAt{*r}), rows::ReadJob(TSqlRowAt{*r, rows::kRunCount})});
    };
    // A paused or suspended job's runs wait, a run whose claim ran out included.
    select("r.status = 'running' AND r.lease_until < ?1 AND j.state = 'active'");
    // A failed attempt waits for its retry moment.
    select("r.status = 'due' AND r.due_at <= ?1 AND (r.retry_at IS NULL OR r.retry_at <= ?1) AND "
           "j.state = 'active'");
    // The merge restores the SQL's claim order across the two walks. Example with max = 2: an
    // expired lease of priority 5 and due runs of priority 1 and 3 sort as 1, 3, 5, and the cut
    // below keeps the first two.
    std::stable_sort(claims.begin(), claims.end(), [](const RunClaim& a, const RunClaim& b) {
        return std::tie(a.Run.Priority, a.Run.DueAt, a.Run.RequestNo, a.Run.RunIndex) <
               std::tie(b.Run.Priority, b.Run.DueAt, b.Run.RequestNo, b.Run.RunIndex);
    });
    if (claims.size() > max) claims.resize(max);
    for (RunClaim& c : claims) {
        // The lease ends at now + leaseDays, in the same unit as now, and attempts grows by one
        // per claim.
        s.Send("UPDATE runs SET status = 'running', claimed_by = ?3, lease_until = ?4, started_at = ?5, "
               "attempts = attempts + 1 WHERE request_no = ?1 AND run_index = ?2",
               {c.Run.RequestNo, c.Run.RunIndex, worker, now + leaseDays, now});
        // The returned record is updated to match the row just written, without reading it again.
        c.Run.Status = "running";
        c.Run.ClaimedBy = worker;
        c.Run.LeaseUntil = now + leaseDays;
        c.Run.StartedAt = now;
        ++c.Run.Attempts;
    }
    return claims;
}

std::vector<RunClaim> TSqlStore::ClaimDueRuns(double now, const std::string& worker, double leaseDays,
                                              size_t max) {
    std::vector<RunClaim> claims;
    WriteTransaction([&](ISqlSession& s) { claims = ClaimIn(s, now, worker, leaseDays, max); });
    return claims;
}

bool TSqlStore::RenewLease(const std::string& requestNo, int64_t runIndex, const std::string& worker,
                           double until) {
    bool held = false;
    WriteTransaction([&](ISqlSession& s) {
        // The lease moves only while the run is still 'running' and claimed by this worker. After
        // a release or a claim by someone else, this returns false and changes nothing.
        held = s.Run("UPDATE runs SET lease_until = ?4 WHERE request_no = ?1 AND run_index = ?2 AND "
                     "status = 'running' AND claimed_by = ?3",
                     {requestNo, runIndex, worker, until}) > 0;
    });
    return held;
}

bool TSqlStore::RetryIn(ISqlSession& s, const RunFinish& f, bool& retried) {
    retried = false;
    {
        // The job's row is locked first, as in FinishIn: a cancel waits for this record.
        auto job = s.Query(std::string("SELECT cancelled FROM jobs WHERE request_no = ?1") + FDialect.RowLock,
                           {f.RequestNo});
        if (job->Next() && job->Int(0) != 0) return true; // recorded as failed by the caller
    }
    // Only FinishIn calls this, and only when RetryAt is set, so the dereference has a value. The
    // run goes back to 'due' without an owner, and the claim walk skips it until retry_at is
    // reached. A run this worker no longer holds changes no row, and the call returns false.
    if (s.Run("UPDATE runs SET status = 'due', claimed_by = '', lease_until = NULL, finished_at = ?4, "
              "error_text = ?5, retry_at = ?6 WHERE request_no = ?1 AND run_index = ?2 AND "
              "status = 'running' AND claimed_by = ?3",
              {f.RequestNo, f.RunIndex, f.Worker, f.FinishedAt, f.ErrorText, *f.RetryAt}) == 0)
        return false;
    retried = true;
    return true;
}

// Records a finished run inside the caller's transaction; false when the worker no longer holds it.
// The PostgreSQL store records and claims with server functions of the same rules (pg/PgStore.cpp,
// kvx_finish_run and kvx_claim_runs): a change here is made there too, by a new schema version.
bool TSqlStore::FinishIn(ISqlSession& s, const RunFinish& f) {
    // Only a failure with a retry moment is retried. When the job is cancelled, RetryIn returns
    // true with retried false, so the run falls through and is recorded as failed below.
    if (f.RetryAt && !f.Ok) {
        bool retried = false;
        if (!RetryIn(s, f, retried)) return false;
        if (retried) return true;
    }
    // Missed takes precedence over Ok when the status is chosen. The update is guarded on the run
    // still being held by f.Worker; when no row changes, nothing at all is written and the call
    // returns false.
    if (s.Run("UPDATE runs SET status = ?4, finished_at = ?5, report_file = ?6, error_text = ?7, "
              "print_file = ?8, print_queue = ?9, print_job = ?10, print_error = ?11, "
              "lease_until = NULL, retry_at = NULL WHERE request_no = ?1 AND run_index = ?2 AND "
              "status = 'running' AND claimed_by = ?3",
              {f.RequestNo, f.RunIndex, f.Worker,
               std::string(f.Missed ? "missed"
                           : f.Ok   ? "done"
                                    : "failed"),
               f.FinishedAt, f.ReportFile, f.ErrorText, f.Print.File, f.Print.Queue, f.Print.JobId,
               f.Print.Error}) == 0)
        return false;
    InsertMissedRuns(s, f);
    for (const StoredNotice& n : f.Messages)
        s.Send("INSERT INTO messages (recipient, request_no, run_index, subject, body, created_at) "
               "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT DO NOTHING",
               {n.Recipient, f.RequestNo, f.RunIndex, n.Subject, n.Body, f.FinishedAt});
    for (const StoredNotice& n : f.Sms)
        s.Send("INSERT INTO sms_outbox (recipient, address, request_no, run_index, body, created_at) "
               "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT DO NOTHING",
               {n.Recipient, n.Address, f.RequestNo, f.RunIndex, n.Body, f.FinishedAt});
    // A run on demand neither plans the next run nor ends the job.
    if (f.RunIndex < 0) return true;
    // The job's row is locked for the rest of the transaction: a cancel waits for this record.
    bool cancelled = false, periodic = false;
    {
        auto job = s.Query(std::string("SELECT cancelled, periodic FROM jobs WHERE request_no = ?1") +
                               FDialect.RowLock,
                           {f.RequestNo});
        // If the job's row is missing, both flags stay false.
        if (job->Next()) {
            cancelled = job->Int(0) != 0;
            periodic = job->Int(1) != 0;
        }
    }
    // A cancelled job gets no next run. Its next_run is cleared, and its status stays as the
    // cancel set it.
    if (cancelled) {
        s.Send("UPDATE jobs SET next_run = NULL WHERE request_no = ?1", {f.RequestNo});
    } else if (f.Next) {
        // The next run is inserted, or kept when that index already exists, and the job's next
        // pointers move to it. Suspend changes the state only once, and its state_at becomes the
        // start from which FailedRunsInARow counts.
        InsertRun(s, f.RequestNo, *f.Next);
        s.Send("UPDATE jobs SET next_index = ?2, next_run = ?3 WHERE request_no = ?1",
               {f.RequestNo, f.Next->RunIndex, f.Next->DueAt});
        if (f.Suspend)
            s.Send("UPDATE jobs SET state = 'suspended', state_at = ?2 WHERE request_no = ?1 AND "
                   "state <> 'suspended'",
                   {f.RequestNo, f.FinishedAt});
    } else {
        // The job is over: a single run's outcome is the job's; a periodic job is done once its
        // cycle has ended, whatever single runs did.
        s.Send("UPDATE jobs SET next_run = NULL, status = ?2, status_at = ?3, error_text = ?4 "
               "WHERE request_no = ?1",
               {f.RequestNo, std::string(f.Ok || periodic ? "done" : "failed"), f.FinishedAt,
                periodic ? std::string() : f.ErrorText});
    }
    return true;
}

bool TSqlStore::FinishRun(const RunFinish& finish) {
    bool recorded = false;
    // The finish is recorded in a transaction of its own; false when the worker no longer holds
    // the run.
    WriteTransaction([&](ISqlSession& s) { recorded = FinishIn(s, finish); });
    return recorded;
}

bool TSqlStore::FinishRunAndClaim(const RunFinish& finish, double now, double leaseDays,
                                  std::optional<RunClaim>& next) {
    bool recorded = false;
    next.reset();
    // next is reset both before and inside the closure, so a rerun transaction or an unrecorded
    // finish never leaves a stale claim. At most one run is claimed, in the same transaction as
    // the finish.
    WriteTransaction([&](ISqlSession& s) {
        next.reset();
        recorded = FinishIn(s, finish);
        if (!recorded) return;
        std::vector<RunClaim> claims = ClaimIn(s, now, finish.Worker, leaseDays, 1);
        if (!claims.empty()) next = std::move(claims.front());
    });
    return recorded;
}

size_t TSqlStore::ReleaseClaims(const std::string& workerPrefix) {
    int64_t released = 0;
    WriteTransaction([&](ISqlSession& s) {
        // The match is a prefix on claimed_by: prefix "w1" releases a run claimed by "w1:3". An
        // empty prefix has length 0, so it releases every running run.
        released = s.Run("UPDATE runs SET status = 'due', claimed_by = '', lease_until = NULL "
                         "WHERE status = 'running' AND substr(claimed_by, 1, length(?1)) = ?1",
                         {workerPrefix});
    });
    return static_cast<size_t>(released);
}

// Locks the row of a job of Request for the caller's transaction: NotFound for no such job, Exists when
// it is over or cancelled; its state is read into state when asked for.
StoreResult TSqlStore::LiveJobIn(ISqlSession& s, const std::string& requestNo, std::string* state) {
    auto job = s.Query(std::string("SELECT status, cancelled, state FROM jobs WHERE request_no = ?1 AND "
                                   "origin = 'Request'") +
                           FDialect.RowLock,
                       {requestNo});
    if (!job->Next()) return StoreResult::NotFound;
    const std::string status = job->Text(0);
    // A job whose cancelled flag is set counts as Exists even while its status still says queued
    // or scheduled.
    if (job->Int(1) != 0 || (status != "queued" && status != "scheduled")) return StoreResult::Exists;
    if (state) *state = job->Text(2);
    return StoreResult::Ok;
}

StoreResult TSqlStore::CancelJob(const std::string& requestNo, double at) {
    StoreResult result = StoreResult::Ok;
    WriteTransaction([&](ISqlSession& s) {
        result = LiveJobIn(s, requestNo);
        if (result != StoreResult::Ok) return;
        s.Send("UPDATE jobs SET cancelled = 1, status = 'cancelled', status_at = ?2, next_run = NULL "
               "WHERE request_no = ?1",
               {requestNo, at});
        // Only due runs are cancelled. A running run finishes normally, and FinishIn then sees the
        // cancelled flag and clears next_run.
        s.Send(
            "UPDATE runs SET status = 'cancelled', finished_at = ?2 WHERE request_no = ?1 AND status = 'due'",
            {requestNo, at});
    });
    return result;
}

StoreResult TSqlStore::SetJobState(const std::string& requestNo, const std::string& state, double at) {
    // An unknown state raises before any transaction starts, so the store is untouched.
    if (state != "active" && state != "paused" && state != "suspended")
        throw EStoreError("unknown job state \"" + state + "\"");
    StoreResult result = StoreResult::Ok;
    WriteTransaction([&](ISqlSession& s) {
        std::string current;
        result = LiveJobIn(s, requestNo, &current);
        if (result != StoreResult::Ok) return;
        // Setting the state the job already has writes nothing, so state_at keeps its old moment.
        if (current != state)
            s.Send("UPDATE jobs SET state = ?2, state_at = ?3 WHERE request_no = ?1", {requestNo, state, at});
    });
    return result;
}

int TSqlStore::FailedRunsInARow(const std::string& requestNo, int max) {
    int failed = 0;
    // A max of zero or less returns 0 without reading.
    if (max <= 0) return failed;
    Read([&](ISqlSession& s) {
        failed = 0;
        // Only done or failed runs finished since the job's last state change are read; a NULL
        // state_at counts as 0. They come newest index first, and counting stops at the first run
        // that did not fail: failed, failed, done gives 2.
        auto r = s.Query("SELECT r.status FROM runs r JOIN jobs j ON j.request_no = r.request_no "
                         "WHERE r.request_no = ?1 AND r.status IN ('done', 'failed') AND "
                         "r.finished_at >= COALESCE(j.state_at, 0) ORDER BY r.run_index DESC LIMIT ?2",
                         {requestNo, int64_t{max}});
        while (r->Next() && r->Text(0) == "failed") ++failed;
    });
    return failed;
}

namespace {

// Runs that are over and finished before ?1, except the latest recorded run of a job that goes on.
constexpr const char* kExpiredRun =
    "r.status NOT IN ('due', 'running') AND COALESCE(r.finished_at, r.due_at) < ?1 AND NOT ("
    "j.status IN ('queued', 'scheduled') AND j.cancelled = 0 AND r.run_index = (SELECT MAX(x.run_index) "
    "FROM runs x WHERE x.request_no = r.request_no AND x.status NOT IN ('due', 'running')))";

} // namespace

// The index runs_finished takes this order whole, so that a sweep reads the oldest runs first and
// stops at its limit instead of sorting every run that ever finished; the position is a range on it
// (the moment first), so that a batch starts where the one before ended.
std::string TSqlStore::ExpiredRunsQuery() const {
    // The position is (?3 moment, ?4 request, ?5 index). After a batch ending at moment 5, request
    // "A", index 2, the next batch takes moment 5 with "A" and an index above 2, moment 5 with a
    // request above "A", or any later moment.
    const std::string requestNo = std::string("r.request_no") + FDialect.Bytewise;
    return "SELECT " + rows::Prefixed("r", kRunColumns) +
           ", COALESCE(r.finished_at, r.due_at) FROM runs r JOIN jobs j ON j.request_no = r.request_no "
           "WHERE " +
           kExpiredRun +
           " AND COALESCE(r.finished_at, r.due_at) >= ?3 AND (COALESCE(r.finished_at, r.due_at) > ?3 OR " +
           requestNo + " > ?4 OR (" + requestNo + " = ?4 AND r.run_index > ?5))" +
           " ORDER BY COALESCE(r.finished_at, r.due_at), " + requestNo + ", r.run_index LIMIT ?2";
}

std::vector<RunRecord> TSqlStore::ExpiredRuns(double before, size_t max, SweepPosition* position) {
    std::vector<RunRecord> runs;
    const std::string query = ExpiredRunsQuery();
    SweepPosition from;
    // On a first batch, the lowest double lets every row pass the moment test.
    if (position && position->Started)
        from = *position;
    else
        from.At = std::numeric_limits<double>::lowest();
    double lastAt = 0;
    Read([&](ISqlSession& s) {
        runs.clear();
        auto r = s.Query(query, {before, Count(max), from.At, from.RequestNo, from.RunIndex});
        while (r->Next()) {
            runs.push_back(rows::ReadRun(TSqlRowAt{*r}));
            // The column after the run's columns is the sort moment, read back to become the
            // position's moment.
            lastAt = r->Double(rows::kRunCount);
        }
    });
    // An empty batch leaves the position where it was.
    if (position && !runs.empty()) *position = {true, lastAt, runs.back().RequestNo, runs.back().RunIndex};
    return runs;
}

RemovedCount TSqlStore::RemoveExpired(const std::vector<RunRecord>& runs, double before) {
    RemovedCount removed;
    std::set<std::string> jobs;
    // The set takes each job once, however many of its runs are in the batch.
    for (const RunRecord& run : runs) jobs.insert(run.RequestNo);
    WriteTransaction([&](ISqlSession& s) {
        removed = {};
        // Each run is checked again: it may have changed since it was read.
        for (const RunRecord& run : runs)
            removed.Runs += static_cast<size_t>(
                s.Run(std::string("DELETE FROM runs WHERE request_no = ?2 AND run_index = ?3 AND EXISTS ("
                                  "SELECT 1 FROM runs r JOIN jobs j ON j.request_no = r.request_no WHERE "
                                  "r.request_no = ?2 AND r.run_index = ?3 AND ") +
                          kExpiredRun + ")",
                      {before, run.RequestNo, run.RunIndex}));
        // Only these runs' jobs: looking at every ended job for each batch made a sweep grow with the
        // square of the store.
        for (const std::string& requestNo : jobs)
            removed.Jobs += static_cast<size_t>(s.Run(
                "DELETE FROM jobs WHERE request_no = ?2 AND status IN ('done', 'failed', 'cancelled') AND "
                "status_at < ?1 AND NOT EXISTS (SELECT 1 FROM runs r WHERE r.request_no = jobs.request_no)",
                {before, requestNo}));
    });
    return removed;
}

EndedJobsStep TSqlStore::RemoveEndedJobs(double before, const std::string& after, size_t max) {
    EndedJobsStep step;
    if (max == 0) return step;
    // The key's own order, whatever it is, so that the window is a range of the primary key's index.
    const std::string requestNo = "request_no";
    // A step deletes only jobs inside the window (after, Last] that ended before the given moment
    // and have no runs left. Last advances even when nothing is deleted, and it stays empty once
    // no job lies beyond after, which tells the caller the pass is over.
    WriteTransaction([&](ISqlSession& s) {
        step = {};
        // The window is the next max jobs by their key, whatever their state: each step reads as much.
        {
            auto r = s.Query("SELECT request_no FROM jobs WHERE " + requestNo + " > ?1 ORDER BY " +
                                 requestNo + " LIMIT ?2",
                             {after, Count(max)});
            while (r->Next()) step.Last = r->Text(0);
        }
        if (step.Last.empty()) return;
        step.Jobs = static_cast<size_t>(
            s.Run("DELETE FROM jobs WHERE " + requestNo + " > ?1 AND " + requestNo +
                      " <= ?2 AND status IN ('done', 'failed', 'cancelled') AND status_at < ?3 AND NOT "
                      "EXISTS (SELECT 1 FROM runs r WHERE r.request_no = jobs.request_no)",
                  {after, step.Last, before}));
    });
    return step;
}

size_t TSqlStore::EndAbandonedRequests(double before, double at, const std::string& errorText) {
    int64_t ended = 0;
    WriteTransaction([&](ISqlSession& s) {
        // Only 'registered' jobs of origin 'Request1' received before the given moment become
        // failed, with the given error text.
        ended = s.Run("UPDATE jobs SET status = 'failed', status_at = ?2, error_text = ?3 "
                      "WHERE status = 'registered' AND origin = 'Request1' AND received_at < ?1",
                      {before, at, errorText});
    });
    return static_cast<size_t>(ended);
}

StoreResult TSqlStore::AddRunOnDemand(const std::string& requestNo, double dueAt, int64_t& runIndex) {
    StoreResult result = StoreResult::Ok;
    WriteTransaction([&](ISqlSession& s) {
        result = LiveJobIn(s, requestNo);
        if (result != StoreResult::Ok) return;
        // One run on demand at a time: asking again while one waits adds nothing.
        auto runs = s.Query("SELECT MIN(run_index), COUNT(CASE WHEN run_index < 0 AND status IN ('due', "
                            "'running') THEN 1 END) FROM runs WHERE request_no = ?1",
                            {requestNo});
        // An aggregate query always yields one row, even for a job without runs.
        runs->Next();
        // While an on-demand run (negative index) is due or running, the call gives Exists and
        // adds nothing.
        if (runs->Int(1) > 0) {
            result = StoreResult::Exists;
            return;
        }
        const int64_t lowest = runs->IsNull(0) ? 0 : runs->Int(0);
        // On-demand indices count down from -1. With runs 0 to 3, MIN is 0 and the new index is
        // -1; with earlier on-demand runs -1 and -2, it is -3. With no runs at all, MIN is NULL,
        // read as 0, and the new index is -1.
        runIndex = std::min<int64_t>(lowest, 0) - 1;
        s.Send("INSERT INTO runs (request_no, run_index, due_at, priority, status) VALUES (?1, ?2, ?3, 0, "
               "'due')",
               {requestNo, runIndex, dueAt});
    });
    return result;
}

size_t TSqlStore::MarkMessagesRead(const std::string& recipient, const std::vector<int64_t>& ids, double at) {
    size_t marked = 0;
    // An empty list returns 0 without starting a transaction.
    if (ids.empty()) return marked;
    WriteTransaction([&](ISqlSession& s) {
        marked = 0; // a write that is retried counts afresh
        // Only unread messages of this recipient change. An id repeated in the list, already read,
        // or belonging to someone else adds 0.
        for (const int64_t id : ids)
            marked += static_cast<size_t>(
                s.Run("UPDATE messages SET read_at = ?3 WHERE id = ?1 AND recipient = ?2 AND read_at IS NULL",
                      {id, recipient, at}));
    });
    return marked;
}

} // namespace appsrv
