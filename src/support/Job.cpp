#include "support/Job.h"

#include "core/SysUtils.h"
#include "core/TDateTime.h"

#include <cctype>
#include <cmath>

namespace kvx {

namespace {

using rt::Variant;

[[noreturn]] void Reject(const std::string& reason) {
    throw EJobInvalid("作业参数无效: " + reason);
}

std::string EntryName(int k, const char* what) {
    return "环境项 " + std::to_string(k) + " (" + what + ")";
}

// A one-dimensional array with the given low bound (when it has elements) and at least minCount of them.
void NeedArray(const Variant& v, int low, int minCount, const std::string& what) {
    if (!v.IsArray() || v.DimCount() != 1) Reject(what + " 不是一维数组");
    if (v.ElementCount() > 0 && v.LowBound() != low)
        Reject(what + " 的下标应从 " + std::to_string(low) + " 开始");
    if (v.ElementCount() < minCount) Reject(what + " 的元素不足 " + std::to_string(minCount) + " 个");
}

std::string Text(const Variant& v, const std::string& what, bool required = false) {
    if (!v.IsText() || v.IsArray()) Reject(what + " 应为文字");
    std::string s = v.AsString();
    if (required && s.find_first_not_of(' ') == std::string::npos) Reject(what + " 不可空白");
    return s;
}

// A whole number sent as a number (a text is refused) within lo..hi.
int Integer(const Variant& v, const std::string& what, int lo, int hi) {
    if (const std::optional<int> n = VarWholeNumber(v, lo, hi)) return *n;
    Reject(what + " 应为 " + std::to_string(lo) + " 到 " + std::to_string(hi) + " 的整数");
}

double Moment(const Variant& v, const std::string& what) {
    const rt::TVarType t = v.VarType();
    if (t != rt::varDate && t != rt::varDouble) Reject(what + " 应为日期时间");
    const double d = v.AsDouble();
    // 1753-01-01 .. 9999-12-31 in days since 1899-12-30.
    if (!std::isfinite(d) || d < -53690 || d >= 2958466) Reject(what + " 超出日期范围");
    return d;
}

// An optional entry of the report form: its value when it has the entry's type, else none.
std::optional<int> OptionalFlags(const Variant& v) {
    if (v.VarType() == rt::varBoolean) return std::nullopt;
    return VarWholeNumber(v, 0, 1000000000);
}

std::string OptionalText(const Variant& v) {
    return v.IsText() && !v.IsArray() ? v.AsString() : std::string();
}

std::optional<std::string> OptionalCodePage(const Variant& v) {
    const std::string cp = OptionalText(v);
    if (cp != "437" && cp != "936" && cp != "950") return std::nullopt;
    return cp;
}

// A zone name as the zone database spells it ("Europe/Berlin", "America/Argentina/Buenos_Aires",
// "Etc/GMT+8"), else empty.
std::string OptionalZoneName(const Variant& v) {
    const std::string name = rt::Trim(OptionalText(v));
    if (name.size() > 64 || name.find("..") != std::string::npos || (!name.empty() && name[0] == '/'))
        return {};
    for (unsigned char ch : name)
        if (!(std::isalnum(ch) || ch == '/' || ch == '_' || ch == '-' || ch == '+')) return {};
    return name;
}

void ReadEnv(const Variant& env, bool periodic, TJob& j) {
    using namespace jobenv;
    NeedArray(env, 1, kBaseCount, "环境数组");
    j.EnvCount = Integer(env[EnvCount], EntryName(EnvCount, "环境项个数"), kBaseCount, 1000);
    if (env.HighBound() != j.EnvCount) Reject("环境项个数与环境数组不符");
    j.ConditionCount = Integer(env[ConditionCount], EntryName(ConditionCount, "条件个数"), 0, 100000);
    j.ProgramId = Text(env[ProgramId], EntryName(ProgramId, "程序代号"), true);
    j.CompanyId = Text(env[CompanyId], EntryName(CompanyId, "公司代号"));
    j.UserId = Text(env[UserId], EntryName(UserId, "用户代号"), true);
    j.DbName = Text(env[DbName], EntryName(DbName, "数据库"));
    j.ComposedAt = Moment(env[ComposedAt], EntryName(ComposedAt, "作业时间"));
    j.ServerProgId = Text(env[ServerProgId], EntryName(ServerProgId, "服务器组件"));
    j.ReportKind = Text(env[ReportKind], EntryName(ReportKind, "报表类别"), true);
    if (j.ReportKind.size() != 1 || !std::isalpha(static_cast<unsigned char>(j.ReportKind[0])))
        Reject(EntryName(ReportKind, "报表类别") + " 应为一个字母");
    const bool lowerKind = std::islower(static_cast<unsigned char>(j.ReportKind[0])) != 0;
    if (lowerKind != periodic) Reject("报表类别的大小写与周期性设置不符");
    j.RunAt = j.ComposedAt;
    if (j.EnvCount >= kJobCount) {
        j.GenMode = Integer(env[GenMode], EntryName(GenMode, "生成方式"), 0, 2);
        j.RunAt = Moment(env[RunAt], EntryName(RunAt, "执行时间"));
        // The recipient list of a notification, or (earlier clients) how the user is alerted: 1 not at
        // all, 2 a message, 3 the pager, 4 both.
        if (env[Notify].IsText() && !env[Notify].IsArray())
            j.Recipients = env[Notify].AsString();
        else
            j.AlertKind = Integer(env[Notify], EntryName(Notify, "通知名单或通知方式"), 1, 4);
    }
    if (periodic && j.GenMode != 2) Reject("周期性作业的生成方式应为 2");
    if (j.EnvCount >= OutputFlags) j.OutputFlags = OptionalFlags(env[OutputFlags]);
    if (j.EnvCount >= ExtName) j.ExtName = OptionalText(env[ExtName]);
    if (j.EnvCount >= CodePage) j.CodePage = OptionalCodePage(env[CodePage]);
    if (j.EnvCount >= TimeZone) j.TimeZone = OptionalZoneName(env[TimeZone]);
    if (j.EnvCount >= MissedPolicy) j.Missed = MissedRunsOf(rt::Trim(OptionalText(env[MissedPolicy])));
    for (int k = kScheduleCount + 1; k <= j.EnvCount; ++k) j.MoreEnv.push_back(env[k]);
}

void ReadConditions(const Variant& texts, const Variant& values, TJob& j) {
    NeedArray(texts, 1, j.ConditionCount, "条件文字");
    if (texts.ElementCount() != j.ConditionCount) Reject("条件文字个数与条件个数不符");
    for (int i = 1; i <= j.ConditionCount; ++i) {
        const Variant& pair = texts[i];
        if (!pair.IsArray() || pair.DimCount() != 1 || pair.ElementCount() != 2)
            Reject("条件文字 " + std::to_string(i) + " 应为 [标题, 控件名]");
    }
    NeedArray(values, 1, j.ConditionCount, "条件值");
    if (values.ElementCount() != j.ConditionCount) Reject("条件值个数与条件个数不符");
    j.Texts = texts;
    j.Values = values;
}

void ReadDynamicFields(const Variant& list) {
    NeedArray(list, 0, 1, "变动字段");
    const int n = Integer(list[0], "变动字段个数", 0, 1000000);
    if (list.HighBound() != n) Reject("变动字段个数与数组不符");
    for (int i = 1; i <= n; ++i) Text(list[i], "变动字段 " + std::to_string(i));
}

Variant Blank(int count) {
    Variant a = rt::VarArrayCreate({1, std::max(count, 1)});
    if (count < 1) rt::VarArrayRedim(a, count);
    return a;
}

} // namespace

const char* MissedRunsName(MissedRuns policy) {
    switch (policy) {
    case MissedRuns::Every:
        return "every";
    case MissedRuns::Skip:
        return "skip";
    case MissedRuns::CatchUp:
        break;
    }
    return "catch-up";
}

std::optional<MissedRuns> MissedRunsOf(const std::string& name) {
    for (MissedRuns p : {MissedRuns::Every, MissedRuns::CatchUp, MissedRuns::Skip})
        if (name == MissedRunsName(p)) return p;
    return std::nullopt;
}

bool TJob::Notify() const {
    if (AlertKind) return AlertKind > 1;
    const std::string list = rt::Trim(Recipients);
    return !list.empty() && list != "N";
}

std::string TJob::Caption(int k) const {
    if (!Texts.IsArray() || k < Texts.LowBound() || k > Texts.HighBound()) return {};
    const Variant& pair = Texts[k];
    if (!pair.IsArray() || pair.DimCount() != 1 || pair.ElementCount() < 1) return {};
    return OptionalText(pair[pair.LowBound()]);
}

TJob ReadJob(const Variant& job) {
    if (!job.IsArray() || job.DimCount() != 1 || job.LowBound() != 0 ||
        (job.HighBound() != 2 && job.HighBound() != 4))
        Reject("作业数组应有 3 个元素 (周期性作业 5 个), 下标从 0 开始");
    TJob j;
    j.Periodic = job.HighBound() == 4;
    ReadEnv(job[0], j.Periodic, j);
    ReadConditions(job[1], job[2], j);
    if (j.Periodic) {
        try {
            j.Schedule = ReadRunSchedule(job[3]);
        } catch (const rt::EConvertError& e) {
            Reject(e.Message());
        }
        ReadDynamicFields(job[4]);
        j.Period = job[3];
        j.Dynamic = job[4];
    }
    return j;
}

void WriteBaseEnv(Variant& env, const TJob& job) {
    using namespace jobenv;
    env[ProgramId] = Variant(job.ProgramId);
    env[EnvCount] = Variant(job.EnvCount);
    env[ConditionCount] = Variant(job.ConditionCount);
    env[CompanyId] = Variant(job.CompanyId);
    env[UserId] = Variant(job.UserId);
    env[DbName] = Variant(job.DbName);
    env[ComposedAt] = Variant(rt::TDateTime(job.ComposedAt));
    env[ServerProgId] = Variant(job.ServerProgId);
    env[ReportKind] = Variant(job.ReportKind);
}

void WriteJobOptions(Variant& env, int genMode, double runAt) {
    env[jobenv::GenMode] = Variant(genMode);
    env[jobenv::RunAt] = Variant(rt::TDateTime(runAt));
}

void WriteRecipients(Variant& env, const std::string& recipients) {
    env[jobenv::Notify] = Variant(recipients);
}

void WriteAlertKind(Variant& env, int alertKind) {
    env[jobenv::Notify] = Variant(alertKind);
}

void WriteReportOptions(Variant& env, int outputFlags, const std::string& extName,
                        const std::string& codePage) {
    env[jobenv::OutputFlags] = Variant(outputFlags);
    env[jobenv::ExtName] = Variant(extName);
    env[jobenv::CodePage] = Variant(codePage);
}

void WriteScheduleOptions(Variant& env, const std::string& timeZone, std::optional<MissedRuns> missed) {
    env[jobenv::TimeZone] = Variant(timeZone);
    env[jobenv::MissedPolicy] = Variant(std::string(missed ? MissedRunsName(*missed) : ""));
}

Variant ConditionText(const std::string& caption, const std::string& controlName) {
    return rt::VarArrayOf({Variant(caption), Variant(controlName)});
}

Variant JobArray(const Variant& env, const Variant& texts, const Variant& values) {
    return rt::VarArrayOf({env, texts, values});
}

Variant JobArray(const Variant& env, const Variant& texts, const Variant& values, const Variant& period,
                 const Variant& dynamic) {
    return rt::VarArrayOf({env, texts, values, period, dynamic});
}

const Variant& JobElement(const Variant& job, JobPart part) {
    return job[job.LowBound() + static_cast<int>(part)];
}

Variant WriteJob(const TJob& job) {
    using namespace jobenv;
    Variant env = Blank(job.EnvCount);
    for (int k = 1; k <= job.EnvCount; ++k) env[k] = Variant(std::string());
    WriteBaseEnv(env, job);
    if (job.EnvCount >= kJobCount) {
        WriteJobOptions(env, job.GenMode, job.RunAt);
        if (job.AlertKind)
            WriteAlertKind(env, job.AlertKind);
        else
            WriteRecipients(env, job.Recipients);
    }
    if (job.EnvCount >= OutputFlags && job.OutputFlags) env[OutputFlags] = Variant(*job.OutputFlags);
    if (job.EnvCount >= ExtName) env[ExtName] = Variant(job.ExtName);
    if (job.EnvCount >= CodePage) env[CodePage] = Variant(job.CodePage.value_or(std::string()));
    if (job.EnvCount >= TimeZone) env[TimeZone] = Variant(job.TimeZone);
    if (job.EnvCount >= MissedPolicy)
        env[MissedPolicy] = Variant(std::string(job.Missed ? MissedRunsName(*job.Missed) : ""));
    for (size_t i = 0; i < job.MoreEnv.size() && kScheduleCount + 1 + static_cast<int>(i) <= job.EnvCount;
         ++i)
        env[kScheduleCount + 1 + static_cast<int>(i)] = job.MoreEnv[i];
    if (job.Periodic) return JobArray(env, job.Texts, job.Values, job.Period, job.Dynamic);
    return JobArray(env, job.Texts, job.Values);
}

} // namespace kvx
