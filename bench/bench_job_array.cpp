// The job form composing its job parameter array (condition texts and values, the twelve environment
// entries, the texts through the converter) and converting every text to Unicode, as OK does before the
// server's Request. Goal: under 100 us. Floor beside it: the same array built from constants, and its
// conversion alone.
#include "framework/BaseOpt.h"
#include "rtti/Publish.h"
#include "support/LibStrs.h"
#include "ui/Forms.h"
#include "ui/Mask.h"

#include <benchmark/benchmark.h>

namespace kvx {

// The job form as a report uses it after its parameters were set: the counts, ids and print date.
class TfrmBenchOpt : public TfrmBaseOpt {
    KVRT_CLASS(TfrmBenchOpt, TfrmBaseOpt)
public:
    explicit TfrmBenchOpt(rt::TComponent* AOwner) : TfrmBaseOpt(AOwner) {}
    void Prepare() {
        FEnvCount = 12;
        FFixedConditions = 1;
        FConditionCount = 1;
        FProgramID = "KTVR08";
        FServerProgID = "KTVR08S.Class1";
        FReportKind = "R";
        FUserID = "DS";
        FCompanyID = "KVX001";
        FDbName = "KVX001";
        edPrintDate->SetText("2026/12/01");
    }
};

KVRT_PUBLISHED(TfrmBenchOpt) {}

} // namespace kvx

namespace {

rt::Variant ConstantJob() {
    rt::Variant env = rt::VarArrayCreate({1, 12});
    env[1] = rt::Variant("KTVR08");
    env[2] = rt::Variant(12);
    env[3] = rt::Variant(1);
    env[4] = rt::Variant("KVX001");
    env[5] = rt::Variant("DS");
    env[6] = rt::Variant("KVX001");
    env[7] = rt::Variant(rt::TDateTime(46369.5));
    env[8] = rt::Variant("KTVR08S.Class1");
    env[9] = rt::Variant("R");
    env[10] = rt::Variant(0);
    env[11] = rt::Variant(rt::TDateTime(46369.5));
    env[12] = rt::Variant("");
    rt::Variant texts = rt::VarArrayCreate({1, 1});
    texts[1] = rt::VarArrayOf({rt::Variant("制表日期"), rt::Variant("edPrintDate")});
    rt::Variant values = rt::VarArrayCreate({1, 1});
    values[1] = rt::Variant("20261201");
    return rt::VarArrayOf({env, texts, values});
}

void BM_ComposeAndConvertJob(benchmark::State& state) {
    auto* form = rt::New<kvx::TfrmBenchOpt>(nullptr);
    form->Prepare();
    for (auto _ : state) {
        if (!form->BuildJobParams()) state.SkipWithError("the job array was refused");
        benchmark::DoNotOptimize(kvx::VarFromCodePage(form->JobParams(), 936));
    }
    form->Free();
}
BENCHMARK(BM_ComposeAndConvertJob)->UseRealTime();

// Floor: the same array from constants, converted.
void BM_ConstantJobConverted(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(kvx::VarFromCodePage(ConstantJob(), 936));
}
BENCHMARK(BM_ConstantJobConverted)->UseRealTime();

// Floor: the same array from constants only.
void BM_ConstantJob(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ConstantJob());
}
BENCHMARK(BM_ConstantJob)->UseRealTime();

} // namespace
