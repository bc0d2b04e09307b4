// Claiming and recording runs: 1,000 due runs claimed one by one and recorded (run, notices, the job's
// end) by workers of the production, on a store with synchronous = FULL, as the daemon does: a worker
// claims a run, and each record claims its next one in the same transaction. Beside it
// the floor: 1,000 bare inserts into a table of the same file, one transaction (one sync) each, which is
// what 1,000 durable records cannot beat one at a time; and the same inserts in a single transaction.
#include "ProduceRuns.h"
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

// Workers claim one run at a time and record it with a system message for its user, until none is due.
void BM_ClaimAndRecordDueRuns(benchmark::State& state) {
    const int workers = static_cast<int>(state.range(0));
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        appsrv_test::TempDir dir;
        auto store = kvxbench::SqliteStoreWithDueRuns(dir.File("server-" + std::to_string(round++) + ".db"));
        state.ResumeTiming();
        const int recorded = kvxbench::ProduceDueRuns({store}, workers);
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
        kvxbench::Exec(db, "PRAGMA journal_mode = WAL");
        kvxbench::Exec(db, "PRAGMA synchronous = FULL");
        kvxbench::Exec(db, "CREATE TABLE t (k TEXT PRIMARY KEY, v TEXT)");
        sqlite3_stmt* put = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?1, 'done')", -1, &put, nullptr);
        state.ResumeTiming();
        if (oneTransaction) kvxbench::Exec(db, "BEGIN");
        for (int i = 0; i < kRuns; ++i) {
            const std::string key = "20261211" + std::to_string(1000000 + i);
            sqlite3_bind_text(put, 1, key.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(put);
            sqlite3_reset(put);
        }
        if (oneTransaction) kvxbench::Exec(db, "COMMIT");
        state.PauseTiming();
        sqlite3_finalize(put);
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.counters["rows"] = kRuns;
}
BENCHMARK(BM_FloorBareInserts)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
