// Claiming and recording runs: 1,000 due runs claimed one by one and recorded (run, notices, the job's
// end) by workers of the production, on a store with synchronous = FULL, as the daemon does: a worker
// claims a run, and each record claims its next one in the same transaction. Beside it
// the floor: 1,000 bare inserts into a table of the same file, one transaction (one sync) each, which is
// what 1,000 durable records cannot beat one at a time; and the same inserts in a single transaction.
#include "Store.h"
#include "TestSupport.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRuns = 1000;

void Exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string why = err ? err : "?";
        sqlite3_free(err);
        throw std::runtime_error(why);
    }
}

// A store holding kRuns queued jobs, each with its one run due.
std::shared_ptr<appsrv::TStore> StoreWithDueRuns(const std::string& path) {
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

// Workers claim one run at a time and record it with a system message for its user, until none is due.
void BM_ClaimAndRecordDueRuns(benchmark::State& state) {
    const int workers = static_cast<int>(state.range(0));
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        appsrv_test::TempDir dir;
        auto store = StoreWithDueRuns(dir.File("server-" + std::to_string(round++) + ".db"));
        std::atomic<int> recorded{0};
        state.ResumeTiming();
        std::vector<std::thread> threads;
        for (int w = 0; w < workers; ++w)
            threads.emplace_back([&, w] {
                const std::string id = "bench/" + std::to_string(w);
                const double lease = 300.0 / 86400;
                // As a worker does: claim one run, then each record claims the next one.
                const auto first = store->ClaimDueRuns(46368.0, id, lease, 1);
                std::optional<appsrv::RunClaim> claim;
                if (!first.empty()) claim = first.front();
                while (claim) {
                    appsrv::RunFinish f;
                    f.RequestNo = claim->Run.RequestNo;
                    f.RunIndex = claim->Run.RunIndex;
                    f.Worker = id;
                    f.Ok = true;
                    f.ReportFile = "/srv/Report/KTVR08" + f.RequestNo + ".csv";
                    f.FinishedAt = 46368.0;
                    f.Messages.push_back(appsrv::StoredNotice{claim->Job.Summary.UserId,
                                                              claim->Job.Summary.UserId,
                                                              "报表作业已完成",
                                                              "KTVR08 请求 " + f.RequestNo,
                                                              f.RequestNo,
                                                              f.RunIndex,
                                                              46368.0,
                                                              {}});
                    std::optional<appsrv::RunClaim> next;
                    if (store->FinishRunAndClaim(f, 46368.0, lease, next)) ++recorded;
                    claim = std::move(next);
                }
            });
        for (auto& t : threads) t.join();
        state.PauseTiming();
        if (recorded != kRuns) state.SkipWithError("not every run was recorded");
        store.reset();
        state.ResumeTiming();
    }
    state.counters["runs"] = kRuns;
}
BENCHMARK(BM_ClaimAndRecordDueRuns)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The floor: 1,000 bare inserts into a table of a store file, each its own durable transaction
// (Arg 0), or all in one (Arg 1).
void BM_FloorBareInserts(benchmark::State& state) {
    const bool oneTransaction = state.range(0) != 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        appsrv_test::TempDir dir;
        const std::string path = dir.File("floor-" + std::to_string(round++) + ".db");
        appsrv::TStore(path).SchemaVersion(); // the same file settings: WAL, synchronous = FULL
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        Exec(db, "PRAGMA journal_mode = WAL");
        Exec(db, "PRAGMA synchronous = FULL");
        Exec(db, "CREATE TABLE t (k TEXT PRIMARY KEY, v TEXT)");
        sqlite3_stmt* put = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?1, 'done')", -1, &put, nullptr);
        state.ResumeTiming();
        if (oneTransaction) Exec(db, "BEGIN");
        for (int i = 0; i < kRuns; ++i) {
            const std::string key = "20261211" + std::to_string(1000000 + i);
            sqlite3_bind_text(put, 1, key.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(put);
            sqlite3_reset(put);
        }
        if (oneTransaction) Exec(db, "COMMIT");
        state.PauseTiming();
        sqlite3_finalize(put);
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.counters["rows"] = kRuns;
}
BENCHMARK(BM_FloorBareInserts)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
