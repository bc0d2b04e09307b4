/*
 * Opens the host's SQLite databases in two ways. For queries it opens read-only connections,
 * fenced by an authorizer, SQLite limits, a process-wide heap cap and a per-statement step budget.
 * For creating a database from schema and seed script, or storing the portal address, it opens
 * read-write connections only briefly. Query has Statement prepare exactly one read-only statement
 * and bind parameters converted from Variants, then steps it under a progress handler and copies
 * rows into Variants, counting rows and bytes against the connection's limits. ParamList and
 * RowsToVariant convert between a Variant argument or result and the vectors Query works with.
 */
#include "HostDatabase.h"

#include <sqlite3.h>

#include <climits>
#include <cstdio>
#include <filesystem>

namespace kvx::host {
namespace {

// Appends SQLite's message for the connection; a null connection is taken to mean that allocation
// failed.
[[noreturn]] void Fail(sqlite3* db, const std::string& what) {
    throw EHostError(what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

// The SQL functions a statement may call: comparisons, text, numbers, dates, aggregates. Functions
// that make values of a size the statement chooses (zeroblob, randomblob, printf/format with a width or
// precision, hex) or reach outside the data (load_extension, the sqlite_ functions) are not on it.
// Results that still grow (replace, group_concat, ||) stop at the length limit.
bool AllowedFunction(const char* name) {
    static const char* const allowed[] = {
        "abs",          "avg",       "char",      "coalesce", "count",     "date",   "datetime", "glob",
        "group_concat", "ifnull",    "iif",       "instr",    "julianday", "length", "like",     "likelihood",
        "likely",       "lower",     "ltrim",     "max",      "min",       "nullif", "round",    "rtrim",
        "strftime",     "substr",    "substring", "sum",      "time",      "total",  "trim",     "typeof",
        "unicode",      "unixepoch", "unlikely",  "upper",    "replace",   "sign",
    };
    // A null name is refused; names are compared without regard to letter case, as SQLite treats
    // function names.
    if (!name) return false;
    for (const char* a : allowed)
        if (sqlite3_stricmp(a, name) == 0) return true;
    return false;
}

// Admits reading only, and only the functions above. Consulted while a statement is prepared, so a
// refused statement never runs.
int ReadOnlyAuthorizer(void*, int action, const char*, const char* function, const char*, const char*) {
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_FUNCTION:
        return AllowedFunction(function) ? SQLITE_OK : SQLITE_DENY;
    default:
        return SQLITE_DENY;
    }
}

// The SQLite heap of the whole process (the host runs the module beside its database): a statement that
// would need more fails with "out of memory" instead of taking the machine's memory.
void LimitHeap() {
    // A negative argument only reads the current limit. A limit already set lower anywhere in the
    // process is kept, and zero means none is set.
    const sqlite3_int64 current = sqlite3_hard_heap_limit64(-1);
    if (current == 0 || current > HostDatabase::kHeapLimit)
        sqlite3_hard_heap_limit64(HostDatabase::kHeapLimit);
}

// Stops a statement after its step budget; counted in units of the progress-handler period.
struct StepBudget {
    // Handler calls left before the statement is stopped; a budget of 5,000,000 steps allows 5000
    // calls.
    long Remaining;
};

constexpr int kProgressPeriod = 1000;

// SQLite calls this about every kProgressPeriod steps, and a nonzero answer interrupts the
// statement with SQLITE_INTERRUPT. With Remaining 2, the third call is the one that stops it.
int ProgressHandler(void* data) {
    auto* budget = static_cast<StepBudget*>(data);
    return --budget->Remaining < 0 ? 1 : 0;
}

class Statement {
public:
    // Prepares only the first statement of sql; tail is left pointing just past it.
    Statement(sqlite3* db, const std::string& sql) : FDb(db) {
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &FStmt, &tail) != SQLITE_OK)
            Fail(db, "Statement refused");
        // Text that is blank or holds only comments prepares without error but leaves FStmt null.
        if (!FStmt) throw EHostError("Statement refused: the text holds no statement");
        // From here on the constructor finalizes what it prepared before it raises: a statement left
        // behind would keep the connection from closing.
        std::string refusal;
        if (tail && *tail) {
            // What follows may be blanks and comments, but no second statement.
            sqlite3_stmt* next = nullptr;
            // The rest is prepared only to see whether it holds a statement: a failure or any
            // non-null result refuses the whole text.
            if (sqlite3_prepare_v2(db, tail, -1, &next, nullptr) != SQLITE_OK || next)
                refusal = "only one statement may be given";
            // sqlite3_finalize accepts null, so this runs whether or not anything was prepared.
            sqlite3_finalize(next);
        }
        // Checked on top of the authorizer: sqlite3_stmt_readonly is false for any statement that
        // would write.
        if (refusal.empty() && !sqlite3_stmt_readonly(FStmt)) refusal = "it would change the database";
        if (!refusal.empty()) {
            sqlite3_finalize(FStmt);
            throw EHostError("Statement refused: " + refusal);
        }
    }
    ~Statement() { sqlite3_finalize(FStmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* Get() const { return FStmt; }

    // Binds exactly as many values as the statement has placeholders: extra values are ignored,
    // and too few is an error. Values go to positions from 1 in order, so params[0] fills the
    // first placeholder.
    void Bind(const std::vector<rt::Variant>& params) {
        const int wanted = sqlite3_bind_parameter_count(FStmt);
        if (static_cast<size_t>(wanted) > params.size())
            throw EHostError("Statement takes " + std::to_string(wanted) + " parameter(s), " +
                             std::to_string(params.size()) + " given");
        for (int i = 0; i < wanted; ++i) BindOne(i + 1, params[static_cast<size_t>(i)]);
    }

private:
    // Maps each Variant type to the nearest SQLite storage class: whole-number types become 64-bit
    // integers, and floating, currency and date types become doubles. Strings are bound with
    // SQLITE_TRANSIENT so that SQLite copies them, because text dies when the case ends.
    void BindOne(int index, const rt::Variant& v) {
        int rc = SQLITE_OK;
        switch (v.VarType()) {
        case rt::varEmpty:
        case rt::varNull:
            rc = sqlite3_bind_null(FStmt, index);
            break;
        case rt::varBoolean:
            rc = sqlite3_bind_int(FStmt, index, v.AsBoolean() ? 1 : 0);
            break;
        case rt::varSmallint:
        case rt::varInteger:
        case rt::varShortInt:
        case rt::varByte:
        case rt::varWord:
        case rt::varLongWord:
        case rt::varInt64:
            rc = sqlite3_bind_int64(FStmt, index, v.AsInt64());
            break;
        case rt::varSingle:
        case rt::varDouble:
        case rt::varCurrency:
        case rt::varDate:
            rc = sqlite3_bind_double(FStmt, index, v.AsDouble());
            break;
        case rt::varString:
        case rt::varOleStr: {
            const std::string text = v.AsString();
            rc =
                sqlite3_bind_text(FStmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            break;
        }
        // Any other Variant type is refused, with its type name in the message.
        default:
            throw EHostError("Parameter " + std::to_string(index) +
                             " cannot be bound: " + rt::VarTypeName(v.VarType()));
        }
        if (rc != SQLITE_OK) Fail(FDb, "Parameter " + std::to_string(index) + " cannot be bound");
    }

    sqlite3* FDb;
    sqlite3_stmt* FStmt = nullptr;
};

// Integers that fit in 32 bits come back as int Variants and larger ones as long long; for
// example, 3000000000 exceeds INT_MAX and is returned as long long. Text and blobs both become
// strings of their exact byte length, so zero bytes inside them are kept.
rt::Variant ColumnValue(sqlite3_stmt* stmt, int col) {
    switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_INTEGER: {
        const sqlite3_int64 v = sqlite3_column_int64(stmt, col);
        if (v >= INT_MIN && v <= INT_MAX) return rt::Variant(static_cast<int>(v));
        return rt::Variant(static_cast<long long>(v));
    }
    case SQLITE_FLOAT:
        return rt::Variant(sqlite3_column_double(stmt, col));
    case SQLITE_NULL:
        return rt::Null();
    default: {
        const auto* text = static_cast<const char*>(sqlite3_column_blob(stmt, col));
        const int size = sqlite3_column_bytes(stmt, col);
        // An empty value can give a null pointer, which becomes an empty string.
        return rt::Variant(std::string(text ? text : "", static_cast<size_t>(size)));
    }
    }
}

// Runs every statement of sql in turn. SQLite's error text is copied into the message and freed
// with sqlite3_free before the exception is thrown.
void ExecScript(sqlite3* db, const std::string& sql, const std::string& what) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = what + ": " + (error ? error : "unknown error");
        sqlite3_free(error);
        throw EHostError(message);
    }
}

} // namespace

// The path must name an existing regular file; this is checked first so that a missing database
// gets its own message.
std::shared_ptr<HostDatabase> HostDatabase::OpenReadOnly(const std::string& path) {
    if (!std::filesystem::is_regular_file(path)) throw EHostError("Host database not found: " + path);
    LimitHeap();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw EHostError("Cannot open host database " + path + ": " + message);
    }
    // Wrapped at once, so that every way out below, including a throw from the check query, closes
    // the connection through the destructor.
    std::shared_ptr<HostDatabase> result(new HostDatabase(db, path));
    // DEFENSIVE turns off features that can corrupt the file, triggers are off and views are on.
    // No database may be attached, and SQL text is capped at 100000 bytes.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 1, nullptr);
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, 100000);
    // No text or blob, parameter, column or intermediate value, beyond this: zeroblob(1e9), replace() or
    // || chains and group_concat fail with "string or blob too big" before they allocate.
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, kMaxValueLength);
    // A file that is not a database fails on first use: check it now with one read.
    result->Query("SELECT count(*) FROM sqlite_schema");
    // Installed last: from here on, every statement prepared on this connection is checked by
    // ReadOnlyAuthorizer.
    sqlite3_set_authorizer(db, ReadOnlyAuthorizer, nullptr);
    return result;
}

// Deletes any existing file first, so the database is always built afresh. Schema and seed run in
// one transaction, and any failure removes the half-made file, so a failed Create leaves nothing
// at path.
void HostDatabase::Create(const std::string& path, const std::string& seedSql) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw EHostError("Cannot create host database " + path + ": " + message);
    }
    try {
        ExecScript(db, "BEGIN", "Cannot start the transaction");
        ExecScript(db, SchemaSql(), "Schema failed");
        ExecScript(db, seedSql, "Seed script failed");
        ExecScript(db, "COMMIT", "Cannot commit");
    } catch (...) {
        sqlite3_close(db);
        std::filesystem::remove(path, ec);
        throw;
    }
    sqlite3_close(db);
}

// Stores the address under "Portal WS" and the flag "StartupPortal" (Y with an address, N without)
// in one transaction, so the two keys always change together. An existing row has only MA003
// replaced. Opened without the create flag, so a missing database fails.
void HostDatabase::SetPortal(const std::string& path, const std::string& url) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw EHostError("Cannot open host database " + path + ": " + message);
    }
    const auto put = [db](const char* key, const std::string& value) {
        sqlite3_stmt* stmt = nullptr;
        const char* sql = "INSERT INTO KVXINTMA (MA001, MA003) VALUES (?1, ?2) "
                          "ON CONFLICT (MA001) DO UPDATE SET MA003 = excluded.MA003";
        int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        // The key always comes from a string literal, so SQLITE_STATIC is enough for it; the value
        // is copied.
        if (rc == SQLITE_OK) rc = sqlite3_bind_text(stmt, 1, key, -1, SQLITE_STATIC);
        if (rc == SQLITE_OK)
            rc = sqlite3_bind_text(stmt, 2, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
        // A single step must finish the statement; anything else counts as a failure.
        if (rc == SQLITE_OK) rc = sqlite3_step(stmt) == SQLITE_DONE ? SQLITE_OK : SQLITE_ERROR;
        sqlite3_finalize(stmt);
        if (rc != SQLITE_OK) throw EHostError(std::string("Cannot set ") + key + ": " + sqlite3_errmsg(db));
    };
    try {
        // The same cap as the read-only connections' length limit, so that a stored address can
        // always be read back there.
        if (url.size() > static_cast<size_t>(kMaxValueLength))
            throw EHostError("The portal address is too long");
        ExecScript(db, "BEGIN", "Cannot start the transaction");
        put("Portal WS", url);
        put("StartupPortal", url.empty() ? "N" : "Y");
        ExecScript(db, "COMMIT", "Cannot commit");
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
}

// Each Query finalizes its statement before returning, so no open statement keeps this close from
// succeeding.
HostDatabase::~HostDatabase() {
    sqlite3_close(FDb);
}

// Prepares and binds, collects the column names, then steps under a progress handler whose budget
// is MaxSteps / kProgressPeriod; for example, MaxSteps 10,000,000 allows 10000 handler calls. The
// handler is removed on every way out, because budget lives in this stack frame.
QueryResult HostDatabase::Query(const std::string& sql, const std::vector<rt::Variant>& params) const {
    Statement stmt(FDb, sql);
    stmt.Bind(params);
    QueryResult result;
    const int columns = sqlite3_column_count(stmt.Get());
    for (int c = 0; c < columns; ++c) {
        const char* name = sqlite3_column_name(stmt.Get(), c);
        result.Columns.emplace_back(name ? name : "");
    }
    StepBudget budget{FLimits.MaxSteps / kProgressPeriod};
    sqlite3_progress_handler(FDb, kProgressPeriod, ProgressHandler, &budget);
    struct ResetHandler {
        sqlite3* Db;
        ~ResetHandler() { sqlite3_progress_handler(Db, 0, nullptr, nullptr); }
    } reset{FDb};
    size_t bytes = 0;
    for (;;) {
        const int rc = sqlite3_step(stmt.Get());
        if (rc == SQLITE_DONE) break;
        if (rc == SQLITE_INTERRUPT) throw EHostError("Statement stopped: it exceeded its step budget");
        if (rc != SQLITE_ROW) Fail(FDb, "Statement failed");
        // Checked before a row is added, so exactly MaxRows rows are allowed and the one after
        // fails.
        if (result.Rows.size() >= FLimits.MaxRows)
            throw EHostError("Statement stopped: more than " + std::to_string(FLimits.MaxRows) + " rows");
        // Counted before anything of the row is copied: a result past the bound is never built.
        bytes += sizeof(std::vector<rt::Variant>) + static_cast<size_t>(columns) * sizeof(rt::Variant);
        // Only text and blobs add their byte length; numbers and nulls count only their Variant
        // slot.
        for (int c = 0; c < columns; ++c) {
            const int type = sqlite3_column_type(stmt.Get(), c);
            if (type == SQLITE_TEXT || type == SQLITE_BLOB)
                bytes += static_cast<size_t>(sqlite3_column_bytes(stmt.Get(), c));
        }
        if (bytes > FLimits.MaxBytes)
            throw EHostError("Statement stopped: its result is too big (more than " +
                             std::to_string(FLimits.MaxBytes) + " bytes)");
        std::vector<rt::Variant> row;
        row.reserve(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c) row.push_back(ColumnValue(stmt.Get(), c));
        result.Rows.push_back(std::move(row));
    }
    return result;
}

// Answers the first column of the first row as text, or fallback when no row or no column came
// back.
std::string HostDatabase::QueryText(const std::string& sql, const std::vector<rt::Variant>& params,
                                    const std::string& fallback) const {
    QueryResult r = Query(sql, params);
    if (r.Rows.empty() || r.Rows.front().empty()) return fallback;
    return rt::VarToStr(r.Rows.front().front());
}

// An empty Variant gives no parameters, a scalar gives one, and a one-dimensional array gives its
// elements in bound order; for example, an array bounded 1..3 gives elements 1, 2 and 3 in that
// order.
std::vector<rt::Variant> ParamList(const rt::Variant& params) {
    std::vector<rt::Variant> list;
    if (params.IsEmpty()) return list;
    if (!params.IsArray()) {
        list.push_back(params);
        return list;
    }
    if (params.DimCount() != 1) throw EHostError("Parameters must be a one-dimensional array");
    for (int i = params.LowBound(); i <= params.HighBound(); ++i) list.push_back(params[i]);
    return list;
}

// No rows give an empty Variant, not an empty array. Otherwise the result is a zero-based array
// whose element r holds row r as an array of its columns.
rt::Variant RowsToVariant(const std::vector<std::vector<rt::Variant>>& rows) {
    if (rows.empty()) return rt::Variant();
    rt::Variant result = rt::VarArrayCreate({0, static_cast<int>(rows.size()) - 1});
    for (size_t r = 0; r < rows.size(); ++r) result[static_cast<int>(r)] = rt::VarArrayOf(rows[r]);
    return result;
}

} // namespace kvx::host
