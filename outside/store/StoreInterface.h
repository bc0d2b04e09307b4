#pragma once
// The store's records and the interface every store answers (IStore); Store.h has the SQLite store.
#include "core/Exceptions.h"
#include "core/Variant.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace appsrv {

using rt::Exception;
KVRT_EXCEPTION(EStoreError, Exception)

// The schema version this program writes.
constexpr int kSchemaVersion = 10;

struct SchemeKey {
    std::string Name, Creator, Programme;
};

struct SchemeRow {
    SchemeKey Key;
    std::string CreateDate; // YYYYMMDD
    std::string SCondition, VCondition;
};

enum class StoreResult { Ok, Exists, NotFound };

// The queryable facts of a job; the whole parameter array is stored beside them.
struct JobSummary {
    std::string ProgramId, CompanyId, UserId, DbName, ServerProgId, ReportKind;
    int EnvCount = 0;
    int ConditionCount = 0;
    double ComposedAt = 0;
    int GenMode = 0; // 0 work queue, 1 real time, 2 at a moment (every periodic job)
    double RunAt = 0;
    bool Notify = false;
    bool Periodic = false;
    std::optional<int> CycleKind; // 0 daily, 1 weekly, 2 monthly, 3 hourly
    std::string RunTime;          // "HH:MM"
    std::string StartDate, EndDate;
    std::optional<int> RangeKind; // 0 no end, 1 repetition count, 2 end date
    std::optional<int> RepeatCount;
};

struct JobRecord {
    std::string RequestNo;
    std::string Origin; // "Request" (a job) or "Request1" (a registered immediate request)
    std::string Status; // queued, scheduled, registered, done, failed
    JobSummary Summary;
    std::string Computer;
    double ReceivedAt = 0;
    double StatusAt = 0;
    std::string ErrorText;
    std::string ParamsText; // the encoded job parameter array, exactly as stored
    // Production: whether the first run has been planned, the index and due moment of the job's pending
    // run (none once the last run is recorded or the job is cancelled), and whether it was cancelled.
    bool Planned = false;
    int64_t NextIndex = 0;
    std::optional<double> NextRun;
    bool Cancelled = false;
    // Whether its runs are produced: "active"; "paused" by its owner or an administrator; "suspended"
    // by the server after runs that kept failing. Due runs of a job that is not active wait.
    std::string State = "active";
    double StateAt = 0; // when the state last changed (0: never)
};

// The printing of a run whose job asked for it: the file sent, the queue and the print system's job id;
// or, when it was not printed, the reason.
struct RunPrint {
    std::string File, Queue;
    int64_t JobId = 0;
    std::string Error;
    bool operator==(const RunPrint&) const = default;
};

// One run of a job: planned as "due", claimed by a worker as "running" (until its lease runs out),
// recorded as "done" or "failed", "missed" when it was not produced in time and its policy left it out,
// or "cancelled" with its job.
struct RunRecord {
    std::string RequestNo;
    int64_t RunIndex = 0; // 1, 2, ... per job
    double DueAt = 0;
    int Priority = 1; // 0 real time, 1 the others: lower first
    std::string Status;
    std::string ClaimedBy;
    double LeaseUntil = 0;
    double StartedAt = 0, FinishedAt = 0;
    std::string ReportFile; // the files produced, ";"-separated
    std::string ErrorText;
    int Attempts = 0; // claims so far
    RunPrint Print;   // empty when the job did not ask for printing
    // A failed attempt that is tried again: the run waits as "due" until then (its due moment, which
    // chooses its condition values, stays).
    std::optional<double> RetryAt;

    // A run asked for beside the job's schedule ("run now"): numbered -1, -2, ... so that it never takes
    // the number of a scheduled run; it neither counts toward the job's repetitions nor moves its runs.
    bool OnDemand() const { return RunIndex < 0; }
};

// A run's number as every list, message and log line names it: "3", or "*1" for the first run on demand.
inline std::string RunNumberText(int64_t index) {
    return index < 0 ? "*" + std::to_string(-index) : std::to_string(index);
}

// A run to be planned.
struct PlannedRun {
    int64_t RunIndex = 1;
    double DueAt = 0;
    int Priority = 1;
};

// A run a worker has claimed, with its job.
struct RunClaim {
    RunRecord Run;
    JobRecord Job;
};

// A notice kept in the store: a system message or a text in the SMS outbox.
struct StoredNotice {
    std::string Recipient, Address, Subject, Body;
    std::string RequestNo;
    int64_t RunIndex = 0;
    double CreatedAt = 0;
    std::optional<double> DoneAt; // read (messages) or sent (SMS)
    int64_t Id = 0;               // the row's id in its table (0 for a notice not stored yet)
};

// What a worker records at the end of a run, in one transaction.
struct RunFinish {
    std::string RequestNo;
    int64_t RunIndex = 0;
    std::string Worker; // must still hold the claim
    bool Ok = false;
    std::string ReportFile, ErrorText;
    RunPrint Print;
    double FinishedAt = 0;
    std::vector<StoredNotice> Messages, Sms;
    std::optional<PlannedRun> Next; // the job's next run; none: the job is over
    // A failed attempt to be tried again at that moment: the run goes back to "due" with its error
    // text, and neither notices nor the job's next run are recorded. A cancelled job's run is recorded
    // as failed instead.
    std::optional<double> RetryAt;
    // The job is suspended with this failed run (its next run is planned and waits).
    bool Suspend = false;
    // The run was not produced: recorded as "missed" (Ok false), with the runs after it that were missed
    // as well (recorded finished at FinishedAt, the error text theirs too).
    bool Missed = false;
    std::vector<PlannedRun> AlsoMissed;
};

// What a retention sweep removed from the store.
struct RemovedCount {
    size_t Runs = 0, Jobs = 0;
};

// Where a retention sweep has come to in the order it reads expired runs: the moment the last run read
// finished (its due moment when it has none), its request number and index. Not Started: at the
// beginning.
struct SweepPosition {
    bool Started = false;
    double At = 0;
    std::string RequestNo;
    int64_t RunIndex = 0;
};

// A step of a retention sweep through the ended jobs: how many it removed, and the last request number
// it looked at (empty: none was left to look at).
struct EndedJobsStep {
    size_t Jobs = 0;
    std::string Last;
};

// The jobs a metrics scrape shows: those whose next run is due (or that wait to be planned) and those
// whose next run lies ahead.
struct ActiveJobCounts {
    size_t Due = 0, Scheduled = 0;
};

// A job as its list shows it: the job and its latest run that has ended (none before the first).
struct JobListing {
    JobRecord Job;
    std::optional<RunRecord> LastRun;
};

// A rights row of one user and program, with the database it is for ("*": every one).
struct UserRightsRow {
    std::string DbName;
    std::string Rights;
};

struct RightsRecord {
    std::string Rights; // six comma-separated fields
    std::string Text2, Text3;
    std::string BaseLimitPrefix;
    std::vector<std::string> BaseLimitItems;
};

// What the store has committed since it was opened.
struct StoreCounters {
    uint64_t Groups = 0;     // groups of writes taken up for a commit
    uint64_t Commits = 0;    // write transactions committed
    uint64_t Writes = 0;     // writes acknowledged (failed ones included)
    size_t Waiting = 0;      // writes queued for the next commit now
    uint64_t RoundTrips = 0; // exchanges with a database server (none for a database in process)
};

// What the application server keeps: condition schemes, jobs and their runs, notices, rights and
// settings. Two implementations answer alike: TStore (one SQLite file, the default) and the PostgreSQL
// store (pg/PgStore.h) that several application servers share. Every write is durable when its call
// returns; the methods may be called from any thread.
class IStore {
public:
    virtual ~IStore() = default;
    // Where the data is, for messages ("/path/server.db", "postgresql://host/db").
    virtual std::string Describe() const = 0;
    virtual int SchemaVersion() = 0;

    virtual StoreResult InsertScheme(const SchemeRow& row, bool replace, double now) = 0;
    virtual StoreResult DeleteScheme(const SchemeKey& key) = 0;
    // NotFound: no scheme under from; Exists: another scheme already has the key to.
    virtual StoreResult RenameScheme(const SchemeKey& from, const SchemeKey& to, double now) = 0;
    virtual std::vector<SchemeRow> ListSchemes(const std::string& creator, const std::string& programme) = 0;
    virtual size_t CountSchemes(const std::string& creator, const std::string& programme) {
        return ListSchemes(creator, programme).size();
    }
    virtual bool HasScheme(const SchemeKey& key) {
        for (const SchemeRow& row : ListSchemes(key.Creator, key.Programme))
            if (row.Key.Name == key.Name) return true;
        return false;
    }
    // A part of ListSchemes: the schemes after the name after (from the first when there is none), in
    // the same order, as many as come to at most maxBytes of names and texts (the first one whatever its
    // size). More says whether schemes follow the part.
    struct SchemePart {
        std::vector<SchemeRow> Rows;
        bool More = false;
    };
    virtual SchemePart ListSchemesAfter(const std::string& creator, const std::string& programme,
                                        const std::optional<std::string>& after, size_t maxBytes) {
        SchemePart part;
        size_t bytes = 0;
        for (SchemeRow& row : ListSchemes(creator, programme)) {
            if (after && row.Key.Name <= *after) continue;
            if (!TakeSchemeInto(part, std::move(row), bytes, maxBytes)) break;
        }
        return part;
    }

protected:
    // Adds row to part when it fits in maxBytes with those before (the first always does); else marks
    // that more follow and answers false.
    static bool TakeSchemeInto(SchemePart& part, SchemeRow&& row, size_t& bytes, size_t maxBytes) {
        const size_t size = row.Key.Name.size() + row.SCondition.size() + row.VCondition.size();
        if (!part.Rows.empty() && size > maxBytes - std::min(bytes, maxBytes)) {
            part.More = true;
            return false;
        }
        bytes += size;
        part.Rows.push_back(std::move(row));
        return true;
    }

public:
    // Stores a job and gives it the next request number of the day: day ("YYYYMMDD") followed by a
    // six-digit sequence.
    virtual std::string AddJob(JobRecord job, const std::string& day) = 0;
    // Changes the status of the request of that number and origin; false when there is none.
    virtual bool UpdateJobStatus(const std::string& requestNo, const std::string& origin,
                                 const std::string& status, const std::string& errorText, double at) = 0;
    virtual std::optional<JobRecord> FindJob(const std::string& requestNo) = 0;
    virtual std::vector<JobRecord> JobsWithStatus(const std::string& status) = 0;

    // ---- production ----
    // Jobs whose first run is not planned yet (queued and scheduled jobs of Request), oldest first.
    virtual std::vector<JobRecord> UnplannedJobs(size_t max) = 0;
    // Plans the first run of a job (a no-op when the job is planned, cancelled or gone); false then.
    virtual bool PlanFirstRun(const std::string& requestNo, const PlannedRun& run) = 0;
    // Claims up to max runs that are due at now, or running under a lease that ran out before now:
    // real-time runs first, then by due moment and request number. Each becomes "running", claimed by
    // worker until now + leaseDays, its attempt count raised.
    virtual std::vector<RunClaim> ClaimDueRuns(double now, const std::string& worker, double leaseDays,
                                               size_t max) = 0;
    // Extends a claim that worker still holds; false when it holds it no more.
    virtual bool RenewLease(const std::string& requestNo, int64_t runIndex, const std::string& worker,
                            double until) = 0;
    // Records a run, its notices (a repeat of the same request, run, recipient and kind is dropped) and
    // the job's next run or end, in one transaction. False, recording nothing, when the worker no longer
    // holds the claim.
    virtual bool FinishRun(const RunFinish& finish) = 0;
    // FinishRun, and in the same transaction the worker's next claim (ClaimDueRuns for one run), so that
    // a worker working through a backlog syncs once a run. next is empty when nothing was claimed.
    virtual bool FinishRunAndClaim(const RunFinish& finish, double now, double leaseDays,
                                   std::optional<RunClaim>& next) = 0;
    // Puts the runs claimed by workers whose name starts with prefix back to "due" (a restarted daemon
    // taking back its own claims); the count.
    virtual size_t ReleaseClaims(const std::string& workerPrefix) = 0;
    // Cancels a job of Request: its due runs become "cancelled" and no further run is planned (a
    // running one finishes). NotFound for no such job; Exists when it is already over or cancelled.
    virtual StoreResult CancelJob(const std::string& requestNo, double at) = 0;
    // Sets the state of a job of Request ("active", "paused" or "suspended"). NotFound for no such job;
    // Exists when it is over or cancelled. Setting the state a job already has changes nothing and is Ok.
    virtual StoreResult SetJobState(const std::string& requestNo, const std::string& state, double at) = 0;
    // The failed runs a job has had in a row: counted back from its latest recorded run (done or
    // failed) to the first that did not fail, at most max, and only runs recorded after the job's state
    // last changed (a resumed job starts counting afresh).
    virtual int FailedRunsInARow(const std::string& requestNo, int max) = 0;
    // Runs that finished before the moment before (any status but "due" and "running"), oldest first,
    // at most max. The latest recorded run of a job that is not over is not among them: it stays as the
    // job's last result. With a position, only the runs after it are read and it moves to the last one
    // read, so that a sweep in batches never reads again what it has passed (runs it could not remove
    // included).
    virtual std::vector<RunRecord> ExpiredRuns(double before, size_t max,
                                               SweepPosition* position = nullptr) = 0;
    // Removes those of runs that are still expired at before, then the rows of their jobs that ended
    // (done, failed, cancelled) before that moment and have no run left.
    virtual RemovedCount RemoveExpired(const std::vector<RunRecord>& runs, double before) = 0;
    // Looks at the next max jobs after the request number after (empty: from the first), in request
    // number order, and removes those that ended before the moment before and have no run left (a job
    // that never had one, a request a client registered). A sweep calls it until Last comes back empty.
    virtual EndedJobsStep RemoveEndedJobs(double before, const std::string& after, size_t max) = 0;
    // Ends the requests of Request1 still "registered" that were received before the moment before: a
    // client that registers one completes it with UpdateStatus1, so one left that long belongs to a
    // client that died. Each becomes "failed" at the moment at with errorText (a late UpdateStatus1
    // still records its outcome), and is removed with the other ended jobs. The count.
    virtual size_t EndAbandonedRequests(double before, double at, const std::string& errorText) = 0;
    // The jobs of Request of one user (every user's when userId is empty) in one database (every one when
    // dbName is empty), the latest received first, at most max; each with its latest run that has ended
    // (not a cancelled one).
    virtual std::vector<JobListing> ListJobs(const std::string& userId, const std::string& dbName,
                                             size_t max) = 0;
    // Adds a run on demand to a job of Request that is not over: due at dueAt ahead of queued runs,
    // numbered below every run the job has (-1, -2, ...: RunRecord::OnDemand); recording it plans no
    // further run and does not end the job. runIndex is set to its number. NotFound for no such job;
    // Exists when the job is over or cancelled, or a run on demand of it is waiting or being produced.
    virtual StoreResult AddRunOnDemand(const std::string& requestNo, double dueAt, int64_t& runIndex) = 0;
    // Jobs of Request that are not over (queued, scheduled), by next run.
    virtual std::vector<JobRecord> ActiveJobs() = 0;
    // How many of those are due at the moment now (or not planned yet) and how many wait for a later
    // one: counted by the database, no job read.
    virtual ActiveJobCounts CountActiveJobs(double now) = 0;
    // The runs of one request (all when empty), by request and index.
    virtual std::vector<RunRecord> Runs(const std::string& requestNo = {}) = 0;
    // System messages for one recipient (all when empty), and the SMS outbox, oldest first.
    virtual std::vector<StoredNotice> Messages(const std::string& recipient = {}) = 0;
    virtual std::vector<StoredNotice> SmsOutbox() = 0;
    // The system messages of one recipient that are not read yet: the latest max of them, oldest first.
    virtual std::vector<StoredNotice> UnreadMessages(const std::string& recipient, size_t max) = 0;
    // Marks the messages of those ids read at the moment at, where they belong to recipient and are not
    // read yet; the number marked. Ids of another recipient, unknown ids and read messages are left as
    // they are, so marking again marks nothing.
    virtual size_t MarkMessagesRead(const std::string& recipient, const std::vector<int64_t>& ids,
                                    double at) = 0;

    // The most specific rights row for (database, user, program); "*" in a stored column matches any.
    virtual std::optional<RightsRecord> FindRights(const std::string& dbName, const std::string& userId,
                                                   const std::string& programId) = 0;
    // The rights rows stored for exactly this user and program ("*" in those columns does not match),
    // one per database.
    virtual std::vector<UserRightsRow> ExactRights(const std::string& userId,
                                                   const std::string& programId) = 0;
    virtual void PutRights(const std::string& dbName, const std::string& userId, const std::string& programId,
                           const RightsRecord& rights) = 0;

    // A server setting by name ("SQLType"); none when the table has no row of that name.
    virtual std::optional<std::string> FindSetting(const std::string& name) = 0;
    virtual void PutSetting(const std::string& name, const std::string& value) = 0;
};

} // namespace appsrv
