// The toolbox on the sizes it meets: a job array and arrays of 1,000 to 100,000 texts through the
// code-page conversion, and the separated-text functions on texts of 1,000 to 100,000 fields. Beside
// each, in the same run, its floor: the same texts walked or taken through the bare converter, and the
// plain standard-library scan of the same text. Times are wall time.
#include "os/CodePage.h"
#include "support/LibStrs.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace rt;

namespace {

// A job: environment entries, condition texts and values (ranges among them), a period array.
Variant MakeJob() {
    Variant env = VarArrayCreate({0, 13});
    for (int i = 0; i <= 13; ++i) env[i] = VarArrayOf({"ENV" + std::to_string(i), "值" + std::to_string(i)});
    Variant texts = VarArrayCreate({0, 9});
    Variant values = VarArrayCreate({0, 9});
    for (int i = 0; i <= 9; ++i) {
        texts[i] = VarArrayOf({"收料单号" + std::to_string(i), "sp0" + std::to_string(i)});
        values[i] = VarArrayOf({"\x04", "A00" + std::to_string(i), "Z99" + std::to_string(i)});
    }
    Variant period =
        VarArrayOf({"Y", "08:05", VarArrayOf({1, VarArrayOf({"1", 5})}), VarArrayOf({"20261209", 0})});
    return VarArrayOf({env, texts, values, period, Variant()});
}

Variant MakeTexts(int count, const std::string& stem) {
    Variant texts = VarArrayCreate({0, count - 1});
    for (int i = 0; i < count; ++i) texts[i] = Variant(stem + std::to_string(i));
    return texts;
}

void BM_VarFromCodePage_Job(benchmark::State& state) {
    const Variant job = MakeJob();
    for (auto _ : state) benchmark::DoNotOptimize(kvx::VarFromCodePage(job, 936));
}
BENCHMARK(BM_VarFromCodePage_Job)->UseRealTime();

void BM_VarFromCodePage_Texts(benchmark::State& state) {
    const Variant texts = MakeTexts(static_cast<int>(state.range(0)), "生产入库单");
    for (auto _ : state) benchmark::DoNotOptimize(kvx::VarFromCodePage(texts, 936));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_VarFromCodePage_Texts)->Arg(1000)->Arg(10000)->Arg(100000)->UseRealTime();

// Floor: the elements of the same array walked and their kinds read. The texts of an array are wide
// already, so that is all VarFromCodePage has to do with them.
size_t CountTexts(const Variant& v) {
    if (!v.IsArray()) return v.IsText() ? 1 : 0;
    size_t n = 0;
    for (int i = v.LowBound(), high = v.HighBound(); i <= high; ++i) n += CountTexts(v[i]);
    return n;
}
void BM_FloorFromCodePage_WalkTexts(benchmark::State& state) {
    const Variant texts = MakeTexts(static_cast<int>(state.range(0)), "生产入库单");
    for (auto _ : state) benchmark::DoNotOptimize(CountTexts(texts));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FloorFromCodePage_WalkTexts)->Arg(1000)->Arg(10000)->Arg(100000)->UseRealTime();

void BM_FloorFromCodePage_WalkJob(benchmark::State& state) {
    const Variant job = MakeJob();
    for (auto _ : state) benchmark::DoNotOptimize(CountTexts(job));
}
BENCHMARK(BM_FloorFromCodePage_WalkJob)->UseRealTime();

void BM_VarToCodePage_Job(benchmark::State& state) {
    const Variant job = MakeJob();
    for (auto _ : state) benchmark::DoNotOptimize(kvx::VarToCodePage(job, 936));
}
BENCHMARK(BM_VarToCodePage_Job)->UseRealTime();

// A wide text to the code page and back with the bare converter; ASCII, which every code page holds,
// is only copied.
std::u16string ThroughCodePage(const std::u16string& t, int codePage) {
    if (std::all_of(t.begin(), t.end(), [](char16_t c) { return c < 0x80; })) return t;
    return Utf8ToUtf16(CodePageToUtf8(rt::WideToCodePage(t, codePage), codePage));
}

// Floor of the job: its texts, collected beforehand into a vector, each through ThroughCodePage.
void CollectTexts(const Variant& v, std::vector<std::u16string>& out) {
    if (v.IsArray()) {
        for (int i = v.LowBound(); i <= v.HighBound(); ++i) CollectTexts(v[i], out);
    } else if (v.IsText()) {
        out.push_back(v.AsWideString());
    }
}
void BM_FloorToCodePage_JobTextsInVector(benchmark::State& state) {
    std::vector<std::u16string> texts;
    CollectTexts(MakeJob(), texts);
    for (auto _ : state) {
        std::vector<std::u16string> out;
        out.reserve(texts.size());
        for (const std::u16string& t : texts) out.push_back(ThroughCodePage(t, 936));
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["texts"] = static_cast<double>(texts.size());
}
BENCHMARK(BM_FloorToCodePage_JobTextsInVector)->UseRealTime();

void BM_VarToCodePage_Texts(benchmark::State& state) {
    const Variant texts = MakeTexts(static_cast<int>(state.range(0)), "生产入库单");
    for (auto _ : state) benchmark::DoNotOptimize(kvx::VarToCodePage(texts, 950));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_VarToCodePage_Texts)->Arg(1000)->Arg(10000)->Arg(100000)->UseRealTime();

// Floor: the same wide texts in a vector, each through ThroughCodePage.
void BM_FloorToCodePage_TextsInVector(benchmark::State& state) {
    std::vector<std::u16string> texts;
    for (int i = 0; i < state.range(0); ++i) texts.push_back(Utf8ToUtf16("生产入库单" + std::to_string(i)));
    for (auto _ : state) {
        std::vector<std::u16string> out;
        out.reserve(texts.size());
        for (const std::u16string& t : texts) out.push_back(ThroughCodePage(t, 950));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FloorToCodePage_TextsInVector)->Arg(1000)->Arg(10000)->Arg(100000)->UseRealTime();

std::string MakeFields(int count, char sep) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i) text += sep;
        text += "F" + std::to_string(i);
    }
    return text;
}

void BM_FieldCount(benchmark::State& state) {
    const std::string text = MakeFields(static_cast<int>(state.range(0)), '\x03');
    for (auto _ : state) benchmark::DoNotOptimize(kvx::FieldCount(text, "\x03"));
}
BENCHMARK(BM_FieldCount)->Arg(1000)->Arg(10000)->Arg(100000)->UseRealTime();

// Floor: counting the separator bytes.
void BM_FloorCountSeparators(benchmark::State& state) {
    const std::string text = MakeFields(static_cast<int>(state.range(0)), '\x03');
    for (auto _ : state) benchmark::DoNotOptimize(std::count(text.begin(), text.end(), '\x03') + 1);
}
BENCHMARK(BM_FloorCountSeparators)->Arg(1000)->Arg(10000)->Arg(100000)->UseRealTime();

std::string MakeLines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += (i ? "\r\n" : "") + std::to_string(i);
    return text;
}

void BM_FieldCount_TwoCharSeparator(benchmark::State& state) {
    const std::string text = MakeLines(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(kvx::FieldCount(text, "\r\n"));
}
BENCHMARK(BM_FieldCount_TwoCharSeparator)->Arg(1000)->Arg(10000)->Arg(100000)->UseRealTime();

// Floor: std::string_view::find from one separator to the next.
size_t CountByFind(std::string_view text, std::string_view sep) {
    size_t n = 1;
    for (size_t at = text.find(sep); at != std::string_view::npos; at = text.find(sep, at + sep.size())) ++n;
    return n;
}
void BM_FloorFindTwoCharSeparators(benchmark::State& state) {
    const std::string text = MakeLines(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(CountByFind(text, "\r\n"));
}
BENCHMARK(BM_FloorFindTwoCharSeparators)->Arg(1000)->Arg(10000)->Arg(100000)->UseRealTime();

void BM_GetField_Last(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string text = MakeFields(n, '\x03');
    for (auto _ : state) benchmark::DoNotOptimize(kvx::GetField(text, "\x03", n));
}
BENCHMARK(BM_GetField_Last)->Arg(1000)->Arg(10000)->Arg(100000)->UseRealTime();

// Floor: the separators found one after another to the last field, which is copied.
void BM_FloorLastFieldByFind(benchmark::State& state) {
    const std::string text = MakeFields(static_cast<int>(state.range(0)), '\x03');
    for (auto _ : state) {
        size_t n = 0, at = 0;
        for (size_t next = text.find('\x03'); next != std::string::npos; next = text.find('\x03', at)) {
            at = next + 1;
            ++n;
        }
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(text.substr(at));
    }
}
BENCHMARK(BM_FloorLastFieldByFind)->Arg(1000)->Arg(10000)->Arg(100000)->UseRealTime();

void BM_ReplaceAll_Separators(benchmark::State& state) {
    const std::string text = MakeFields(static_cast<int>(state.range(0)), ';');
    for (auto _ : state) benchmark::DoNotOptimize(kvx::ReplaceAll(text, ";", "", true));
}
BENCHMARK(BM_ReplaceAll_Separators)->Arg(1000)->Arg(10000)->Arg(100000)->UseRealTime();

// Floor: the text copied without its separators.
void BM_FloorRemoveCopy(benchmark::State& state) {
    const std::string text = MakeFields(static_cast<int>(state.range(0)), ';');
    for (auto _ : state) {
        std::string out;
        out.reserve(text.size());
        std::remove_copy(text.begin(), text.end(), std::back_inserter(out), ';');
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_FloorRemoveCopy)->Arg(1000)->Arg(10000)->Arg(100000)->UseRealTime();

} // namespace
