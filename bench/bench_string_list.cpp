// A sorted string list of 1,000 to 100,000 Chinese texts on a GBK system, sorted and searched, beside
// the naive form (the texts compared with AnsiCompareText, which converts both at every comparison)
// and the floor (the same texts sorted or searched by their bytes, with no conversion). Times are wall
// time.
#include "classes/Classes.h"
#include "core/SysUtils.h"
#include "os/SysInfo.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// n texts that all differ, in no order: a word of an option form and a number.
std::vector<std::string> Texts(int n) {
    static const char* const words[] = {"生产入库单", "条件方案", "制表日期", "工程品号", "正式品号",
                                        "全部",       "确定",     "取消",     "甲",       "乙"};
    std::vector<std::string> texts;
    texts.reserve(n);
    for (int i = 0; i < n; ++i) texts.push_back(std::string(words[i % 10]) + "第" + std::to_string(i) + "项");
    std::shuffle(texts.begin(), texts.end(), std::mt19937(42));
    return texts;
}

void OnAGbkSystem() {
    static const bool set = [] {
        rt::SetACP(936);
        return true;
    }();
    (void)set;
}

bool TextLess(const std::string& a, const std::string& b) {
    return rt::AnsiCompareText(a, b) < 0;
}

// The list made sorted: each text's key is taken once.
void BM_StringListSort(benchmark::State& state) {
    OnAGbkSystem();
    const std::vector<std::string> texts = Texts(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        rt::TStringList list;
        for (const std::string& t : texts) list.Add(t);
        state.ResumeTiming();
        list.SetSorted(true);
        benchmark::DoNotOptimize(list.Count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StringListSort)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Naive: the same order by comparing the texts, each comparison converting both.
void BM_NaiveSortComparingTexts(benchmark::State& state) {
    OnAGbkSystem();
    const std::vector<std::string> texts = Texts(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> sorted = texts;
        state.ResumeTiming();
        std::stable_sort(sorted.begin(), sorted.end(), TextLess);
        benchmark::DoNotOptimize(sorted.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NaiveSortComparingTexts)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Floor: the texts sorted by their bytes.
void BM_FloorSortBytes(benchmark::State& state) {
    const std::vector<std::string> texts = Texts(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> sorted = texts;
        state.ResumeTiming();
        std::stable_sort(sorted.begin(), sorted.end());
        benchmark::DoNotOptimize(sorted.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FloorSortBytes)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Every text of the sorted list looked up once with Find: the text looked for is converted once, the
// list's texts not again.
void BM_StringListFindEach(benchmark::State& state) {
    OnAGbkSystem();
    const std::vector<std::string> texts = Texts(static_cast<int>(state.range(0)));
    rt::TStringList list;
    for (const std::string& t : texts) list.Add(t);
    list.SetSorted(true);
    for (auto _ : state) {
        int found = 0;
        for (const std::string& t : texts) {
            int index = -1;
            found += list.Find(t, index);
        }
        if (found != list.Count()) state.SkipWithError("a text was not found");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StringListFindEach)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Naive: a binary search comparing the texts, each comparison converting both.
void BM_NaiveFindEachComparingTexts(benchmark::State& state) {
    OnAGbkSystem();
    std::vector<std::string> sorted = Texts(static_cast<int>(state.range(0)));
    const std::vector<std::string> texts = sorted;
    std::stable_sort(sorted.begin(), sorted.end(), TextLess);
    for (auto _ : state) {
        size_t found = 0;
        for (const std::string& t : texts)
            found += std::lower_bound(sorted.begin(), sorted.end(), t, TextLess) != sorted.end();
        if (found != sorted.size()) state.SkipWithError("a text was not found");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NaiveFindEachComparingTexts)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Floor: a binary search by bytes.
void BM_FloorFindEachBytes(benchmark::State& state) {
    std::vector<std::string> sorted = Texts(static_cast<int>(state.range(0)));
    const std::vector<std::string> texts = sorted;
    std::sort(sorted.begin(), sorted.end());
    for (auto _ : state) {
        size_t found = 0;
        for (const std::string& t : texts) found += std::binary_search(sorted.begin(), sorted.end(), t);
        if (found != sorted.size()) state.SkipWithError("a text was not found");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FloorFindEachBytes)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
