#pragma once
// A SQLite store filled fast with one insert-select: count ended one-off jobs, each with its one run done
// long ago, as a store looks after months of production.
#include <sqlite3.h>

#include <stdexcept>
#include <string>

namespace kvxtest {

inline void ExecSql(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + path);
    }
    sqlite3_busy_timeout(db, 10000);
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    const std::string why = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw std::runtime_error(why);
}

// count jobs "done" at finishedAt (days), request numbers "20260101" and 6 digits from first, each with
// run 1 done at that moment; the store's schema must exist (a TStore opened on path).
inline void AddEndedJobs(const std::string& path, int count, double finishedAt, int first = 1) {
    const std::string n = std::to_string(count), at = std::to_string(finishedAt),
                      from = std::to_string(first);
    ExecSql(path,
            "BEGIN;"
            "WITH RECURSIVE n(i) AS (SELECT " +
                from + " UNION ALL SELECT i + 1 FROM n WHERE i < " + from + " + " + n +
                " - 1) "
                "INSERT INTO jobs (request_no, origin, status, program_id, company_id, user_id, db_name, "
                "server_prog_id, report_kind, env_count, cond_count, composed_at, gen_mode, run_at, notify, "
                "periodic, received_at, status_at, params, planned, next_index, next_run) "
                "SELECT printf('20260101%06d', i), 'Request', 'done', 'KTVR08', 'C1', 'U1', 'DS', "
                "'KTVR08S.Class1', 'R', 14, 8, " +
                at + ", 0, " + at + ", 0, 0, " + at + ", " + at +
                " + i * 1e-7, '[]', 1, 2, NULL FROM n;"
                "INSERT INTO runs (request_no, run_index, due_at, priority, status, started_at, finished_at, "
                "attempts) SELECT request_no, 1, received_at, 1, 'done', status_at, status_at, 1 "
                "FROM jobs WHERE status = 'done' AND request_no >= printf('20260101%06d', " +
                from + ") AND request_no <= printf('20260101%06d', " + from + " + " + n +
                " - 1);"
                "COMMIT;");
}

} // namespace kvxtest
