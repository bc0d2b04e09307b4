// A list panel taking look-up rows one by one, kept sorted and free of duplicates (case-insensitive):
// binary insertion with a neighbour check, beside re-sorting the whole list after every row.
#include "controls/SelectPanelValues.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

using namespace kvx;

namespace {

// Look-up rows in random order, many of them repeats (some differing only in case).
std::vector<TPanelRow> LookupRows(int N) {
    std::mt19937 Rng(42);
    std::uniform_int_distribution<int> Pick(0, N - N / 10);
    std::vector<TPanelRow> Rows;
    Rows.reserve(static_cast<std::size_t>(N));
    char Buf[32];
    for (int I = 0; I < N; ++I) {
        int K = Pick(Rng);
        std::snprintf(Buf, sizeof Buf, (K % 7 == 0 && I % 2) ? "rk%07d" : "RK%07d", K);
        Rows.push_back({Buf, "Item " + std::to_string(K)});
    }
    return Rows;
}

const TListOrder Order{true, cd_CaseInsensitive};

template <bool (*Add)(TPanelList&, TPanelRow, const TListOrder&)> void BM_AddRows(benchmark::State& State) {
    const std::vector<TPanelRow> Rows = LookupRows(static_cast<int>(State.range(0)));
    std::size_t Kept = 0;
    for (auto _ : State) {
        TPanelList List;
        for (const TPanelRow& R : Rows) Add(List, R, Order);
        Kept = List.Rows.size();
        benchmark::DoNotOptimize(List.Rows.data());
    }
    State.counters["rows_kept"] = static_cast<double>(Kept);
}

} // namespace

BENCHMARK(BM_AddRows<AddPanelRow>)
    ->Name("BM_AddRows_Insertion")
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);
// The re-sorting form grows with the square of the rows (10,000 rows would take it minutes): it runs
// at 2,000 and 4,000 beside the insertion figures at the same sizes.
BENCHMARK(BM_AddRows<AddPanelRowResort>)
    ->Name("BM_AddRows_ResortEachRow")
    ->Arg(2000)
    ->Arg(4000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
