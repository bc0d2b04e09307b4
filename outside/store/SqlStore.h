#pragma once
// What the SQLite and the PostgreSQL store do alike, written once: the scheme writes, the numbering and
// status of jobs, the runs' state machine (planning, claims and their leases, finishing, cancelling) and
// the notices' writes. A store supplies a session that runs one statement at a time inside its
// transaction, and the few words its SQL says differently (SqlDialect).
//
// Statements are written with numbered placeholders (?1, ?2, ...); a session that speaks another form
// rewrites them.
#include "GroupCommit.h"
#include "StoreInterface.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace appsrv {

// A statement parameter: NULL, an integer, a real number or a text.
using SqlValue = std::variant<std::monostate, int64_t, double, std::string>;
using SqlParams = std::vector<SqlValue>;

// The answer of one query, a row at a time: Next() moves to the first row, then to each one after.
// Double gives 0 for NULL.
class ISqlRows {
public:
    virtual ~ISqlRows() = default;
    virtual bool Next() = 0;
    virtual std::string Text(int column) const = 0;
    virtual double Double(int column) const = 0;
    virtual int64_t Int(int column) const = 0;
    virtual bool IsNull(int column) const = 0;
    std::optional<int> OptInt(int column) const {
        if (IsNull(column)) return std::nullopt;
        return static_cast<int>(Int(column));
    }
};

// A row's columns read from an offset on: the reader of the shared row layout (StoreRows.h).
struct TSqlRowAt {
    const ISqlRows& R;
    int At = 0;
    std::string Text(int c) const { return R.Text(At + c); }
    double Double(int c) const { return R.Double(At + c); }
    int64_t Int(int c) const { return R.Int(At + c); }
    bool IsNull(int c) const { return R.IsNull(At + c); }
    std::optional<int> OptInt(int c) const { return R.OptInt(At + c); }
};

// The statements of one transaction (or of one read).
class ISqlSession {
public:
    virtual ~ISqlSession() = default;
    virtual std::unique_ptr<ISqlRows> Query(const std::string& sql, const SqlParams& params = {}) = 0;
    // Runs a statement that changes rows; the number changed.
    virtual int64_t Run(const std::string& sql, const SqlParams& params = {}) = 0;
    // Runs a statement whose answer the caller does not need. A session may hold it back and send it
    // with the write's next statement or at the end of the write, so that its failure arises there; the
    // write fails either way.
    virtual void Send(const std::string& sql, const SqlParams& params = {}) { Run(sql, params); }
    // Runs the write's last statement, after which it sends nothing, and answers its rows. A session may
    // send the end of the write (the commit) along with it, in the same round trip.
    virtual std::unique_ptr<ISqlRows> QueryLast(const std::string& sql, const SqlParams& params = {}) {
        return Query(sql, params);
    }
};

// Where the SQL of the two databases differs.
struct SqlDialect {
    // Ends a SELECT of rows the transaction goes on to change, so that a concurrent writer waits ("" where
    // one writer holds the whole database).
    const char* RowLock;
    // Ends the claim's SELECT: rows another transaction holds are passed over.
    const char* SkipLocked;
    // Follows a text in ORDER BY so that it sorts by its bytes.
    const char* Bytewise;
};

class TSqlStore : public IStore {
public:
    StoreResult InsertScheme(const SchemeRow& row, bool replace, double now) override;
    StoreResult DeleteScheme(const SchemeKey& key) override;
    StoreResult RenameScheme(const SchemeKey& from, const SchemeKey& to, double now) override;

    std::string AddJob(JobRecord job, const std::string& day) override;
    bool UpdateJobStatus(const std::string& requestNo, const std::string& origin, const std::string& status,
                         const std::string& errorText, double at) override;

    std::vector<JobRecord> UnplannedJobs(size_t max) override;
    bool PlanFirstRun(const std::string& requestNo, const PlannedRun& run) override;
    std::vector<RunClaim> ClaimDueRuns(double now, const std::string& worker, double leaseDays,
                                       size_t max) override;
    bool RenewLease(const std::string& requestNo, int64_t runIndex, const std::string& worker,
                    double until) override;
    bool FinishRun(const RunFinish& finish) override;
    bool FinishRunAndClaim(const RunFinish& finish, double now, double leaseDays,
                           std::optional<RunClaim>& next) override;
    size_t ReleaseClaims(const std::string& workerPrefix) override;
    StoreResult CancelJob(const std::string& requestNo, double at) override;
    StoreResult SetJobState(const std::string& requestNo, const std::string& state, double at) override;
    int FailedRunsInARow(const std::string& requestNo, int max) override;
    std::vector<RunRecord> ExpiredRuns(double before, size_t max, SweepPosition* position = nullptr) override;
    RemovedCount RemoveExpired(const std::vector<RunRecord>& runs, double before) override;
    EndedJobsStep RemoveEndedJobs(double before, const std::string& after, size_t max) override;
    size_t EndAbandonedRequests(double before, double at, const std::string& errorText) override;
    size_t MarkMessagesRead(const std::string& recipient, const std::vector<int64_t>& ids,
                            double at) override;
    StoreResult AddRunOnDemand(const std::string& requestNo, double dueAt, int64_t& runIndex) override;

    // The query ExpiredRuns reads with: ?1 the moment, ?2 the most rows, ?3 to ?5 the position to read
    // after (moment, request number, run index) (for looking at its plan).
    std::string ExpiredRunsQuery() const;

    // What the group commit has done since the store was opened.
    StoreCounters Counters() {
        StoreCounters c = FGroupCommit.Counters();
        c.RoundTrips = RoundTrips();
        return c;
    }

    std::vector<SchemeRow> ListSchemes(const std::string& creator, const std::string& programme) override;
    // Counted and looked up in the database: neither reads the schemes' texts.
    size_t CountSchemes(const std::string& creator, const std::string& programme) override;
    bool HasScheme(const SchemeKey& key) override;
    SchemePart ListSchemesAfter(const std::string& creator, const std::string& programme,
                                const std::optional<std::string>& after, size_t maxBytes) override;
    std::optional<JobRecord> FindJob(const std::string& requestNo) override;
    std::vector<JobRecord> JobsWithStatus(const std::string& status) override;
    std::vector<JobRecord> ActiveJobs() override;
    ActiveJobCounts CountActiveJobs(double now) override;
    std::vector<JobListing> ListJobs(const std::string& userId, const std::string& dbName,
                                     size_t max) override;
    std::vector<UserRightsRow> ExactRights(const std::string& userId, const std::string& programId) override;
    std::vector<RunRecord> Runs(const std::string& requestNo = {}) override;
    std::vector<StoredNotice> Messages(const std::string& recipient = {}) override;
    std::vector<StoredNotice> SmsOutbox() override;
    std::vector<StoredNotice> UnreadMessages(const std::string& recipient, size_t max) override;

protected:
    // transactions: the groups of writes committed at the same time at most (GroupCommit.h).
    explicit TSqlStore(const SqlDialect& dialect, size_t transactions = 1)
        : FDialect(dialect),
          FGroupCommit([this](const std::vector<TQueuedWrite*>& group) { return CommitGroup(group); },
                       transactions) {}

    // Runs op as one durable write, in the next group commit (GroupCommit.h); op may be run again from
    // the start (its outputs set afresh) where the database asks for it. Raises EStoreError, or what op
    // raised.
    void WriteTransaction(const std::function<void(ISqlSession&)>& op) { FGroupCommit.Write(op); }
    // Runs the writes of one group in one transaction, each inside a savepoint of its own, and commits
    // it; true when a transaction was committed. A write that fails is rolled back to its savepoint and
    // gets its error (EStoreError for a database failure), or is marked to run again where the failure
    // is one the next attempt would likely not meet; when the transaction itself is lost, every write it
    // held gets the error.
    virtual bool CommitGroup(const std::vector<TQueuedWrite*>& group) = 0;
    // Runs op's reads. Raises EStoreError.
    virtual void Read(const std::function<void(ISqlSession&)>& op) = 0;
    // Exchanges with the database server since the store was opened.
    virtual uint64_t RoundTrips() const { return 0; }

private:
    std::vector<RunClaim> ClaimIn(ISqlSession& s, double now, const std::string& worker, double leaseDays,
                                  size_t max);
    bool FinishIn(ISqlSession& s, const RunFinish& f);
    // Puts a failed attempt back to "due" until its retry moment; false when the worker no longer holds
    // the claim. Nothing is changed for a cancelled job (retried: false, the run is recorded as usual).
    bool RetryIn(ISqlSession& s, const RunFinish& f, bool& retried);
    StoreResult LiveJobIn(ISqlSession& s, const std::string& requestNo, std::string* state = nullptr);
    // The jobs a condition (with its ORDER BY) selects, and the notices a whole query selects.
    std::vector<JobRecord> Jobs(const std::string& where, const SqlParams& params = {});
    std::vector<StoredNotice> Notices(const std::string& sql, const SqlParams& params = {});

    SqlDialect FDialect;
    TGroupCommit FGroupCommit;
};

} // namespace appsrv
