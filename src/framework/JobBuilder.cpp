/*
 * Builds the job array from the form's counts and its overridable gathering operations, and keeps
 * no state of its own. Build creates blank arrays sized by the form's counts and lets
 * GetConditionText, GetConditionInfo and GetEnvSettings fill them in that order. Complete checks
 * each array straight after it is filled, and Build stops at the first failure. WriteBaseEnv and
 * the print-date helpers format single entries.
 */
#include "JobBuilder.h"

#include "BaseGene.h"
#include "controls/DBLabel.h"
#include "core/DateTime.h"
#include "core/SysUtils.h"
#include "support/Job.h"

#include <algorithm>

namespace kvx {

namespace {

// An array indexed from 1 of Count null entries (none: bounds 1..Count when Count < 1).
rt::Variant BlankArray(int Count) {
    // For Count 0 the array is created as 1..1 and then redimensioned with Count, leaving no
    // element, so the loop fills nothing.
    rt::Variant a = rt::VarArrayCreate({1, std::max(Count, 1)});
    if (Count < 1) rt::VarArrayRedim(a, Count);
    for (int i = 1; i <= Count; ++i) a[i] = rt::Variant::Null();
    return a;
}

} // namespace

bool TJobBuilder::Complete(const rt::Variant& Values, int Count, const char* Key,
                           const char* Fallback) const {
    std::string name;
    FForm.GetLangText("TfrmBaseGene", Key, name, true, Fallback);
    // A non-array counts as high bound -1, so it fails the size check for any positive Count.
    const int high = Values.IsArray() ? Values.HighBound() : -1;
    if (high != Count) {
        FForm.ShowMessageById("W", "000002", {}, {name, Count, high});
        return false;
    }
    for (int k = 1; k <= Count; ++k) {
        const rt::Variant& v = Values[k];
        if (v.IsEmpty() || v.IsNull()) {
            // The warning names the array, its expected size and the first blank index k.
            FForm.ShowMessageById("W", "000003", {}, {name, Count, k});
            return false;
        }
    }
    return true;
}

bool TJobBuilder::Build(rt::Variant& Job) const {
    TfrmBaseGene& f = FForm;
    // Conditions may be absent only when the host supplies them.
    if (f.FEnvCount <= 0 || (f.FConditionCount <= 0 && !f.FConditionsFromHost)) {
        f.ShowMessageById("I", "000003", {});
        return false;
    }
    rt::Variant env = BlankArray(f.FEnvCount);
    rt::Variant texts = BlankArray(f.FConditionCount);
    rt::Variant values = BlankArray(f.FConditionCount);
    // Only the form's own conditions, not the fixed ones, are the count given to the fill
    // operations.
    const int own = f.FConditionCount - f.FFixedConditions;
    if (!f.GetConditionText(texts, own)) return false;
    if (!Complete(texts, f.FConditionCount, "sOption", "选择条件文字")) return false;
    if (!f.GetConditionInfo(values, own)) return false;
    if (!Complete(values, f.FConditionCount, "sOptionInf", "选择条件信息")) return false;
    if (!f.GetEnvSettings(env, f.FEnvCount)) return false;
    if (!Complete(env, f.FEnvCount, "sEnvSetting", "环境设置")) return false;
    // Texts and values are converted to the database's code page; the environment array is not.
    Job = f.QvConverter ? JobArray(env, f.QvConverter->ToDB(texts), f.QvConverter->ToDB(values))
                        : JobArray(env, texts, values);
    return true;
}

void TJobBuilder::WriteBaseEnv(rt::Variant& Env) const {
    const TfrmBaseGene& f = FForm;
    TJob job;
    job.ProgramId = rt::UpperCase(f.FProgramID);
    job.EnvCount = f.FEnvCount;
    job.ConditionCount = f.FConditionCount;
    job.CompanyId = f.FCompanyID;
    job.UserId = f.FUserID;
    job.DbName = f.FDbName;
    // The moment is stored as the raw date-time number.
    job.ComposedAt = rt::Now().Val;
    job.ServerProgId = f.FServerProgID;
    job.ReportKind = rt::UpperCase(f.FReportKind);
    kvx::WriteBaseEnv(Env, job);
}

rt::Variant TJobBuilder::PrintDateText() const {
    return ConditionText(FForm.lblToday ? FForm.lblToday->Caption() : std::string(), "edPrintDate");
}

rt::Variant TJobBuilder::PrintDateValue() const {
    return rt::Variant(FForm.PrintDateValue());
}

} // namespace kvx
