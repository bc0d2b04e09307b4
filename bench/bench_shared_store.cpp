// Application servers sharing one PostgreSQL database: 1,000 due runs claimed and recorded (each with a
// system message) by 1, 2 and 4 servers of two workers each, every server with a store (connection pool)
// of its own as a separate daemon has; beside it, in the same run, one server of two workers on the
// SQLite store, the embedded default. The counter "runs/s" is what the servers record together;
// "round trips/run" counts the PostgreSQL servers' exchanges with the database per run.
// The floor beside them: bare PostgreSQL commits of one small row each, 1,000 from 1, 2 and 4
// connections at once ("commits/s"). The PostgreSQL cluster is a throw-away one on a unix socket
// (tests/common/PgCluster.h), fsync on.
#include "PgStore.h"
#include "ProduceRuns.h"
#include "Store.h"
#include "TestSupport.h"
#include "common/PgCluster.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRuns = 1000;
constexpr int kWorkersPerServer = 2;

const char* const kJobsSql =
    "INSERT INTO jobs (request_no, origin, status, program_id, company_id, user_id, db_name, "
    "server_prog_id, report_kind, env_count, cond_count, composed_at, gen_mode, run_at, notify, periodic, "
    "received_at, status_at, params, planned, next_index, next_run) ";
const char* const kRunsSql = "INSERT INTO runs (request_no, run_index, due_at, priority, status) "
                             "SELECT request_no, 1, received_at, 1, 'due' FROM jobs";

int Produce(const std::vector<std::shared_ptr<appsrv::IStore>>& servers) {
    return kvxbench::ProduceDueRuns(servers, kWorkersPerServer);
}

void Report(benchmark::State& state, int servers) {
    state.counters["servers"] = servers;
    state.counters["runs/s"] = benchmark::Counter(
        static_cast<double>(kRuns) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_PostgreSQL(benchmark::State& state) {
    std::string why;
    kvxtest::PgCluster* cluster = kvxtest::SharedPgCluster(&why);
    if (!cluster) {
        state.SkipWithError(("PostgreSQL cannot run here: " + why).c_str());
        return;
    }
    const int servers = static_cast<int>(state.range(0));
    static int round = 0;
    uint64_t writes = 0, commits = 0, roundTrips = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string db = "kvx_bench_" + std::to_string(round++);
        appsrv::pg::TPgConnection admin(cluster->ConnInfo());
        admin.ExecScript("DROP DATABASE IF EXISTS " + db);
        admin.ExecScript("CREATE DATABASE " + db);
        std::vector<std::shared_ptr<appsrv::pg::TPgStore>> stores;
        for (int s = 0; s < servers; ++s)
            stores.push_back(std::make_shared<appsrv::pg::TPgStore>(cluster->Url(db), kWorkersPerServer + 2));
        appsrv::pg::TPgConnection fill(cluster->ConnInfo(db));
        fill.ExecScript(std::string(kJobsSql) +
                        "SELECT '20261211' || lpad(i::text, 6, '0'), 'Request', 'queued', 'KTVR08', 'C1', "
                        "'U' || (i % 7), 'DS', 'KTVR08S.Class1', 'R', 14, 8, 46367.4, 0, 46367.4, 1, 0, "
                        "46367.4 + i / 1e6, 46367.4, '[]', 1, 1, 46367.4 FROM generate_series(1, 1000) i;" +
                        kRunsSql);
        for (const auto& store : stores) roundTrips -= store->Counters().RoundTrips;
        state.ResumeTiming();
        if (Produce({stores.begin(), stores.end()}) != kRuns)
            state.SkipWithError("not every run was recorded");
        state.PauseTiming();
        for (const auto& store : stores) {
            const appsrv::StoreCounters c = store->Counters();
            writes += c.Writes;
            commits += c.Commits;
            roundTrips += c.RoundTrips;
        }
        state.ResumeTiming();
    }
    Report(state, servers);
    state.counters["writes/commit"] =
        commits ? static_cast<double>(writes) / static_cast<double>(commits) : 0;
    // The exchanges with the server per run recorded, the first claims included.
    state.counters["round trips/run"] =
        static_cast<double>(roundTrips) /
        (static_cast<double>(kRuns) * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_PostgreSQL)->Arg(1)->Arg(2)->Arg(4)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: 1,000 single-row inserts, each its own commit, shared among 1, 2 or 4 connections that
// commit at the same time, in a fresh database of the same cluster.
void BM_FloorBarePgCommits(benchmark::State& state) {
    std::string why;
    kvxtest::PgCluster* cluster = kvxtest::SharedPgCluster(&why);
    if (!cluster) {
        state.SkipWithError(("PostgreSQL cannot run here: " + why).c_str());
        return;
    }
    const int connections = static_cast<int>(state.range(0));
    static int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string db = "kvx_bench_floor_" + std::to_string(round++);
        appsrv::pg::TPgConnection admin(cluster->ConnInfo());
        admin.ExecScript("DROP DATABASE IF EXISTS " + db);
        admin.ExecScript("CREATE DATABASE " + db);
        std::vector<std::unique_ptr<appsrv::pg::TPgConnection>> conns;
        for (int c = 0; c < connections; ++c)
            conns.push_back(std::make_unique<appsrv::pg::TPgConnection>(cluster->ConnInfo(db)));
        conns[0]->ExecScript("CREATE TABLE floor (id INTEGER PRIMARY KEY, body TEXT NOT NULL)");
        std::atomic<int> next{0}, failed{0};
        state.ResumeTiming();
        std::vector<std::thread> threads;
        for (int c = 0; c < connections; ++c)
            threads.emplace_back([&, c] {
                try {
                    for (int id = next++; id < kRuns; id = next++)
                        conns[static_cast<size_t>(c)]->Exec("INSERT INTO floor (id, body) VALUES ($1, 'run')",
                                                            {std::to_string(id)});
                } catch (const std::exception&) {
                    ++failed;
                }
            });
        for (std::thread& t : threads) t.join();
        if (failed != 0) state.SkipWithError("a commit failed");
    }
    state.counters["connections"] = connections;
    state.counters["commits/s"] = benchmark::Counter(
        static_cast<double>(kRuns) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FloorBarePgCommits)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_SQLiteOneServer(benchmark::State& state) {
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        appsrv_test::TempDir dir;
        const std::string path = dir.File("server-" + std::to_string(round++) + ".db");
        auto store = kvxbench::SqliteStoreWithDueRuns(path);
        state.ResumeTiming();
        if (Produce({store}) != kRuns) state.SkipWithError("not every run was recorded");
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    Report(state, 1);
}
BENCHMARK(BM_SQLiteOneServer)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
