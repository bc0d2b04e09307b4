#include "Store.h"
#include "StoreRows.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <tuple>
#include <variant>

namespace appsrv {
namespace {

using rows::SplitLines;

// ---- a thin statement wrapper: bound parameters only ----

class Statement {
public:
    Statement(sqlite3* db, const char* sql) : FDb(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &FStmt, nullptr) != SQLITE_OK)
            throw EStoreError(std::string("Cannot prepare a statement: ") + sqlite3_errmsg(db));
    }
    // The statement kept in kept, prepared there the first time; it stays prepared for the next use and
    // is only reset here. The owner of kept finalizes it.
    Statement(sqlite3* db, sqlite3_stmt*& kept, const char* sql) : FDb(db), FKept(true) {
        if (!kept &&
            sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &kept, nullptr) != SQLITE_OK) {
            sqlite3_finalize(kept);
            kept = nullptr;
            throw EStoreError(std::string("Cannot prepare a statement: ") + sqlite3_errmsg(db));
        }
        FStmt = kept;
    }
    ~Statement() {
        if (FKept)
            Reset();
        else
            sqlite3_finalize(FStmt);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int i, const std::string& s) {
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
    Statement& Bind(int i, int n) { return Bind(i, int64_t{n}); }
    Statement& Bind(int i, bool b) { return Bind(i, int64_t{b ? 1 : 0}); }
    Statement& Bind(int i, size_t n) { return Bind(i, static_cast<int64_t>(n)); }
    Statement& Bind(int i, const std::optional<double>& d) {
        if (d) return Bind(i, *d);
        Check(sqlite3_bind_null(FStmt, i));
        return *this;
    }
    Statement& Bind(int i, const std::optional<int>& n) {
        if (n) return Bind(i, *n);
        Check(sqlite3_bind_null(FStmt, i));
        return *this;
    }

    // Ready to run again with new bindings.
    void Reset() {
        sqlite3_reset(FStmt);
        sqlite3_clear_bindings(FStmt);
    }

    // True while there is a row.
    bool Step() {
        const int rc = sqlite3_step(FStmt);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw EStoreError(std::string("Database error: ") + sqlite3_errmsg(FDb));
    }
    void Run() {
        while (Step()) {
        }
    }

    std::string Text(int col) const {
        const auto* p = sqlite3_column_text(FStmt, col);
        return p ? std::string(reinterpret_cast<const char*>(p),
                               static_cast<size_t>(sqlite3_column_bytes(FStmt, col)))
                 : std::string();
    }
    double Double(int col) const { return sqlite3_column_double(FStmt, col); }
    int64_t Int(int col) const { return sqlite3_column_int64(FStmt, col); }
    bool IsNull(int col) const { return sqlite3_column_type(FStmt, col) == SQLITE_NULL; }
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
    bool FKept = false;
};

// BEGIN IMMEDIATE ... COMMIT, rolled back when left by an exception (the migrations on opening).
class Transaction {
public:
    explicit Transaction(sqlite3* db) : FDb(db) { Exec("BEGIN IMMEDIATE"); }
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
    // Version 3: production. A job's planning state, its runs, and the notices of its runs. Jobs waiting
    // when the file is migrated get their runs planned like new ones.
    R"sql(
    ALTER TABLE jobs ADD COLUMN planned INTEGER NOT NULL DEFAULT 0;
    ALTER TABLE jobs ADD COLUMN next_index INTEGER NOT NULL DEFAULT 0;
    ALTER TABLE jobs ADD COLUMN next_run REAL;
    ALTER TABLE jobs ADD COLUMN cancelled INTEGER NOT NULL DEFAULT 0;
    CREATE INDEX jobs_unplanned ON jobs (planned, status, received_at);

    CREATE TABLE runs (
        request_no  TEXT NOT NULL REFERENCES jobs (request_no),
        run_index   INTEGER NOT NULL,
        due_at      REAL NOT NULL,
        priority    INTEGER NOT NULL DEFAULT 1,
        status      TEXT NOT NULL,
        claimed_by  TEXT NOT NULL DEFAULT '',
        lease_until REAL,
        started_at  REAL,
        finished_at REAL,
        report_file TEXT NOT NULL DEFAULT '',
        error_text  TEXT NOT NULL DEFAULT '',
        attempts    INTEGER NOT NULL DEFAULT 0,
        PRIMARY KEY (request_no, run_index)
    );
    CREATE INDEX runs_due ON runs (status, priority, due_at, request_no, run_index);

    CREATE TABLE messages (
        id         INTEGER PRIMARY KEY,
        recipient  TEXT NOT NULL,
        request_no TEXT NOT NULL,
        run_index  INTEGER NOT NULL,
        kind       TEXT NOT NULL DEFAULT 'message',
        subject    TEXT NOT NULL,
        body       TEXT NOT NULL,
        created_at REAL NOT NULL,
        read_at    REAL,
        UNIQUE (request_no, run_index, recipient, kind)
    );
    CREATE INDEX messages_by_recipient ON messages (recipient, created_at);

    CREATE TABLE sms_outbox (
        id         INTEGER PRIMARY KEY,
        recipient  TEXT NOT NULL,
        address    TEXT NOT NULL,
        request_no TEXT NOT NULL,
        run_index  INTEGER NOT NULL,
        kind       TEXT NOT NULL DEFAULT 'sms',
        body       TEXT NOT NULL,
        created_at REAL NOT NULL,
        sent_at    REAL,
        UNIQUE (request_no, run_index, recipient, kind)
    );
    )sql",
    // Version 4: whether a job's runs are produced (active, paused, suspended), and since when.
    R"sql(
    ALTER TABLE jobs ADD COLUMN state TEXT NOT NULL DEFAULT 'active';
    ALTER TABLE jobs ADD COLUMN state_at REAL;
    )sql",
    // Version 5: what each run printed, and where (or why it did not).
    R"sql(
    ALTER TABLE runs ADD COLUMN print_file TEXT NOT NULL DEFAULT '';
    ALTER TABLE runs ADD COLUMN print_queue TEXT NOT NULL DEFAULT '';
    ALTER TABLE runs ADD COLUMN print_job INTEGER NOT NULL DEFAULT 0;
    ALTER TABLE runs ADD COLUMN print_error TEXT NOT NULL DEFAULT '';
    )sql",
    // Version 6: a failed attempt of a run waits as "due" until its retry moment.
    R"sql(
    ALTER TABLE runs ADD COLUMN retry_at REAL;
    )sql",
    // Version 7: a user's own jobs, listed newest first.
    R"sql(
    CREATE INDEX jobs_of_user ON jobs (user_id, received_at);
    )sql",
    // Version 8: nothing changes in this store (the PostgreSQL store's record and claim become functions
    // of its server).
    "",
    // Version 9: nothing changes in this store either (the PostgreSQL store's functions do less work).
    "",
    // Version 10: the retention sweep reads the runs that are over by the moment they finished, oldest
    // first, from an index in its own order instead of sorting every run.
    R"sql(
    CREATE INDEX runs_finished ON runs (COALESCE(finished_at, due_at), request_no, run_index)
        WHERE status NOT IN ('due', 'running');
    )sql",
};
static_assert(std::size(kMigrations) == kSchemaVersion);

// The shared writes' and reads' statements on the connection, each prepared once by its text and kept
// in kept (the store's, used under its connection's lock).
class SqliteRows final : public ISqlRows {
public:
    explicit SqliteRows(std::unique_ptr<Statement> s) : FS(std::move(s)) {}
    bool Next() override { return FS->Step(); }
    std::string Text(int c) const override { return FS->Text(c); }
    double Double(int c) const override { return FS->Double(c); }
    int64_t Int(int c) const override { return FS->Int(c); }
    bool IsNull(int c) const override { return FS->IsNull(c); }

private:
    std::unique_ptr<Statement> FS;
};

class SqliteSession final : public ISqlSession {
public:
    SqliteSession(sqlite3* db, std::unordered_map<std::string, sqlite3_stmt*>& kept) : FDb(db), FKept(kept) {}
    std::unique_ptr<ISqlRows> Query(const std::string& sql, const SqlParams& params) override {
        return std::make_unique<SqliteRows>(Prepare(sql, params));
    }
    int64_t Run(const std::string& sql, const SqlParams& params) override {
        Prepare(sql, params)->Run();
        return sqlite3_changes(FDb);
    }

private:
    std::unique_ptr<Statement> Prepare(const std::string& sql, const SqlParams& params) {
        sqlite3_stmt*& slot = FKept[sql];
        // A kept statement still being read (the same text asked for while its rows are open) is not
        // taken from its reader: this use gets one of its own.
        auto s = slot && sqlite3_stmt_busy(slot) ? std::make_unique<Statement>(FDb, sql.c_str())
                                                 : std::make_unique<Statement>(FDb, slot, sql.c_str());
        int i = 0;
        for (const SqlValue& p : params) {
            ++i;
            if (const auto* n = std::get_if<int64_t>(&p))
                s->Bind(i, *n);
            else if (const auto* d = std::get_if<double>(&p))
                s->Bind(i, *d);
            else if (const auto* t = std::get_if<std::string>(&p))
                s->Bind(i, *t);
            else
                s->Bind(i, std::optional<double>());
        }
        return s;
    }
    sqlite3* FDb;
    std::unordered_map<std::string, sqlite3_stmt*>& FKept;
};

// The store's SQL where it differs from the shared form: one writer holds the whole file, so there
// are no rows to lock, and texts sort by their bytes already.
constexpr SqlDialect kSqliteDialect{"", "", ""};

} // namespace

TStore::TStore(const std::string& path, const char* vfs) : TSqlStore(kSqliteDialect), FPath(path) {
    std::error_code ec;
    const auto parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    if (sqlite3_open_v2(path.c_str(), &FDb,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        vfs) != SQLITE_OK) {
        const std::string message = FDb ? sqlite3_errmsg(FDb) : "out of memory";
        sqlite3_close(FDb);
        throw EStoreError("Cannot open the database \"" + path + "\": " + message);
    }
    try {
        sqlite3_busy_timeout(FDb, 10000);
        Exec("PRAGMA journal_mode = WAL");
        Exec("PRAGMA synchronous = FULL");
        Exec("PRAGMA foreign_keys = ON");
        CheckDurability();
        CheckIntact();
        Migrate();
    } catch (...) {
        sqlite3_close(FDb);
        throw;
    }
}

TStore::~TStore() {
    sqlite3_finalize(FRightsQuery);
    sqlite3_finalize(FSettingQuery);
    for (auto& kept : FStatements) sqlite3_finalize(kept.second);
    sqlite3_close(FDb);
}

std::shared_ptr<TStore> TStore::Shared(const std::string& path) {
    static std::mutex mutex;
    static std::map<std::string, std::weak_ptr<TStore>> open;
    std::error_code ec;
    std::string key = std::filesystem::weakly_canonical(std::filesystem::absolute(path), ec).string();
    if (ec) key = path;
    std::lock_guard lock(mutex);
    if (auto existing = open[key].lock()) return existing;
    auto store = std::make_shared<TStore>(path);
    open[key] = store;
    return store;
}

void TStore::Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(FDb, sql, nullptr, nullptr, &error) != SQLITE_OK) {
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

// Files up to this size are checked page by page when they are opened.
constexpr uintmax_t kFullCheckBytes = uintmax_t{256} << 20;

void TStore::CheckIntact() {
    // A file of ordinary size has every page of every table and index read and checked (SQLite's
    // quick check: the structure of the b-trees and the records, without comparing the indexes with the
    // tables), which takes a moment. A larger file has its schema and the first leaf of every table read,
    // so that the start of a daemon does not take minutes; damage elsewhere is reported by the call
    // that meets it.
    std::error_code ec;
    const auto size = std::filesystem::file_size(FPath, ec);
    std::string problem;
    try {
        if (ec || size <= kFullCheckBytes) {
            Statement s(FDb, "PRAGMA quick_check(5)");
            while (s.Step()) {
                const std::string line = s.Text(0);
                if (line == "ok") break;
                problem += (problem.empty() ? "" : "; ") + line;
            }
        } else {
            std::vector<std::string> tables;
            {
                Statement s(FDb, "SELECT name FROM sqlite_schema WHERE type = 'table' AND rootpage > 0");
                while (s.Step()) tables.push_back(s.Text(0));
            }
            for (const std::string& t : tables) {
                std::string quoted = "\"";
                for (const char c : t) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
                quoted += '"';
                Statement s(FDb, ("SELECT * FROM " + quoted + " LIMIT 1").c_str());
                s.Step();
            }
        }
    } catch (const EStoreError& e) {
        problem = e.Message();
    }
    if (!problem.empty())
        throw EStoreError("The database \"" + FPath + "\" is damaged (" + problem +
                          "); the server does not serve it. Restore it from a backup, or recover its data "
                          "into a new file and start the server on that.");
}

bool TStore::CommitGroup(const std::vector<TQueuedWrite*>& group) {
    std::lock_guard lock(FMutex);
    SqliteSession session(FDb, FStatements);
    std::vector<TQueuedWrite*> inTransaction; // writes whose statements stand in the open transaction
    bool open = false;
    // The transaction is gone (SQLite ended it after an I/O error or a full disk, or the savepoint could
    // not be undone): the writes it held are lost with it and must not be acknowledged.
    const auto abandon = [&](const std::string& why) {
        if (!sqlite3_get_autocommit(FDb)) sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
        const auto lost = std::make_exception_ptr(EStoreError("Database error: " + why));
        for (TQueuedWrite* w : inTransaction) w->Error = lost;
        inTransaction.clear();
        open = false;
    };
    for (size_t i = 0; i < group.size(); ++i) {
        TQueuedWrite* w = group[i];
        if (!open) {
            try {
                Exec("BEGIN IMMEDIATE");
                open = true;
            } catch (...) {
                // No write lock within the busy timeout (another process holds it): no write of the
                // group can run.
                for (size_t j = i; j < group.size(); ++j) group[j]->Error = std::current_exception();
                return false;
            }
        }
        try {
            Exec("SAVEPOINT write");
            (*w->Op)(session);
            Exec("RELEASE write");
            inTransaction.push_back(w);
        } catch (...) {
            w->Error = std::current_exception();
            const std::string why = sqlite3_errmsg(FDb);
            if (sqlite3_get_autocommit(FDb) ||
                sqlite3_exec(FDb, "ROLLBACK TO write; RELEASE write", nullptr, nullptr, nullptr) != SQLITE_OK)
                abandon(why);
        }
    }
    if (!open) return false;
    if (sqlite3_exec(FDb, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        abandon(sqlite3_errmsg(FDb));
        return false;
    }
    return true;
}

void TStore::Read(const std::function<void(ISqlSession&)>& op) {
    std::lock_guard lock(FMutex);
    SqliteSession session(FDb, FStatements);
    op(session);
}

int TStore::SchemaVersion() {
    std::lock_guard lock(FMutex);
    Statement s(FDb, "PRAGMA user_version");
    return s.Step() ? static_cast<int>(s.Int(0)) : 0;
}

void TStore::Migrate() {
    for (;;) {
        Transaction tx(FDb);
        const int version = [&] {
            // Done with before the schema changes: SQLite refuses to drop what an open statement may read.
            Statement s(FDb, "PRAGMA user_version");
            return s.Step() ? static_cast<int>(s.Int(0)) : 0;
        }();
        if (version > kSchemaVersion)
            throw EStoreError("The database \"" + FPath + "\" has schema version " + std::to_string(version) +
                              "; this server knows versions up to " + std::to_string(kSchemaVersion));
        if (version == kSchemaVersion) {
            Exec(rows::kDropUnusedIndexes);
            tx.Commit();
            return;
        }
        Exec(kMigrations[version]);
        Exec(("PRAGMA user_version = " + std::to_string(version + 1)).c_str());
        tx.Commit();
    }
}

size_t TStore::CountSchemes(const std::string& creator, const std::string& programme) {
    std::lock_guard lock(FMutex);
    Statement s(FDb, "SELECT count(*) FROM schemes WHERE creator = ?1 AND programme = ?2");
    s.Bind(1, creator).Bind(2, programme);
    return s.Step() ? static_cast<size_t>(s.Int(0)) : 0;
}

namespace {

// The rights rows that may apply to a database, user and program: the exact row, and those with "*" in
// any of the three. Each arm is a lookup of the primary key, so the query needs no temporary table and
// no sort (an IN list would open a temporary table, and take and return its memory, on every call);
// every row comes with its rank: the number of "*" fields, then "*" as user, then "*" as program.
const std::string kRightsQuery = [] {
    const char* const patterns[][3] = {{"?1", "?2", "?3"},   {"'*'", "?2", "?3"},  {"?1", "?2", "'*'"},
                                       {"?1", "'*'", "?3"},  {"'*'", "?2", "'*'"}, {"'*'", "'*'", "?3"},
                                       {"?1", "'*'", "'*'"}, {"'*'", "'*'", "'*'"}};
    std::string sql;
    for (const auto& p : patterns) {
        if (!sql.empty()) sql += " UNION ALL ";
        sql += "SELECT rights, text2, text3, base_limit_prefix, base_limit_items, "
               "(db_name = '*') + (user_id = '*') + (program_id = '*'), user_id = '*', program_id = '*' "
               "FROM rights WHERE db_name = ";
        sql += std::string(p[0]) + " AND user_id = " + p[1] + " AND program_id = " + p[2];
    }
    return sql;
}();

} // namespace

std::optional<RightsRecord> TStore::FindRights(const std::string& dbName, const std::string& userId,
                                               const std::string& programId) {
    std::lock_guard lock(FMutex);
    Statement s(FDb, FRightsQuery, kRightsQuery.c_str());
    s.Bind(1, dbName).Bind(2, userId).Bind(3, programId);
    // The most specific row: the fewest "*", then a named user before a named program.
    std::optional<RightsRecord> best;
    std::tuple<int64_t, int64_t, int64_t> bestRank{};
    while (s.Step()) {
        const std::tuple<int64_t, int64_t, int64_t> rank{s.Int(5), s.Int(6), s.Int(7)};
        if (best && !(rank < bestRank)) continue;
        best = RightsRecord{s.Text(0), s.Text(1), s.Text(2), s.Text(3), SplitLines(s.Text(4))};
        bestRank = rank;
    }
    return best;
}

void TStore::PutRights(const std::string& dbName, const std::string& userId, const std::string& programId,
                       const RightsRecord& r) {
    const std::string items = rows::JoinLines(r.BaseLimitItems);
    WriteTransaction([&](ISqlSession& s) {
        s.Run("INSERT OR REPLACE INTO rights (db_name, user_id, program_id, rights, text2, text3, "
              "base_limit_prefix, base_limit_items) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
              {dbName, userId, programId, r.Rights, r.Text2, r.Text3, r.BaseLimitPrefix, items});
    });
}

std::optional<std::string> TStore::FindSetting(const std::string& name) {
    std::lock_guard lock(FMutex);
    Statement s(FDb, FSettingQuery, "SELECT value FROM settings WHERE name = ?1");
    s.Bind(1, name);
    if (!s.Step()) return std::nullopt;
    return s.Text(0);
}

void TStore::PutSetting(const std::string& name, const std::string& value) {
    WriteTransaction([&](ISqlSession& s) {
        s.Run("INSERT OR REPLACE INTO settings (name, value) VALUES (?1, ?2)", {name, value});
    });
}

bool IsSharedDatabase(const std::string& database) {
    return database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0;
}

std::string DefaultDatabasePath() {
    if (const char* p = std::getenv("KVX_APPSERVER_DB"); p && *p) return p;
    std::filesystem::path dir;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x)
        dir = x;
    else if (const char* h = std::getenv("HOME"); h && *h)
        dir = std::filesystem::path(h) / ".local" / "share";
    else
        dir = std::filesystem::temp_directory_path();
    return (dir / "kvx" / "ReportCounterS.db").string();
}

} // namespace appsrv
