// The next run of 10,000 periodic jobs of mixed kinds, as the application server's scheduler computes it,
// beside the naive form: stepping run by run from the first until one lies past the moment.
#include "support/RunSchedule.h"

#include "core/DateTime.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace rt;

namespace {

// A job's schedule with its first run, which both benchmarks start from.
struct TJob {
    kvx::TRunSchedule Schedule;
    TDateTime First;
};

// 10,000 jobs started within the two years before the moment, spread over every cycle kind and range.
std::vector<TJob> MakeJobs() {
    // The fixed seed gives both benchmarks the same 10,000 jobs.
    std::mt19937 random(20261209);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    std::vector<TJob> jobs;
    jobs.reserve(10000);
    const TDateTime composed = EncodeDate(2024, 12, 1);
    for (int i = 0; i < 10000; ++i) {
        Variant cycle;
        // By i % 6, cases 0 to 3 each get one job in six, and the default gets two (i % 6 of 4 and
        // 5).
        switch (i % 6) {
        case 0:
            cycle = VarArrayOf({0, std::to_string(pick(1, 7))});
            break;
        case 1:
            cycle = VarArrayOf({1, VarArrayOf({std::to_string(pick(1, 3)), pick(0, 6)})});
            break;
        case 2:
            cycle = VarArrayOf({2, VarArrayOf({0, std::to_string(pick(1, 3)), std::to_string(pick(1, 31))})});
            break;
        case 3:
            cycle = VarArrayOf({2, VarArrayOf({1, std::to_string(pick(1, 3)), pick(0, 4), pick(0, 6)})});
            break;
        default:
            cycle = VarArrayOf({3, pick(1, 48) * 0.5});
            break;
        }
        // The range starts on a date up to 30 days after the composed date.
        const std::string start = FormatDateTime("yyyymmdd", TDateTime(composed.Val + pick(0, 30)));
        Variant range;
        // By i % 3, the range's second field is 0, or 1 followed by a number text from 1 to 2000,
        // or 2 followed by a fixed date.
        switch (i % 3) {
        case 0:
            range = VarArrayOf({start, 0});
            break;
        case 1:
            range = VarArrayOf({start, 1, std::to_string(pick(1, 2000))});
            break;
        default:
            range = VarArrayOf({start, 2, "20271231"});
            break;
        }
        const Variant period = VarArrayOf({"Y", "08:30", cycle, range});
        TJob job{kvx::ReadRunSchedule(period), {}};
        // The first run is taken from a moment up to 30 days after the composed date, plus 0.4 of
        // a day.
        job.First = *kvx::FirstRunOf(job.Schedule, TDateTime(composed.Val + pick(0, 30) + 0.4));
        jobs.push_back(std::move(job));
    }
    return jobs;
}

// Noon of the moment's day; every next run must lie strictly after it.
const TDateTime kAfter = EncodeDate(2026, 12, 9) + 0.5;

void BM_NextRunAfter_10000Jobs(benchmark::State& state) {
    const std::vector<TJob> jobs = MakeJobs();
    for (auto _ : state) {
        int64_t sum = 0;
        for (const TJob& job : jobs)
            if (const auto next = kvx::NextRunAfter(job.Schedule, job.First, kAfter)) sum += next->first;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_NextRunAfter_10000Jobs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NaiveStepping_10000Jobs(benchmark::State& state) {
    const std::vector<TJob> jobs = MakeJobs();
    for (auto _ : state) {
        int64_t sum = 0;
        for (const TJob& job : jobs) {
            // Each job walks its runs from index 0 until one lies past kAfter or RunOfIndex
            // returns none, so the cost grows with the number of runs before the moment.
            for (int64_t k = 0;; ++k) {
                const auto run = kvx::RunOfIndex(job.Schedule, job.First, k);
                if (!run) break;
                if (run->Val > kAfter.Val) {
                    sum += k;
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_NaiveStepping_10000Jobs)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
