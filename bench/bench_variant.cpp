// Building and walking Variant arrays of the sizes a job and a large look-up answer have, beside the
// floor: the same texts in standard containers, each read as a wide text as Walk reads them. Times are
// wall time.
#include "core/Variant.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace rt;

namespace {

// A job: five elements, about thirty texts in nested arrays.
Variant MakeJob() {
    Variant env = VarArrayCreate({0, 11});
    for (int i = 0; i <= 11; ++i) env[i] = VarArrayOf({"ENV" + std::to_string(i), "值" + std::to_string(i)});
    Variant texts = VarArrayOf({"收料单号", "收料日期", "单据日期", "厂别", "审核状态", "排列方式"});
    Variant values = VarArrayOf({"A001", "20240101", "20241231", "01", "1", "0"});
    Variant period = VarArrayOf({1, 2, "20240101", "0800", 0});
    return VarArrayOf({env, texts, values, period, Variant()});
}

size_t Walk(const Variant& v) {
    if (!v.IsArray()) return v.IsText() ? v.AsWideString().size() : 1;
    size_t n = 0;
    if (v.DimCount() == 1) {
        for (int i = v.LowBound(); i <= v.HighBound(); ++i) n += Walk(v[i]);
    } else {
        for (int i = v.LowBound(1); i <= v.HighBound(1); ++i)
            for (int j = v.LowBound(2); j <= v.HighBound(2); ++j) n += Walk(v(i, j));
    }
    return n;
}

void BM_JobArrayBuildAndWalk(benchmark::State& state) {
    for (auto _ : state) {
        Variant job = MakeJob();
        benchmark::DoNotOptimize(Walk(job));
    }
}
BENCHMARK(BM_JobArrayBuildAndWalk)->UseRealTime();

// The floor of the job: its texts and numbers in nested vectors, built and walked the same way.
struct PlainValue {
    std::string Text;
    bool IsText = false;
    std::vector<PlainValue> Items;
};
PlainValue Plain(std::string text) {
    return {std::move(text), true, {}};
}
PlainValue PlainArray(std::vector<PlainValue> items) {
    return {{}, false, std::move(items)};
}
size_t Walk(const PlainValue& v) {
    if (!v.Items.empty()) {
        size_t n = 0;
        for (const PlainValue& item : v.Items) n += Walk(item);
        return n;
    }
    return v.IsText ? Utf8ToUtf16(v.Text).size() : 1;
}

void BM_FloorJobInVectors(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<PlainValue> env;
        for (int i = 0; i <= 11; ++i)
            env.push_back(PlainArray({Plain("ENV" + std::to_string(i)), Plain("值" + std::to_string(i))}));
        std::vector<PlainValue> texts, values;
        for (const char* t : {"收料单号", "收料日期", "单据日期", "厂别", "审核状态", "排列方式"})
            texts.push_back(Plain(t));
        for (const char* v : {"A001", "20240101", "20241231", "01", "1", "0"}) values.push_back(Plain(v));
        PlainValue period = PlainArray({{}, {}, Plain("20240101"), Plain("0800"), {}});
        PlainValue job = PlainArray({PlainArray(std::move(env)),
                                     PlainArray(std::move(texts)),
                                     PlainArray(std::move(values)),
                                     period,
                                     {}});
        benchmark::DoNotOptimize(Walk(job));
    }
}
BENCHMARK(BM_FloorJobInVectors)->UseRealTime();

void BM_TwoDimensionalTexts(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Variant grid = VarArrayCreate({0, rows - 1, 0, 1});
        for (int i = 0; i < rows; ++i) {
            grid(i, 0) = "KEY" + std::to_string(i);
            grid(i, 1) = "数值" + std::to_string(i);
        }
        benchmark::DoNotOptimize(Walk(grid));
    }
    state.SetItemsProcessed(state.iterations() * rows * 2);
}
BENCHMARK(BM_TwoDimensionalTexts)->Arg(1000)->Arg(10000)->Arg(100000)->UseRealTime();

// The floor of the grid: the same texts in one vector, built and each read as a wide text.
void BM_FloorTextsInVector(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<std::string> grid(static_cast<size_t>(rows) * 2);
        for (int i = 0; i < rows; ++i) {
            grid[static_cast<size_t>(i) * 2] = "KEY" + std::to_string(i);
            grid[static_cast<size_t>(i) * 2 + 1] = "数值" + std::to_string(i);
        }
        size_t n = 0;
        for (const std::string& text : grid) n += Utf8ToUtf16(text).size();
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * rows * 2);
}
BENCHMARK(BM_FloorTextsInVector)->Arg(1000)->Arg(10000)->Arg(100000)->UseRealTime();

} // namespace
