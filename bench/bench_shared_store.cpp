// Application servers sharing one PostgreSQL database: 1,000 due runs claimed and recorded (each with a
// system message) by 1, 2 and 4 servers of two workers each, every server with a store (connection pool)
// of its own as a separate daemon has; beside it, in the same run, one server of two workers on the
// SQLite store, the embedded default. The counter "runs/s" is what the servers record together.
// The PostgreSQL cluster is a throw-away one on a unix socket (tests/common/PgCluster.h), fsync on.
#include "PgStore.h"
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

// Workers of the servers claim one run at a time and record it, each record claiming the next one, as
// the daemon's workers do; the runs recorded.
int Produce(const std::vector<std::shared_ptr<appsrv::IStore>>& servers) {
    std::atomic<int> recorded{0};
    std::vector<std::thread> threads;
    for (size_t s = 0; s < servers.size(); ++s)
        for (int w = 0; w < kWorkersPerServer; ++w)
            threads.emplace_back([&, s, w] {
                appsrv::IStore& store = *servers[s];
                const std::string id = "server" + std::to_string(s) + "/" + std::to_string(w);
                const double lease = 300.0 / 86400;
                const auto first = store.ClaimDueRuns(46368.0, id, lease, 1);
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
                                                              "",
                                                              "报表作业已完成",
                                                              "KTVR08 请求 " + f.RequestNo,
                                                              f.RequestNo,
                                                              f.RunIndex,
                                                              46368.0,
                                                              {}});
                    std::optional<appsrv::RunClaim> next;
                    if (store.FinishRunAndClaim(f, 46368.0, lease, next)) ++recorded;
                    claim = std::move(next);
                }
            });
    for (auto& t : threads) t.join();
    return recorded;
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
    for (auto _ : state) {
        state.PauseTiming();
        const std::string db = "kvx_bench_" + std::to_string(round++);
        appsrv::pg::TPgConnection admin(cluster->ConnInfo());
        admin.ExecScript("DROP DATABASE IF EXISTS " + db);
        admin.ExecScript("CREATE DATABASE " + db);
        std::vector<std::shared_ptr<appsrv::IStore>> stores;
        for (int s = 0; s < servers; ++s)
            stores.push_back(std::make_shared<appsrv::pg::TPgStore>(cluster->Url(db), kWorkersPerServer + 2));
        appsrv::pg::TPgConnection fill(cluster->ConnInfo(db));
        fill.ExecScript(std::string(kJobsSql) +
                        "SELECT '20261211' || lpad(i::text, 6, '0'), 'Request', 'queued', 'KTVR08', 'C1', "
                        "'U' || (i % 7), 'DS', 'KTVR08S.Class1', 'R', 14, 8, 46367.4, 0, 46367.4, 1, 0, "
                        "46367.4 + i / 1e6, 46367.4, '[]', 1, 1, 46367.4 FROM generate_series(1, 1000) i;" +
                        kRunsSql);
        state.ResumeTiming();
        if (Produce(stores) != kRuns) state.SkipWithError("not every run was recorded");
    }
    Report(state, servers);
}
BENCHMARK(BM_PostgreSQL)->Arg(1)->Arg(2)->Arg(4)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SQLiteOneServer(benchmark::State& state) {
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        appsrv_test::TempDir dir;
        const std::string path = dir.File("server-" + std::to_string(round++) + ".db");
        auto store = std::make_shared<appsrv::TStore>(path);
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_busy_timeout(db, 10000);
        const std::string fill =
            std::string("BEGIN; ") + kJobsSql +
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
            "SELECT printf('20261211%06d', i), 'Request', 'queued', 'KTVR08', 'C1', 'U' || (i % 7), 'DS', "
            "'KTVR08S.Class1', 'R', 14, 8, 46367.4, 0, 46367.4, 1, 0, 46367.4 + i / 1e6, 46367.4, '[]', 1, "
            "1, "
            "46367.4 FROM n; " +
            kRunsSql + "; COMMIT";
        sqlite3_exec(db, fill.c_str(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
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
