#pragma once
// The application server's storage: condition schemes, jobs and request registrations, user rights, the
// runs of the jobs and the notices of their runs, in one SQLite file (WAL journal, full synchronisation:
// a change is on disk before its call returns, so it survives the death of the process and a power
// loss). The schema carries a version (PRAGMA user_version) and is migrated forward on opening; a file
// of a newer version is refused untouched.
// Several processes may share the file.
//
// Writes are committed in groups (GroupCommit.h): writers that arrive while a commit is under way queue
// up, and the next commit carries all of them, each inside a savepoint of its own. A write that fails is
// rolled back to its savepoint and its error goes to its caller alone; every caller returns only once the
// commit holding its write is durable.
#include "SqlStore.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace appsrv {

class TStore final : public TSqlStore {
public:
    // Opens (creating it and its folder when missing) and migrates the file. vfs names the SQLite VFS
    // to open it with (null: the default). Raises EStoreError when the file cannot be kept in WAL mode
    // with full synchronisation.
    explicit TStore(const std::string& path, const char* vfs = nullptr);
    ~TStore();
    TStore(const TStore&) = delete;
    TStore& operator=(const TStore&) = delete;

    // One store per file in this process, shared by every module object that uses the file.
    static std::shared_ptr<TStore> Shared(const std::string& path);

    const std::string& Path() const { return FPath; }
    std::string Describe() const override { return FPath; }
    int SchemaVersion() override;

    size_t CountSchemes(const std::string& creator, const std::string& programme) override;

    std::optional<RightsRecord> FindRights(const std::string& dbName, const std::string& userId,
                                           const std::string& programId) override;
    void PutRights(const std::string& dbName, const std::string& userId, const std::string& programId,
                   const RightsRecord& rights) override;

    std::optional<std::string> FindSetting(const std::string& name) override;
    void PutSetting(const std::string& name, const std::string& value) override;

private:
    bool CommitGroup(const std::vector<TQueuedWrite*>& group) override;
    void Read(const std::function<void(ISqlSession&)>& op) override;
    void Migrate();
    void CheckDurability();
    void CheckIntact();
    void Exec(const char* sql);

    std::string FPath;
    sqlite3* FDb = nullptr;
    std::mutex FMutex; // the connection and the statements kept with it
    // The statements of the reads made on every form opened, prepared once and kept.
    sqlite3_stmt* FRightsQuery = nullptr;
    sqlite3_stmt* FSettingQuery = nullptr;
    // The statements of the shared writes and reads, prepared once by their text.
    std::unordered_map<std::string, sqlite3_stmt*> FStatements;
};

// Whether a database option names a PostgreSQL database ("postgresql://..." or "postgres://...")
// rather than a SQLite file.
bool IsSharedDatabase(const std::string& database);

// The database file: KVX_APPSERVER_DB, else ReportCounterS.db in the user's data folder
// ($XDG_DATA_HOME/kvx, default ~/.local/share/kvx).
std::string DefaultDatabasePath();

} // namespace appsrv
