#pragma once
// The workers of the production benchmarks: each claims one due run, then records it with a system
// message for its user, the record claiming its next run in the same transaction, as the daemon's
// workers do; until no run is due.
#include "Store.h"

#include <sqlite3.h>

#include <stdexcept>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kvxbench {

inline void Exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string why = err ? err : "?";
        sqlite3_free(err);
        throw std::runtime_error(why);
    }
}

// A SQLite store holding 1,000 queued jobs, each with its one run due.
inline std::shared_ptr<appsrv::TStore> SqliteStoreWithDueRuns(const std::string& path) {
    auto store = std::make_shared<appsrv::TStore>(path);
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_busy_timeout(db, 10000);
    Exec(db, "BEGIN");
    Exec(db,
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
         "INSERT INTO jobs (request_no, origin, status, program_id, company_id, user_id, db_name, "
         "server_prog_id, report_kind, env_count, cond_count, composed_at, gen_mode, run_at, notify, "
         "periodic, received_at, status_at, params, planned, next_index, next_run) "
         "SELECT printf('20261211%06d', i), 'Request', 'queued', 'KTVR08', 'C1', 'U' || (i % 7), 'DS', "
         "'KTVR08S.Class1', 'R', 14, 8, 46367.4, 0, 46367.4, 1, 0, 46367.4 + i / 1e6, 46367.4, '[]', 1, 1, "
         "46367.4 FROM n");
    Exec(db, "INSERT INTO runs (request_no, run_index, due_at, priority, status) "
             "SELECT request_no, 1, received_at, 1, 'due' FROM jobs");
    Exec(db, "COMMIT");
    sqlite3_close(db);
    return store;
}

// workersPerStore workers on each store (a store stands for one server); the runs recorded in all.
inline int ProduceDueRuns(const std::vector<std::shared_ptr<appsrv::IStore>>& stores, int workersPerStore,
                          double now = 46368.0) {
    std::atomic<int> recorded{0};
    std::vector<std::thread> threads;
    for (size_t s = 0; s < stores.size(); ++s)
        for (int w = 0; w < workersPerStore; ++w)
            threads.emplace_back([&, s, w] {
                appsrv::IStore& store = *stores[s];
                const std::string id = "server" + std::to_string(s) + "/" + std::to_string(w);
                const double lease = 300.0 / 86400;
                const auto first = store.ClaimDueRuns(now, id, lease, 1);
                std::optional<appsrv::RunClaim> claim;
                if (!first.empty()) claim = first.front();
                while (claim) {
                    appsrv::RunFinish f;
                    f.RequestNo = claim->Run.RequestNo;
                    f.RunIndex = claim->Run.RunIndex;
                    f.Worker = id;
                    f.Ok = true;
                    f.ReportFile = "/srv/Report/KTVR08" + f.RequestNo + ".csv";
                    f.FinishedAt = now;
                    f.Messages.push_back(appsrv::StoredNotice{claim->Job.Summary.UserId,
                                                              "",
                                                              "报表作业已完成",
                                                              "KTVR08 请求 " + f.RequestNo,
                                                              f.RequestNo,
                                                              f.RunIndex,
                                                              now,
                                                              {}});
                    std::optional<appsrv::RunClaim> next;
                    if (store.FinishRunAndClaim(f, now, lease, next)) ++recorded;
                    claim = std::move(next);
                }
            });
    for (auto& t : threads) t.join();
    return recorded;
}

} // namespace kvxbench
