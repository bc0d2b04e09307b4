#include "PgConnection.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <poll.h>

namespace appsrv::pg {

namespace {

std::string Trimmed(const char* text) {
    std::string s = text ? text : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// Raises the failure of a finished statement (its result freed here).
[[noreturn]] void RaiseResult(pg_result* result, pg_conn* conn) {
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    std::string message = result ? Trimmed(PQresultErrorMessage(result)) : "";
    if (message.empty()) message = Trimmed(PQerrorMessage(conn));
    const std::string sqlState = state ? state : "";
    PQclear(result);
    throw EPgError("PostgreSQL: " + message, sqlState);
}

} // namespace

void TPgResult::Free::operator()(pg_result* r) const {
    PQclear(r);
}

int TPgResult::Rows() const {
    return PQntuples(FResult.get());
}
int TPgResult::Columns() const {
    return PQnfields(FResult.get());
}

bool TPgResult::IsNull(int row, int column) const {
    if (row < 0 || row >= Rows() || column < 0 || column >= Columns())
        throw EPgError("PostgreSQL: no value at row " + std::to_string(row) + ", column " +
                       std::to_string(column));
    return PQgetisnull(FResult.get(), row, column) != 0;
}

std::string TPgResult::Text(int row, int column) const {
    if (IsNull(row, column)) return {};
    return std::string(PQgetvalue(FResult.get(), row, column),
                       static_cast<size_t>(PQgetlength(FResult.get(), row, column)));
}

long long TPgResult::Integer(int row, int column) const {
    const std::string text = Text(row, column);
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end) throw EPgError("PostgreSQL: '" + text + "' is no integer");
    return value;
}

long long TPgResult::Affected() const {
    const char* n = PQcmdTuples(FResult.get());
    return n && *n ? std::atoll(n) : 0;
}

TPgConnection::TPgConnection(const std::string& conninfo) {
    // Connecting gives up after 10 s unless the settings name a deadline of their own (the settings
    // override the keys before them); the client encoding is UTF-8 whatever they say.
    const char* keys[] = {"connect_timeout", "dbname", "client_encoding", nullptr};
    const char* values[] = {"10", conninfo.c_str(), "UTF8", nullptr};
    FConn = PQconnectdbParams(keys, values, 1);
    if (!FConn) throw EPgError("PostgreSQL: out of memory while connecting");
    if (PQstatus(FConn) != CONNECTION_OK) {
        const std::string message = Trimmed(PQerrorMessage(FConn));
        PQfinish(FConn);
        FConn = nullptr;
        throw EPgError("PostgreSQL: cannot connect: " + message);
    }
    // The server's notices ("table ... does not exist, skipping") are no failures; they are not printed.
    PQsetNoticeProcessor(
        FConn, [](void*, const char*) {}, nullptr);
}

TPgConnection::~TPgConnection() {
    PQfinish(FConn);
}

TPgResult TPgConnection::Exec(const std::string& sql, const std::vector<Param>& params) {
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const Param& p : params) values.push_back(p ? p->c_str() : nullptr);
    ++FRoundTrips;
    pg_result* result = PQexecParams(FConn, sql.c_str(), static_cast<int>(values.size()), nullptr,
                                     values.data(), nullptr, nullptr, 0);
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) RaiseResult(result, FConn);
    ++FAnswered;
    return TPgResult(result);
}

TPgResult TPgConnection::ExecBatch(const std::vector<Statement>& statements, size_t answer) {
    if (statements.empty()) throw EPgError("PostgreSQL: no statement to run");
    if (statements.size() == 1) return Exec(statements.front().Sql, statements.front().Params);
    if (answer >= statements.size()) answer = statements.size() - 1;
    const auto lost = [&](const std::string& what) {
        // Whatever the server did, this session's state is unknown now: it is not used again.
        FLost = true;
        throw EPgError("PostgreSQL: " + what + ": " + Trimmed(PQerrorMessage(FConn)));
    };
    ++FRoundTrips;
    if (PQenterPipelineMode(FConn) != 1) lost("cannot send statements together");
    for (const Statement& st : statements) {
        std::vector<const char*> values;
        values.reserve(st.Params.size());
        for (const Param& p : st.Params) values.push_back(p ? p->c_str() : nullptr);
        if (PQsendQueryParams(FConn, st.Sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                              nullptr, nullptr, 0) != 1)
            lost("cannot send a statement");
    }
    if (PQpipelineSync(FConn) != 1) lost("cannot send statements");
    // Every statement answers with its result (or "skipped" after a failure) and a null; the batch
    // ends with the synchronisation point.
    pg_result* chosen = nullptr;
    pg_result* failure = nullptr;
    for (size_t i = 0; i < statements.size(); ++i) {
        pg_result* r = PQgetResult(FConn);
        if (!r) {
            PQclear(chosen);
            PQclear(failure);
            lost("the server's answer ended early");
        }
        while (pg_result* extra = PQgetResult(FConn)) PQclear(extra); // the null after each answer
        const ExecStatusType status = PQresultStatus(r);
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
            ++FAnswered;
            if (i == answer)
                chosen = r;
            else
                PQclear(r);
        } else if (!failure && status != PGRES_PIPELINE_ABORTED) {
            failure = r;
        } else {
            PQclear(r);
        }
    }
    pg_result* sync = PQgetResult(FConn);
    const bool synced = sync && PQresultStatus(sync) == PGRES_PIPELINE_SYNC;
    PQclear(sync);
    if (!synced || PQexitPipelineMode(FConn) != 1) {
        PQclear(chosen);
        PQclear(failure);
        lost("the server's answer did not end as it should");
    }
    if (failure) {
        PQclear(chosen);
        RaiseResult(failure, FConn);
    }
    return TPgResult(chosen);
}

void TPgConnection::ExecScript(const std::string& sql) {
    ++FRoundTrips;
    pg_result* result = PQexec(FConn, sql.c_str());
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) RaiseResult(result, FConn);
    ++FAnswered;
    PQclear(result);
}

void TPgConnection::Transaction(const std::function<void()>& body, const char* isolation) {
    ExecScript(std::string("BEGIN ISOLATION LEVEL ") + isolation);
    try {
        body();
        ExecScript("COMMIT");
    } catch (...) {
        // A broken connection cannot roll back; the server does it when the session ends.
        if (PQstatus(FConn) == CONNECTION_OK) {
            pg_result* r = PQexec(FConn, "ROLLBACK");
            PQclear(r);
        }
        throw;
    }
}

bool TPgConnection::InTransaction() const {
    const PGTransactionStatusType status = PQtransactionStatus(FConn);
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

bool TPgConnection::Usable() const {
    return FConn && !FLost && PQstatus(FConn) == CONNECTION_OK;
}

bool TPgConnection::Alive() {
    if (!Usable() || PQisBusy(FConn)) return false;
    // An idle session hears nothing from the server unless the server ends it (its closing notice, then
    // the end of the stream): anything waiting to be read means the connection is not to be used.
    pollfd p{PQsocket(FConn), POLLIN, 0};
    const int ready = ::poll(&p, 1, 0);
    return ready == 0;
}
int TPgConnection::ServerVersion() const {
    return PQserverVersion(FConn);
}

} // namespace appsrv::pg
