#pragma once
// A connection to a PostgreSQL server through libpq: parameterised statements, results read as texts,
// transactions that roll back when their body raises. Every failure raises EPgError with the server's
// message and, where the server gave one, its SQLSTATE, so that a caller can tell a lost serialisation
// (40001) or a deadlock (40P01) from a fault.
//
// A connection serves one thread at a time.
#include "core/Exceptions.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct pg_conn;
struct pg_result;

namespace appsrv::pg {

class EPgError : public rt::Exception {
public:
    EPgError(const std::string& message, std::string sqlState = {})
        : rt::Exception(message), FSqlState(std::move(sqlState)) {}
    // Five characters, or empty when the failure did not come from the server (no connection, ...).
    const std::string& SqlState() const { return FSqlState; }
    // A failure that the same transaction would likely not meet when run again.
    bool Retryable() const { return FSqlState == "40001" || FSqlState == "40P01"; }

private:
    std::string FSqlState;
};

// A statement parameter: a text, or SQL NULL.
using Param = std::optional<std::string>;

class TPgResult {
public:
    explicit TPgResult(pg_result* result) : FResult(result) {}
    int Rows() const;
    int Columns() const;
    bool IsNull(int row, int column) const;
    // The value's text; empty for NULL. Raises EPgError for a row or column out of range.
    std::string Text(int row, int column) const;
    long long Integer(int row, int column) const;
    // Rows changed by an INSERT, UPDATE or DELETE.
    long long Affected() const;

private:
    struct Free {
        void operator()(pg_result* r) const;
    };
    std::unique_ptr<pg_result, Free> FResult;
};

class TPgConnection {
public:
    // conninfo: a "postgresql://..." address or "key=value" settings. The connection's client encoding is
    // UTF-8 whatever the server's default. Raises EPgError when the server cannot be reached or refuses.
    explicit TPgConnection(const std::string& conninfo);
    ~TPgConnection();
    TPgConnection(const TPgConnection&) = delete;
    TPgConnection& operator=(const TPgConnection&) = delete;

    // Runs one statement with $1, $2, ... bound to params (texts, sent as such; the server converts).
    TPgResult Exec(const std::string& sql, const std::vector<Param>& params = {});
    // Runs statements without parameters, several separated by ";" allowed (schema scripts).
    void ExecScript(const std::string& sql);

    struct Statement {
        std::string Sql;
        std::vector<Param> Params;
    };
    // Runs the statements in order, sent together and answered together (one round trip to the server
    // instead of one each); the answer of statement answer (the last when out of range). The first
    // failure raises, and the statements after it did not run.
    TPgResult ExecBatch(const std::vector<Statement>& statements, size_t answer = SIZE_MAX);

    // Runs body inside BEGIN ... COMMIT; a raise in body (or a failed COMMIT) rolls back and raises on.
    // isolation: "READ COMMITTED", "REPEATABLE READ" or "SERIALIZABLE".
    void Transaction(const std::function<void()>& body, const char* isolation = "READ COMMITTED");

    // The server's version number (150004 for 15.4).
    int ServerVersion() const;

    // Whether a transaction is open (a failed one included).
    bool InTransaction() const;
    // False once the session is gone (the server restarted or ended it, the network broke).
    bool Usable() const;
    // Usable, and nothing has come from the server while the connection was idle (which it sends only
    // when it ends the session: a restart, an idle session ended). Does not wait.
    bool Alive();
    // Statements the server has answered without error on this connection so far.
    unsigned long long Answered() const { return FAnswered; }
    // Exchanges with the server so far: each statement, script or batch sent is one, answered or not.
    unsigned long long RoundTrips() const { return FRoundTrips; }

private:
    pg_conn* FConn = nullptr;
    unsigned long long FAnswered = 0;
    unsigned long long FRoundTrips = 0;
    bool FLost = false; // a batch left the session in a state it cannot be used in
};

} // namespace appsrv::pg
