/*
 * Keeps the application server's data in one SQLite database: condition schemes, a per-day request
 * counter, jobs, rights and settings. Opening a TStore creates the file's folder and turns on WAL
 * with FULL sync, refusing a database where these do not take. It then brings the schema up to
 * kSchemaVersion through kMigrations. Every change goes through Write: the caller's operation is
 * queued, and one thread commits the queued operations of many threads in a single transaction,
 * each under its own savepoint. Reads run directly under FMutex, which CommitGroup also holds.
 * Shared hands out one TStore per file within the process.
 */
#include "Store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace appsrv {
namespace {

// ---- a thin statement wrapper: bound parameters only ----

class Statement {
public:
    // Prepares sql on db and owns the statement until destruction. It cannot be copied, so the
    // statement is finalized exactly once; a prepare failure throws EStoreError with SQLite's
    // message.
    Statement(sqlite3* db, const char* sql) : FDb(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &FStmt, nullptr) != SQLITE_OK)
            throw EStoreError(std::string("Cannot prepare a statement: ") + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(FStmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int i, const std::string& s) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may be gone before Step. The
        // explicit length keeps embedded zero bytes.
        Check(sqlite3_bind_text(FStmt, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& Bind(int i, double d) {
        Check(sqlite3_bind_double(FStmt, i, d));
        return *this;
    }
    Statement& Bind(int i, int64_t n) {
        Check(sqlite3_bind_int64(FStmt, i, n));
        return *this;
    }
    // int and bool widen to the 64-bit overload: true is stored as 1 and false as 0, and ReadJob
    // reads any nonzero value as true.
    Statement& Bind(int i, int n) { return Bind(i, int64_t{n}); }
    Statement& Bind(int i, bool b) { return Bind(i, int64_t{b ? 1 : 0}); }
    // An empty optional binds SQL NULL, as the nullable job columns cycle_kind, range_kind and
    // repeat_count need; OptInt reads it back as empty.
    Statement& Bind(int i, const std::optional<int>& n) {
        if (n) return Bind(i, *n);
        Check(sqlite3_bind_null(FStmt, i));
        return *this;
    }

    // True while there is a row.
    bool Step() {
        // Any result other than a row or the end, such as SQLITE_BUSY after the busy timeout or a
        // constraint failure, throws with the connection's message.
        const int rc = sqlite3_step(FStmt);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw EStoreError(std::string("Database error: ") + sqlite3_errmsg(FDb));
    }
    // Steps to the end and drops any rows, so a statement that returns rows (RETURNING) is also
    // run to SQLITE_DONE.
    void Run() {
        while (Step()) {
        }
    }

    std::string Text(int col) const {
        // A NULL column gives an empty string. column_bytes is read after column_text, so the
        // length is that of the text form.
        const auto* p = sqlite3_column_text(FStmt, col);
        return p ? std::string(reinterpret_cast<const char*>(p),
                               static_cast<size_t>(sqlite3_column_bytes(FStmt, col)))
                 : std::string();
    }
    double Double(int col) const { return sqlite3_column_double(FStmt, col); }
    int64_t Int(int col) const { return sqlite3_column_int64(FStmt, col); }
    // NULL becomes empty; any other value is narrowed from 64 bits to int.
    std::optional<int> OptInt(int col) const {
        if (sqlite3_column_type(FStmt, col) == SQLITE_NULL) return std::nullopt;
        return static_cast<int>(sqlite3_column_int64(FStmt, col));
    }

private:
    void Check(int rc) {
        if (rc != SQLITE_OK)
            throw EStoreError(std::string("Cannot bind a parameter: ") + sqlite3_errmsg(FDb));
    }
    sqlite3* FDb;
    sqlite3_stmt* FStmt = nullptr;
};

// BEGIN IMMEDIATE ... COMMIT, rolled back when left by an exception (the migrations on opening).
class Transaction {
public:
    // BEGIN IMMEDIATE takes the write lock at once. Two processes opening the same file therefore
    // cannot both read an old schema version and apply the same migration.
    explicit Transaction(sqlite3* db) : FDb(db) { Exec("BEGIN IMMEDIATE"); }
    // Rolls back unless Commit succeeded. A failing COMMIT throws before FDone is set, so such a
    // transaction is rolled back here too.
    ~Transaction() {
        if (!FDone) sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void Commit() {
        Exec("COMMIT");
        FDone = true;
    }

private:
    void Exec(const char* sql) {
        if (sqlite3_exec(FDb, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw EStoreError(std::string("Database error: ") + sqlite3_errmsg(FDb));
    }
    sqlite3* FDb;
    bool FDone = false;
};

// The migrations, in order: migration i brings the schema from version i to version i + 1.
const char* const kMigrations[] = {
    R"sql(
    CREATE TABLE schemes (
        creator     TEXT NOT NULL,
        programme   TEXT NOT NULL,
        name        TEXT NOT NULL,
        create_date TEXT NOT NULL,
        scondition  TEXT NOT NULL,
        vcondition  TEXT NOT NULL,
        updated_at  REAL NOT NULL,
        PRIMARY KEY (creator, programme, name)
    ) WITHOUT ROWID;

    CREATE TABLE request_counters (
        day  TEXT PRIMARY KEY,
        last INTEGER NOT NULL
    ) WITHOUT ROWID;

    CREATE TABLE jobs (
        request_no     TEXT PRIMARY KEY,
        origin         TEXT NOT NULL,
        status         TEXT NOT NULL,
        program_id     TEXT NOT NULL,
        company_id     TEXT NOT NULL,
        user_id        TEXT NOT NULL,
        db_name        TEXT NOT NULL,
        server_prog_id TEXT NOT NULL,
        report_kind    TEXT NOT NULL,
        env_count      INTEGER NOT NULL,
        cond_count     INTEGER NOT NULL,
        composed_at    REAL NOT NULL,
        gen_mode       INTEGER NOT NULL,
        run_at         REAL NOT NULL,
        notify         INTEGER NOT NULL,
        periodic       INTEGER NOT NULL,
        cycle_kind     INTEGER,
        run_time       TEXT NOT NULL DEFAULT '',
        start_date     TEXT NOT NULL DEFAULT '',
        end_date       TEXT NOT NULL DEFAULT '',
        range_kind     INTEGER,
        repeat_count   INTEGER,
        computer       TEXT NOT NULL DEFAULT '',
        received_at    REAL NOT NULL,
        status_at      REAL NOT NULL,
        error_text     TEXT NOT NULL DEFAULT '',
        params         TEXT NOT NULL
    );
    CREATE INDEX jobs_by_status ON jobs (status, run_at);
    CREATE INDEX jobs_by_user ON jobs (user_id, program_id);

    CREATE TABLE rights (
        db_name           TEXT NOT NULL,
        user_id           TEXT NOT NULL,
        program_id        TEXT NOT NULL,
        rights            TEXT NOT NULL,
        text2             TEXT NOT NULL DEFAULT '',
        text3             TEXT NOT NULL DEFAULT '',
        base_limit_prefix TEXT NOT NULL DEFAULT '',
        base_limit_items  TEXT NOT NULL DEFAULT '',
        PRIMARY KEY (db_name, user_id, program_id)
    ) WITHOUT ROWID;
    )sql",
    // Version 2: the server's settings by name (the SQL type its clients read).
    R"sql(
    CREATE TABLE settings (
        name  TEXT PRIMARY KEY,
        value TEXT NOT NULL
    ) WITHOUT ROWID;
    )sql",
};
// kMigrations has two entries, so this pins kSchemaVersion at 2. Adding a migration means
// appending an entry and raising kSchemaVersion together. A database already past an entry never
// runs it again, so changing an existing entry does not reach such databases.
static_assert(std::size(kMigrations) == kSchemaVersion);

// This column order fixes ReadJob's column indexes 0 to 26 and AddJob's parameters ?1 to ?27
// (index plus one). A new column must be added in all three places in the same position.
constexpr const char* kJobColumns =
    "request_no, origin, status, program_id, company_id, user_id, db_name, server_prog_id, report_kind, "
    "env_count, cond_count, composed_at, gen_mode, run_at, notify, periodic, cycle_kind, run_time, "
    "start_date, "
    "end_date, range_kind, repeat_count, computer, received_at, status_at, error_text, params";

// Reads a row selected with kJobColumns; the integer counts and modes are narrowed to int.
JobRecord ReadJob(const Statement& s) {
    JobRecord j;
    j.RequestNo = s.Text(0);
    j.Origin = s.Text(1);
    j.Status = s.Text(2);
    JobSummary& m = j.Summary;
    m.ProgramId = s.Text(3);
    m.CompanyId = s.Text(4);
    m.UserId = s.Text(5);
    m.DbName = s.Text(6);
    m.ServerProgId = s.Text(7);
    m.ReportKind = s.Text(8);
    m.EnvCount = static_cast<int>(s.Int(9));
    m.ConditionCount = static_cast<int>(s.Int(10));
    m.ComposedAt = s.Double(11);
    m.GenMode = static_cast<int>(s.Int(12));
    m.RunAt = s.Double(13);
    m.Notify = s.Int(14) != 0;
    m.Periodic = s.Int(15) != 0;
    m.CycleKind = s.OptInt(16);
    m.RunTime = s.Text(17);
    m.StartDate = s.Text(18);
    m.EndDate = s.Text(19);
    m.RangeKind = s.OptInt(20);
    m.RepeatCount = s.OptInt(21);
    j.Computer = s.Text(22);
    j.ReceivedAt = s.Double(23);
    j.StatusAt = s.Double(24);
    j.ErrorText = s.Text(25);
    j.ParamsText = s.Text(26);
    return j;
}

bool SchemeExists(sqlite3* db, const SchemeKey& key) {
    Statement s(db, "SELECT 1 FROM schemes WHERE creator = ?1 AND programme = ?2 AND name = ?3");
    s.Bind(1, key.Creator).Bind(2, key.Programme).Bind(3, key.Name);
    // True when any row matches. It takes the write operation's db, so the check and the change
    // after it run in the same transaction.
    return s.Step();
}

// Splits at each newline: "" gives no lines, "a\nb" gives {"a", "b"} and "a\n" gives {"a", ""}.
// With PutRights' join this gives back any list except one holding a single empty item, which
// comes back empty.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> out;
    if (text.empty()) return out;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return out;
        start = end + 1;
    }
}

} // namespace

TStore::TStore(const std::string& path, const char* vfs) : FPath(path) {
    std::error_code ec;
    const auto parent = std::filesystem::path(path).parent_path();
    // A failure to create the folder is ignored here; sqlite3_open_v2 then fails and reports it.
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    // FULLMUTEX opens the connection in SQLite's serialized mode, so SQLite also serializes use of
    // the handle across threads.
    if (sqlite3_open_v2(path.c_str(), &FDb,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        vfs) != SQLITE_OK) {
        // SQLite returns a handle even when opening fails, so its message is read and the handle
        // closed; only a null handle means no memory.
        const std::string message = FDb ? sqlite3_errmsg(FDb) : "out of memory";
        sqlite3_close(FDb);
        throw EStoreError("Cannot open the database \"" + path + "\": " + message);
    }
    try {
        // Waits up to 10 seconds for another connection's lock before a statement fails with
        // SQLITE_BUSY.
        sqlite3_busy_timeout(FDb, 10000);
        Exec("PRAGMA journal_mode = WAL");
        Exec("PRAGMA synchronous = FULL");
        Exec("PRAGMA foreign_keys = ON");
        CheckDurability();
        Migrate();
    } catch (...) {
        // The destructor does not run when a constructor throws, so the handle is closed here.
        sqlite3_close(FDb);
        throw;
    }
}

TStore::~TStore() {
    sqlite3_close(FDb);
}

std::shared_ptr<TStore> TStore::Shared(const std::string& path) {
    static std::mutex mutex;
    static std::map<std::string, std::weak_ptr<TStore>> open;
    std::error_code ec;
    // Keyed by the absolute, canonical path, so two spellings of one file share one TStore; when
    // canonicalizing fails, the path as given is the key.
    std::string key = std::filesystem::weakly_canonical(std::filesystem::absolute(path), ec).string();
    if (ec) key = path;
    std::lock_guard lock(mutex);
    // An entry whose store has been released locks to null and is replaced below. The new store is
    // opened while the mutex is held, so concurrent first calls for one file open it once.
    if (auto existing = open[key].lock()) return existing;
    auto store = std::make_shared<TStore>(path);
    open[key] = store;
    return store;
}

void TStore::Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(FDb, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        // Uses SQLite's own text when exec produced one, else the connection's last message;
        // sqlite3_free accepts null.
        std::string message = error ? error : sqlite3_errmsg(FDb);
        sqlite3_free(error);
        throw EStoreError("Database error: " + message);
    }
}

void TStore::CheckDurability() {
    // SQLite keeps the previous journal mode, without an error, where WAL is impossible (an in-memory
    // database, a VFS without shared memory): read back what is in force.
    std::string mode;
    {
        Statement s(FDb, "PRAGMA journal_mode");
        if (s.Step()) mode = s.Text(0);
    }
    std::transform(mode.begin(), mode.end(), mode.begin(), [](unsigned char c) { return std::tolower(c); });
    int64_t sync = -1;
    {
        Statement s(FDb, "PRAGMA synchronous");
        if (s.Step()) sync = s.Int(0);
    }
    if (mode != "wal" || sync != 2)
        throw EStoreError("The database \"" + FPath + "\" cannot be kept durable: journal mode \"" + mode +
                          "\" and synchronous " + std::to_string(sync) +
                          ", where WAL and 2 (FULL) are required");
}

void TStore::Write(const std::function<void(sqlite3*)>& op) {
    // me lives on this thread's stack. The queue holds its address only until Done is set, and
    // this function does not return before that.
    PendingWrite me{&op, std::this_thread::get_id(), nullptr, false};
    std::unique_lock lock(FQueueMutex);
    FQueue.push_back(&me);
    FArrived.notify_one();
    // The write may be committed by another thread's group; the loop ends once some leader marks
    // it Done. A writer still queued when a commit ends loops again and may lead the next group.
    while (!me.Done) {
        if (FCommitting) {
            // Another writer is committing; it or the next one takes this write along.
            FQueueChanged.wait(lock);
            continue;
        }
        FCommitting = true;
        // The writers of the last group that are not queued again are most likely just being told of
        // their commit and about to write again: waiting a fraction of a commit for them lets one sync
        // carry every client's write instead of alternating between two halves. A lone writer never
        // waits for itself.
        size_t expected = FQueue.size();
        // Example: the last group held writers A, B and C, and only A is queued now. expected is 1
        // + 2 = 3, so the leader waits for B and C up to the delay below.
        for (const std::thread::id& writer : FLastWriters)
            if (std::none_of(FQueue.begin(), FQueue.end(),
                             [&](const PendingWrite* w) { return w->Writer == writer; }))
                ++expected;
        if (expected > FQueue.size()) {
            // The delay is a quarter of the average commit time, at most 1 ms. A lone writer finds
            // its own id in the queue and does not wait.
            const auto delay =
                std::min<std::chrono::nanoseconds>(FCommitTime / 4, std::chrono::milliseconds(1));
            // Each arriving writer notifies FArrived, so the wait ends early once the expected
            // number of writes is queued.
            FArrived.wait_for(lock, delay, [&] { return FQueue.size() >= expected; });
        }
        std::vector<PendingWrite*> group;
        // The leader takes the whole queue; writers arriving during the commit queue anew for the
        // next group.
        group.swap(FQueue);
        ++FGroups;
        FLastWriters.clear();
        for (const PendingWrite* w : group) FLastWriters.push_back(w->Writer);
        // The queue lock is released during the commit so writers can keep queueing. CommitGroup
        // takes FMutex and only afterwards FQueueMutex, so FMutex is always taken first.
        lock.unlock();
        const auto start = std::chrono::steady_clock::now();
        CommitGroup(group);
        const auto took = std::chrono::steady_clock::now() - start;
        lock.lock();
        // A moving average that gives the new commit one eighth: an average of 4 ms and a 12 ms
        // commit give (28 + 12) / 8 = 5 ms. The first commit sets it directly.
        FCommitTime = FCommitTime == std::chrono::nanoseconds(0) ? took : (FCommitTime * 7 + took) / 8;
        FWrites += group.size();
        for (PendingWrite* w : group) w->Done = true;
        FCommitting = false;
        FQueueChanged.notify_all();
    }
    // Each write's error is rethrown in its own caller's thread, whichever thread committed it.
    if (me.Error) std::rethrow_exception(me.Error);
}

void TStore::CommitGroup(const std::vector<PendingWrite*>& group) {
    // Holding FMutex keeps reads out while the group's transaction is open.
    std::lock_guard lock(FMutex);
    std::vector<PendingWrite*> inTransaction; // writes whose statements stand in the open transaction
    bool open = false;
    // The transaction is gone (SQLite ended it after an I/O error or a full disk, or the savepoint could
    // not be undone): the writes it held are lost with it and must not be acknowledged.
    const auto abandon = [&](const std::string& why) {
        // Rolls back the transaction if it is still open; when SQLite has already ended it,
        // autocommit is back on and nothing is sent.
        if (!sqlite3_get_autocommit(FDb)) sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
        const auto lost = std::make_exception_ptr(EStoreError("Database error: " + why));
        for (PendingWrite* w : inTransaction) w->Error = lost;
        inTransaction.clear();
        open = false;
    };
    for (size_t i = 0; i < group.size(); ++i) {
        PendingWrite* w = group[i];
        if (!open) {
            try {
                Exec("BEGIN IMMEDIATE");
                open = true;
            } catch (...) {
                // No write lock within the busy timeout (another process holds it): no write of the
                // group can run.
                for (size_t j = i; j < group.size(); ++j) group[j]->Error = std::current_exception();
                return;
            }
        }
        try {
            // Each operation runs inside its own savepoint, so a failing one is undone alone and
            // the group's other writes still commit.
            Exec("SAVEPOINT write");
            (*w->Op)(FDb);
            Exec("RELEASE write");
            // Only writes whose savepoint was released join inTransaction; abandon marks them
            // failed if the transaction is lost later.
            inTransaction.push_back(w);
        } catch (...) {
            w->Error = std::current_exception();
            const std::string why = sqlite3_errmsg(FDb);
            // Autocommit on again means SQLite has already rolled the whole transaction back, so
            // the savepoint is gone and the group's earlier writes with it.
            if (sqlite3_get_autocommit(FDb) ||
                sqlite3_exec(FDb, "ROLLBACK TO write; RELEASE write", nullptr, nullptr, nullptr) != SQLITE_OK)
                abandon(why);
        }
    }
    if (!open) return;
    // A failed COMMIT loses every write in the transaction, so each of them gets the error.
    if (sqlite3_exec(FDb, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        abandon(sqlite3_errmsg(FDb));
        return;
    }
    std::lock_guard counters(FQueueMutex);
    // FCommits counts only successful commits, while FGroups counts every group taken.
    ++FCommits;
}

StoreCounters TStore::Counters() {
    std::lock_guard lock(FQueueMutex);
    // A snapshot of groups, commits, writes and the writes still queued.
    return StoreCounters{FGroups, FCommits, FWrites, FQueue.size()};
}

int TStore::SchemaVersion() {
    std::lock_guard lock(FMutex);
    Statement s(FDb, "PRAGMA user_version");
    // user_version is 0 in a new database.
    return s.Step() ? static_cast<int>(s.Int(0)) : 0;
}

void TStore::Migrate() {
    for (;;) {
        // One transaction per step: a failing migration rolls back to the last completed version,
        // and the next opening resumes from there. Example: a new file at 0 runs kMigrations[0] to
        // reach 1, then kMigrations[1] to reach 2, then returns.
        Transaction tx(FDb);
        Statement s(FDb, "PRAGMA user_version");
        const int version = s.Step() ? static_cast<int>(s.Int(0)) : 0;
        // A database with a newer schema is refused rather than written with an older one.
        if (version > kSchemaVersion)
            throw EStoreError("The database \"" + FPath + "\" has schema version " + std::to_string(version) +
                              "; this server knows versions up to " + std::to_string(kSchemaVersion));
        // Returning leaves the read-only transaction to the destructor's rollback; nothing has
        // changed.
        if (version == kSchemaVersion) return; // the transaction only read
        Exec(kMigrations[version]);
        Exec(("PRAGMA user_version = " + std::to_string(version + 1)).c_str());
        tx.Commit();
    }
}

StoreResult TStore::InsertScheme(const SchemeRow& row, bool replace, double now) {
    StoreResult result = StoreResult::Ok;
    Write([&](sqlite3* db) {
        // Without replace, an existing key yields Exists and nothing is written. The check runs in
        // the same transaction as the insert, so no other write comes between them.
        if (!replace && SchemeExists(db, row.Key)) {
            result = StoreResult::Exists;
            return;
        }
        // With replace, INSERT OR REPLACE overwrites the whole row, create date included.
        Statement put(db,
                      "INSERT OR REPLACE INTO schemes (creator, programme, name, create_date, scondition, "
                      "vcondition, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        put.Bind(1, row.Key.Creator)
            .Bind(2, row.Key.Programme)
            .Bind(3, row.Key.Name)
            .Bind(4, row.CreateDate)
            .Bind(5, row.SCondition)
            .Bind(6, row.VCondition)
            .Bind(7, now)
            .Run();
    });
    // result is set inside the operation, which Write has run before it returns; when the
    // operation failed, Write threw instead.
    return result;
}

StoreResult TStore::DeleteScheme(const SchemeKey& key) {
    bool deleted = false;
    Write([&](sqlite3* db) {
        Statement del(db, "DELETE FROM schemes WHERE creator = ?1 AND programme = ?2 AND name = ?3");
        del.Bind(1, key.Creator).Bind(2, key.Programme).Bind(3, key.Name).Run();
        // sqlite3_changes gives the rows of the connection's last statement, here this DELETE,
        // since the group holds FMutex.
        deleted = sqlite3_changes(db) > 0;
    });
    return deleted ? StoreResult::Ok : StoreResult::NotFound;
}

StoreResult TStore::RenameScheme(const SchemeKey& from, const SchemeKey& to, double now) {
    StoreResult result = StoreResult::Ok;
    Write([&](sqlite3* db) {
        if (!SchemeExists(db, from)) {
            result = StoreResult::NotFound;
            return;
        }
        const bool same =
            from.Name == to.Name && from.Creator == to.Creator && from.Programme == to.Programme;
        // Renaming a scheme to its own key writes nothing, leaves updated_at as it was and reports
        // Ok.
        if (same) return;
        if (SchemeExists(db, to)) {
            result = StoreResult::Exists;
            return;
        }
        Statement up(db, "UPDATE schemes SET creator = ?4, programme = ?5, name = ?6, updated_at = ?7 "
                         "WHERE creator = ?1 AND programme = ?2 AND name = ?3");
        up.Bind(1, from.Creator)
            .Bind(2, from.Programme)
            .Bind(3, from.Name)
            .Bind(4, to.Creator)
            .Bind(5, to.Programme)
            .Bind(6, to.Name)
            .Bind(7, now)
            .Run();
    });
    return result;
}

std::vector<SchemeRow> TStore::ListSchemes(const std::string& creator, const std::string& programme) {
    std::lock_guard lock(FMutex);
    Statement s(FDb, "SELECT name, create_date, scondition, vcondition FROM schemes "
                     "WHERE creator = ?1 AND programme = ?2 ORDER BY name");
    s.Bind(1, creator).Bind(2, programme);
    std::vector<SchemeRow> rows;
    // The key is rebuilt from the arguments; the query returns only the other columns.
    while (s.Step())
        rows.push_back(SchemeRow{{s.Text(0), creator, programme}, s.Text(1), s.Text(2), s.Text(3)});
    return rows;
}

std::string TStore::AddJob(JobRecord job, const std::string& day) {
    Write([&](sqlite3* db) {
        Statement next(db, "INSERT INTO request_counters (day, last) VALUES (?1, 1) "
                           "ON CONFLICT (day) DO UPDATE SET last = last + 1 RETURNING last");
        next.Bind(1, day);
        // The upsert starts a day's counter at 1 and adds 1 after that, returning the new value on
        // the first step.
        if (!next.Step()) throw EStoreError("Cannot number the request");
        const int64_t number = next.Int(0);
        // Steps the counter statement to its end before the jobs insert.
        next.Run();
        char seq[24];
        // Zero-padded to six digits: number 7 gives the day followed by "000007". Past 999999 the
        // number has seven digits.
        std::snprintf(seq, sizeof seq, "%06lld", static_cast<long long>(number));
        // job is this function's copy, so the number reaches the caller only through the return
        // value. If the insert below fails, the savepoint is undone with the counter's increment,
        // so no number is used up.
        job.RequestNo = day + seq;

        const JobSummary& m = job.Summary;
        const std::string sql =
            std::string("INSERT INTO jobs (") + kJobColumns +
            ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, "
            "?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, ?27)";
        Statement put(db, sql.c_str());
        put.Bind(1, job.RequestNo)
            .Bind(2, job.Origin)
            .Bind(3, job.Status)
            .Bind(4, m.ProgramId)
            .Bind(5, m.CompanyId)
            .Bind(6, m.UserId)
            .Bind(7, m.DbName)
            .Bind(8, m.ServerProgId)
            .Bind(9, m.ReportKind)
            .Bind(10, m.EnvCount)
            .Bind(11, m.ConditionCount)
            .Bind(12, m.ComposedAt)
            .Bind(13, m.GenMode)
            .Bind(14, m.RunAt)
            .Bind(15, m.Notify)
            .Bind(16, m.Periodic)
            .Bind(17, m.CycleKind)
            .Bind(18, m.RunTime)
            .Bind(19, m.StartDate)
            .Bind(20, m.EndDate)
            .Bind(21, m.RangeKind)
            .Bind(22, m.RepeatCount)
            .Bind(23, job.Computer)
            .Bind(24, job.ReceivedAt)
            .Bind(25, job.StatusAt)
            .Bind(26, job.ErrorText)
            .Bind(27, job.ParamsText)
            .Run();
    });
    return job.RequestNo;
}

bool TStore::UpdateJobStatus(const std::string& requestNo, const std::string& origin,
                             const std::string& status, const std::string& errorText, double at) {
    bool updated = false;
    Write([&](sqlite3* db) {
        Statement up(db, "UPDATE jobs SET status = ?3, error_text = ?4, status_at = ?5 "
                         "WHERE request_no = ?1 AND origin = ?2");
        // Both request_no and origin must match; a number stored with another origin is left
        // unchanged and gives false.
        up.Bind(1, requestNo).Bind(2, origin).Bind(3, status).Bind(4, errorText).Bind(5, at).Run();
        updated = sqlite3_changes(db) > 0;
    });
    return updated;
}

std::optional<JobRecord> TStore::FindJob(const std::string& requestNo) {
    std::lock_guard lock(FMutex);
    const std::string sql = std::string("SELECT ") + kJobColumns + " FROM jobs WHERE request_no = ?1";
    Statement s(FDb, sql.c_str());
    s.Bind(1, requestNo);
    if (!s.Step()) return std::nullopt;
    return ReadJob(s);
}

std::vector<JobRecord> TStore::JobsWithStatus(const std::string& status) {
    std::lock_guard lock(FMutex);
    // Earliest run moment first, ties broken by request number; the jobs_by_status index covers
    // status and run_at.
    const std::string sql =
        std::string("SELECT ") + kJobColumns + " FROM jobs WHERE status = ?1 ORDER BY run_at, request_no";
    Statement s(FDb, sql.c_str());
    s.Bind(1, status);
    std::vector<JobRecord> jobs;
    while (s.Step()) jobs.push_back(ReadJob(s));
    return jobs;
}

std::optional<RightsRecord> TStore::FindRights(const std::string& dbName, const std::string& userId,
                                               const std::string& programId) {
    std::lock_guard lock(FMutex);
    // A '*' in a column matches any value. Rows are ordered by their count of wildcards, then by a
    // wildcard user, then by a wildcard program, and the first wins. Example: rows (db, *, prog)
    // and (db, user, *) both have one wildcard; user_id = '*' is 1 for the first and 0 for the
    // second, so the exact user wins.
    Statement s(FDb, "SELECT rights, text2, text3, base_limit_prefix, base_limit_items FROM rights "
                     "WHERE db_name IN (?1, '*') AND user_id IN (?2, '*') AND program_id IN (?3, '*') "
                     "ORDER BY (db_name = '*') + (user_id = '*') + (program_id = '*'), "
                     "user_id = '*', program_id = '*' LIMIT 1");
    s.Bind(1, dbName).Bind(2, userId).Bind(3, programId);
    if (!s.Step()) return std::nullopt;
    return RightsRecord{s.Text(0), s.Text(1), s.Text(2), s.Text(3), SplitLines(s.Text(4))};
}

void TStore::PutRights(const std::string& dbName, const std::string& userId, const std::string& programId,
                       const RightsRecord& r) {
    std::string items;
    // The items are joined with newlines; FindRights splits them again with SplitLines.
    for (size_t i = 0; i < r.BaseLimitItems.size(); ++i) items += (i ? "\n" : "") + r.BaseLimitItems[i];
    Write([&](sqlite3* db) {
        // One row per (db_name, user_id, program_id); putting again replaces it.
        Statement put(db,
                      "INSERT OR REPLACE INTO rights (db_name, user_id, program_id, rights, text2, text3, "
                      "base_limit_prefix, base_limit_items) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
        put.Bind(1, dbName)
            .Bind(2, userId)
            .Bind(3, programId)
            .Bind(4, r.Rights)
            .Bind(5, r.Text2)
            .Bind(6, r.Text3)
            .Bind(7, r.BaseLimitPrefix)
            .Bind(8, items)
            .Run();
    });
}

std::optional<std::string> TStore::FindSetting(const std::string& name) {
    std::lock_guard lock(FMutex);
    Statement s(FDb, "SELECT value FROM settings WHERE name = ?1");
    s.Bind(1, name);
    if (!s.Step()) return std::nullopt;
    return s.Text(0);
}

void TStore::PutSetting(const std::string& name, const std::string& value) {
    Write([&](sqlite3* db) {
        Statement put(db, "INSERT OR REPLACE INTO settings (name, value) VALUES (?1, ?2)");
        put.Bind(1, name).Bind(2, value).Run();
    });
}

std::string DefaultDatabasePath() {
    // An empty variable counts as unset, here and for XDG_DATA_HOME and HOME.
    if (const char* p = std::getenv("KVX_APPSERVER_DB"); p && *p) return p;
    std::filesystem::path dir;
    // With neither XDG_DATA_HOME nor HOME, the database goes under the temporary directory.
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x)
        dir = x;
    else if (const char* h = std::getenv("HOME"); h && *h)
        dir = std::filesystem::path(h) / ".local" / "share";
    else
        dir = std::filesystem::temp_directory_path();
    return (dir / "kvx" / "ReportCounterS.db").string();
}

} // namespace appsrv
