// The retention sweep over a store of months: every run expired, each of an ended one-off job.
#include "ExpiredStore.h"
#include "Retention.h"
#include "Store.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

void BM_SweepExpired(benchmark::State& state) {
    const int runs = static_cast<int>(state.range(0));
    const std::string dir = "/tmp/bench_retention_" + std::to_string(::getpid());
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        const std::string path = dir + "/server.db";
        auto store = std::make_shared<appsrv::TStore>(path);
        // Each job ended at 46000.0 and the sweep runs at 46100.0, so the store and the file setup
        // stay untimed and only SweepExpired is measured.
        kvxtest::AddEndedJobs(path, runs, 46000.0);
        state.ResumeTiming();
        const appsrv::TRetentionSweep done = appsrv::SweepExpired(*store, dir, 46100.0);
        state.PauseTiming();
        // One run per job: a full sweep removes exactly `runs` runs and `runs` jobs, and any other
        // count marks the result as an error.
        if (done.Runs != static_cast<size_t>(runs) || done.Jobs != static_cast<size_t>(runs))
            state.SkipWithError("the sweep left runs or jobs");
        // The store is released before its directory is deleted.
        store.reset();
        std::filesystem::remove_all(dir);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * runs);
}
// A single iteration per size, because each setup writes up to 300,000 jobs.
BENCHMARK(BM_SweepExpired)->Arg(100000)->Arg(300000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
