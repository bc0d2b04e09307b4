// A stored periodic job read for its runs: the stored text decoded and read by the job reader (what a
// worker did for every run before it kept the job it had read), beside its floor in the same run: the
// text decoded alone, which no reader of the stored job can avoid; and the kept job's period handed to a
// run (a copy of its schedule).
#include "core/TDateTime.h"
#include "data/WireCodec.h"
#include "support/Job.h"

#include <benchmark/benchmark.h>

namespace {

using rt::Variant;

// A report form's periodic job as it is stored: fifteen entries, eight conditions, a monthly cycle and
// two dynamic date fields.
std::string StoredJob() {
    kvx::TJob j;
    j.ProgramId = "KTVR08";
    j.EnvCount = kvx::jobenv::kReportCount;
    j.ConditionCount = 8;
    j.CompanyId = "C0000001";
    j.UserId = "796";
    j.DbName = "ERPDB01";
    j.ComposedAt = 46367.4375;
    j.ServerProgId = "KTVR08S.Class1";
    j.ReportKind = "r";
    j.GenMode = 2;
    j.RunAt = 46388.3368055556;
    j.Recipients = "<Users><R1 ID=\"DS\" Msg=\"YNN\"/></Users>";
    j.OutputFlags = 3;
    j.CodePage = "936";
    j.Texts = rt::VarArrayCreate({1, 8});
    j.Values = rt::VarArrayCreate({1, 8});
    for (int i = 1; i <= 8; ++i) {
        j.Texts[i] = kvx::ConditionText("条件 " + std::to_string(i), "sp0" + std::to_string(i));
        j.Values[i] = rt::VarArrayOf({Variant("\x04"), Variant("20261201"), Variant("20261231")});
    }
    j.Periodic = true;
    j.Period = rt::VarArrayOf(
        {Variant("Y"), Variant("08:05"),
         rt::VarArrayOf({Variant(2), rt::VarArrayOf({Variant(1), Variant("1"), Variant(1), Variant(1)})}),
         rt::VarArrayOf({Variant("20261214"), Variant(1), Variant("12")})});
    j.Dynamic = rt::VarArrayOf({Variant(2),
                                Variant("Y\x03sp02\x03Y\x03"
                                        "0\x03"
                                        "1\x03"
                                        "0\x03"
                                        "0\x03"
                                        "2"),
                                Variant("Y\x03sp03\x03Y\x03"
                                        "0\x03"
                                        "1\x03"
                                        "0\x03"
                                        "0\x03"
                                        "3")});
    return rt::wire::EncodeVariant(kvx::WriteJob(j));
}

void BM_ReadStoredJobEachRun(benchmark::State& state) {
    const std::string text = StoredJob();
    for (auto _ : state) benchmark::DoNotOptimize(kvx::ReadJob(rt::wire::DecodeVariant(text)));
}
BENCHMARK(BM_ReadStoredJobEachRun)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Floor_DecodeStoredJob(benchmark::State& state) {
    const std::string text = StoredJob();
    for (auto _ : state) benchmark::DoNotOptimize(rt::wire::DecodeVariant(text));
}
BENCHMARK(BM_Floor_DecodeStoredJob)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_KeptJobScheduleForARun(benchmark::State& state) {
    const kvx::TJob kept = kvx::ReadJob(rt::wire::DecodeVariant(StoredJob()));
    for (auto _ : state) benchmark::DoNotOptimize(kvx::TRunSchedule(kept.Schedule));
}
BENCHMARK(BM_KeptJobScheduleForARun)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
