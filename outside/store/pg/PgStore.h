#pragma once
// The application server's storage on PostgreSQL, for several application servers sharing one
// database: the same records and answers as the SQLite store (Store.h), with the same schema version.
// Reads borrow a connection from a small pool, so the sessions of one daemon read side by side. Writes
// are committed in groups, as the SQLite store's (GroupCommit.h): the writes that queue up while a
// commit is under way share the next transaction, each inside a savepoint of its own, so that one sync
// of the server's log carries them all; every write is durable before its call returns.
//
// The schema is created (when asked to) and migrated on opening, under an advisory lock, so that daemons
// starting at the same moment migrate it once; a database of a newer version is refused untouched.
#include "PgConnection.h"
#include "Store.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace appsrv::pg {

// Connection settings with the value of a password (in an address or as "password=...") left out.
std::string WithoutPassword(const std::string& conninfo);

class TPgStore final : public TSqlStore {
public:
    // conninfo: "postgresql://..." or libpq settings. poolSize: connections held at most; half of them
    // (at least one) may carry groups of writes at the same time, each group one transaction. create: make
    // the schema in a database that has none yet. Raises EStoreError when the server cannot be reached,
    // the database holds no store and create is false, the schema is newer than this program's, or a
    // migration fails.
    explicit TPgStore(const std::string& conninfo, size_t poolSize = 8, bool create = true);
    ~TPgStore();
    TPgStore(const TPgStore&) = delete;
    TPgStore& operator=(const TPgStore&) = delete;

    // The connection settings without a password, for messages.
    std::string Describe() const override;
    int SchemaVersion() override;

    StoreResult RenameScheme(const SchemeKey& from, const SchemeKey& to, double now) override;

    // A worker's claims and records are each one call of the server's functions of the same rules (the
    // schema's version 8), instead of a statement for each step.
    std::vector<RunClaim> ClaimDueRuns(double now, const std::string& worker, double leaseDays,
                                       size_t max) override;
    bool FinishRun(const RunFinish& finish) override;
    bool FinishRunAndClaim(const RunFinish& finish, double now, double leaseDays,
                           std::optional<RunClaim>& next) override;

    // The writes of schemes, jobs, runs and notices are the shared ones (SqlStore.h). Claims take the
    // rows they return with FOR UPDATE SKIP LOCKED, so daemons claiming at the same moment pass over each
    // other's runs instead of waiting or taking them twice; a claim whose lease ran out is taken over by
    // the next claimant.

    std::optional<RightsRecord> FindRights(const std::string& dbName, const std::string& userId,
                                           const std::string& programId) override;
    void PutRights(const std::string& dbName, const std::string& userId, const std::string& programId,
                   const RightsRecord& rights) override;

    std::optional<std::string> FindSetting(const std::string& name) override;
    void PutSetting(const std::string& name, const std::string& value) override;

private:
    class Lease;
    bool CommitGroup(const std::vector<TQueuedWrite*>& group) override;
    // One attempt at committing the group on a pooled connection; false, touching no write, when the
    // connection was found dead before any write reached the server and mayMoveOn allows another.
    bool CommitGroupOn(Lease& lease, const std::vector<TQueuedWrite*>& group, bool mayMoveOn,
                       bool& committed);
    void Read(const std::function<void(ISqlSession&)>& op) override;
    uint64_t RoundTrips() const override { return FRoundTrips; }
    // Runs body with a pooled connection; a connection that broke is dropped rather than pooled again.
    template <class F> auto With(F&& body);
    void Migrate(TPgConnection& c, bool create);

    std::string FConnInfo;
    std::string FDescription;
    size_t FPoolSize;
    std::mutex FMutex;
    std::condition_variable FReturned;
    std::vector<std::unique_ptr<TPgConnection>> FIdle;
    size_t FOpen = 0;                     // connections in existence (idle and lent)
    std::atomic<uint64_t> FRoundTrips{0}; // those of connections given back or dropped
};

} // namespace appsrv::pg
