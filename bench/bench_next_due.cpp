// Finding and claiming the next due run among 100,000 periodic jobs, as a worker of the production does
// (one run a claim, a durable write transaction of its own). Beside it, in the same run, the floor: a
// plain select of the next due run by the same index on the same file, without claiming it. Each is
// timed on the wall clock over 2,000 claims (selects), five times; the medians are the figures.
#include "Store.h"
#include "TestSupport.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

constexpr int kJobs = 100000;
constexpr double kNow = 46400.0; // every run is due: their moments spread over the 30 days before

void Exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string why = err ? err : "?";
        sqlite3_free(err);
        throw std::runtime_error(why);
    }
}

// A store file holding 100,000 periodic jobs, each with its next run due, kept for the whole program.
struct Fixture {
    appsrv_test::TempDir Dir;
    std::string Path = Dir.File("server.db");
    std::shared_ptr<appsrv::TStore> Store;

    Fixture() {
        Store = std::make_shared<appsrv::TStore>(Path);
        sqlite3* db = nullptr;
        sqlite3_open(Path.c_str(), &db);
        sqlite3_busy_timeout(db, 10000);
        Exec(db, "BEGIN");
        Exec(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                 "INSERT INTO jobs (request_no, origin, status, program_id, company_id, user_id, db_name, "
                 "server_prog_id, report_kind, env_count, cond_count, composed_at, gen_mode, run_at, notify, "
                 "periodic, cycle_kind, received_at, status_at, params, planned, next_index, next_run) "
                 "SELECT printf('20261211%06d', i), 'Request', 'scheduled', 'KTVR08', 'C1', 'U' || (i % 7), "
                 "'DS', 'KTVR08S.Class1', 'r', 17, 8, 46360.4, 2, 46370.0 + i * 30.0 / 100000, 1, 1, 0, "
                 "46360.4, 46360.4, '[]', 1, 1, 46370.0 + i * 30.0 / 100000 FROM n");
        Exec(db, "INSERT INTO runs (request_no, run_index, due_at, priority, status) "
                 "SELECT request_no, 1, next_run, 1, 'due' FROM jobs");
        Exec(db, "COMMIT");
        sqlite3_close(db);
    }
};

Fixture& Shared() {
    static Fixture f;
    return f;
}

void BM_ClaimNextDueRun(benchmark::State& state) {
    appsrv::TStore& store = *Shared().Store;
    int64_t claimed = 0;
    for (auto _ : state) {
        const auto claims = store.ClaimDueRuns(kNow, "bench/1", 1.0, 1);
        if (claims.size() != 1) {
            state.SkipWithError("no run was claimed");
            break;
        }
        ++claimed;
    }
    state.counters["claims"] = benchmark::Counter(static_cast<double>(claimed), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ClaimNextDueRun)
    ->Iterations(2000)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The floor: the next due run selected by the index of the claim, on the same file, nothing written.
void BM_FloorPlainIndexedSelect(benchmark::State& state) {
    Shared();
    sqlite3* db = nullptr;
    sqlite3_open_v2(Shared().Path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* next = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT request_no, run_index FROM runs WHERE status = 'due' AND due_at <= ?1 "
                       "ORDER BY priority, due_at, request_no, run_index LIMIT 1",
                       -1, &next, nullptr);
    int64_t found = 0;
    for (auto _ : state) {
        sqlite3_bind_double(next, 1, kNow);
        if (sqlite3_step(next) == SQLITE_ROW) ++found;
        sqlite3_reset(next);
    }
    sqlite3_finalize(next);
    sqlite3_close(db);
    if (found != static_cast<int64_t>(state.iterations())) state.SkipWithError("no run was found");
    state.counters["selects"] = benchmark::Counter(static_cast<double>(found), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FloorPlainIndexedSelect)
    ->Iterations(2000)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

} // namespace
