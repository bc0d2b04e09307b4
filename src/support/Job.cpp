/*
 * Turns the job parameter array into a checked TJob, and composes arrays back from a TJob or entry
 * by entry. ReadJob checks the outer shape, then hands element 0 to ReadEnv and elements 1 and 2
 * to ReadConditions. For a periodic job it also passes element 3 to ReadRunSchedule and element 4
 * to ReadDynamicFields. Every failed check ends in Reject, which throws EJobInvalid with a reason
 * built from the word table of the requested language. The report form's optional entries are read
 * leniently, giving none or empty instead of a rejection. WriteJob fills an environment of
 * EnvCount entries the way ReadEnv reads it, then appends the kept elements.
 */
#include "support/Job.h"

#include "core/SysUtils.h"
#include "core/TDateTime.h"

#include <cctype>
#include <cmath>
#include <initializer_list>

namespace kvx {

namespace {

using rt::Variant;

// The words of the reasons, one table per language; "%1", "%2" and "%3" stand for the parts filled in.
struct TJobWords {
    // Each field is either a FillText template or a fixed part name; the three tables in
    // JobWordsOf fill every field, and one left out would be a null pointer.
    const char *Invalid, *Entry, *NotArray, *LowBound, *TooFew, *NotText, *Blank, *NotInteger, *NotMoment,
        *OutOfRange, *NotLetter, *EnvMismatch, *KindCase, *PeriodicMode, *TextsMismatch, *TextPair,
        *ValuesMismatch, *DynamicMismatch, *DynamicField, *JobShape;
    // The parts of the array.
    const char *EnvArray, *EnvCount, *ConditionCount, *ProgramId, *CompanyId, *UserId, *DbName, *ComposedAt,
        *ServerProgId, *ReportKind, *GenMode, *RunAt, *Notify, *Texts, *Values, *Dynamic, *DynamicCount;
};

// Returns one of three function-local statics, so the reference stays valid for the life of the
// program.
const TJobWords& JobWordsOf(TextLanguage language) {
    static const TJobWords chs{
        .Invalid = "作业参数无效: ",
        .Entry = "环境项 %1 (%2)",
        .NotArray = "%1 不是一维数组",
        .LowBound = "%1 的下标应从 %2 开始",
        .TooFew = "%1 的元素不足 %2 个",
        .NotText = "%1 应为文字",
        .Blank = "%1 不可空白",
        .NotInteger = "%1 应为 %2 到 %3 的整数",
        .NotMoment = "%1 应为日期时间",
        .OutOfRange = "%1 超出日期范围",
        .NotLetter = "%1 应为一个字母",
        .EnvMismatch = "环境项个数与环境数组不符",
        .KindCase = "报表类别的大小写与周期性设置不符",
        .PeriodicMode = "周期性作业的生成方式应为 2",
        .TextsMismatch = "条件文字个数与条件个数不符",
        .TextPair = "条件文字 %1 应为 [标题, 控件名]",
        .ValuesMismatch = "条件值个数与条件个数不符",
        .DynamicMismatch = "变动字段个数与数组不符",
        .DynamicField = "变动字段 %1",
        .JobShape = "作业数组应有 3 个元素 (周期性作业 5 个), 下标从 0 开始",
        .EnvArray = "环境数组",
        .EnvCount = "环境项个数",
        .ConditionCount = "条件个数",
        .ProgramId = "程序代号",
        .CompanyId = "公司代号",
        .UserId = "用户代号",
        .DbName = "数据库",
        .ComposedAt = "作业时间",
        .ServerProgId = "服务器组件",
        .ReportKind = "报表类别",
        .GenMode = "生成方式",
        .RunAt = "执行时间",
        .Notify = "通知名单或通知方式",
        .Texts = "条件文字",
        .Values = "条件值",
        .Dynamic = "变动字段",
        .DynamicCount = "变动字段个数",
    };
    static const TJobWords cht{
        .Invalid = "作業參數無效: ",
        .Entry = "環境項 %1 (%2)",
        .NotArray = "%1 不是一維陣列",
        .LowBound = "%1 的索引應從 %2 開始",
        .TooFew = "%1 的元素不足 %2 個",
        .NotText = "%1 應為文字",
        .Blank = "%1 不可空白",
        .NotInteger = "%1 應為 %2 到 %3 的整數",
        .NotMoment = "%1 應為日期時間",
        .OutOfRange = "%1 超出日期範圍",
        .NotLetter = "%1 應為一個字母",
        .EnvMismatch = "環境項個數與環境陣列不符",
        .KindCase = "報表類別的大小寫與週期性設定不符",
        .PeriodicMode = "週期性作業的產生方式應為 2",
        .TextsMismatch = "條件文字個數與條件個數不符",
        .TextPair = "條件文字 %1 應為 [標題, 控制項名稱]",
        .ValuesMismatch = "條件值個數與條件個數不符",
        .DynamicMismatch = "變動欄位個數與陣列不符",
        .DynamicField = "變動欄位 %1",
        .JobShape = "作業陣列應有 3 個元素 (週期性作業 5 個), 索引從 0 開始",
        .EnvArray = "環境陣列",
        .EnvCount = "環境項個數",
        .ConditionCount = "條件個數",
        .ProgramId = "程式代號",
        .CompanyId = "公司代號",
        .UserId = "使用者代號",
        .DbName = "資料庫",
        .ComposedAt = "作業時間",
        .ServerProgId = "伺服器元件",
        .ReportKind = "報表類別",
        .GenMode = "產生方式",
        .RunAt = "執行時間",
        .Notify = "通知名單或通知方式",
        .Texts = "條件文字",
        .Values = "條件值",
        .Dynamic = "變動欄位",
        .DynamicCount = "變動欄位個數",
    };
    static const TJobWords eng{
        .Invalid = "Invalid job parameters: ",
        .Entry = "environment entry %1 (%2)",
        .NotArray = "%1 is not a one-dimensional array",
        .LowBound = "%1 should start at index %2",
        .TooFew = "%1 has fewer than %2 elements",
        .NotText = "%1 should be a text",
        .Blank = "%1 cannot be blank",
        .NotInteger = "%1 should be a whole number from %2 to %3",
        .NotMoment = "%1 should be a date and time",
        .OutOfRange = "%1 is outside the date range",
        .NotLetter = "%1 should be one letter",
        .EnvMismatch = "the number of environment entries does not match the environment array",
        .KindCase = "the letter case of the report kind does not match the periodic setting",
        .PeriodicMode = "the generation mode of a periodic job should be 2",
        .TextsMismatch = "the number of condition texts does not match the number of conditions",
        .TextPair = "condition text %1 should be [caption, control name]",
        .ValuesMismatch = "the number of condition values does not match the number of conditions",
        .DynamicMismatch = "the number of moving date fields does not match the array",
        .DynamicField = "moving date field %1",
        .JobShape = "the job array should have 3 elements (a periodic job 5), indexed from 0",
        .EnvArray = "the environment array",
        .EnvCount = "number of entries",
        .ConditionCount = "number of conditions",
        .ProgramId = "program id",
        .CompanyId = "company id",
        .UserId = "user id",
        .DbName = "database",
        .ComposedAt = "job time",
        .ServerProgId = "server component",
        .ReportKind = "report kind",
        .GenMode = "generation mode",
        .RunAt = "run time",
        .Notify = "recipient list or alert kind",
        .Texts = "the condition texts",
        .Values = "the condition values",
        .Dynamic = "the moving date fields",
        .DynamicCount = "the number of moving date fields",
    };
    // Chs, and any value the switch does not name, fall through to the simplified Chinese table.
    switch (language) {
    case TextLanguage::Cht:
        return cht;
    case TextLanguage::Eng:
        return eng;
    case TextLanguage::Chs:
        break;
    }
    return chs;
}

// Reads the parts of a job array, naming what is wrong in its language.
class TJobReader {
public:
    explicit TJobReader(TextLanguage language) : W(JobWordsOf(language)) {}

    // A reference to one of the static tables; a reader built for Eng reports every reason in
    // English.
    const TJobWords& W;

    // Every reason gets the table's Invalid prefix, e.g. "Invalid job parameters: environment
    // entry 9 (report kind) cannot be blank".
    [[noreturn]] void Reject(const std::string& reason) const { throw EJobInvalid(W.Invalid + reason); }

    // Names an environment entry by number and part: k 3 in English gives "environment entry 3
    // (number of conditions)".
    std::string EntryName(int k, const char* what) const {
        return FillText(W.Entry, {std::to_string(k), what});
    }

    // A one-dimensional array with the given low bound (when it has elements) and at least minCount of
    // them.
    void NeedArray(const Variant& v, int low, int minCount, const std::string& what) const {
        // The low bound is checked only when there are elements, so with minCount 0 an empty array
        // passes whatever its bounds.
        if (!v.IsArray() || v.DimCount() != 1) Reject(FillText(W.NotArray, {what}));
        if (v.ElementCount() > 0 && v.LowBound() != low)
            Reject(FillText(W.LowBound, {what, std::to_string(low)}));
        if (v.ElementCount() < minCount) Reject(FillText(W.TooFew, {what, std::to_string(minCount)}));
    }

    std::string Text(const Variant& v, const std::string& what, bool required = false) const {
        // A text inside an array is refused too. With required set, the empty text or a text of
        // only spaces is refused as Blank.
        if (!v.IsText() || v.IsArray()) Reject(FillText(W.NotText, {what}));
        std::string s = v.AsString();
        if (required && s.find_first_not_of(' ') == std::string::npos) Reject(FillText(W.Blank, {what}));
        return s;
    }

    // A whole number sent as a number (a text is refused) within lo..hi.
    int Integer(const Variant& v, const std::string& what, int lo, int hi) const {
        if (const std::optional<int> n = VarWholeNumber(v, lo, hi)) return *n;
        // Reject never returns, so falling out of the if needs no return value.
        Reject(FillText(W.NotInteger, {what, std::to_string(lo), std::to_string(hi)}));
    }

    double Moment(const Variant& v, const std::string& what) const {
        const rt::TVarType t = v.VarType();
        // Only a date or a double counts as a moment, so an integer day number is refused.
        if (t != rt::varDate && t != rt::varDouble) Reject(FillText(W.NotMoment, {what}));
        const double d = v.AsDouble();
        // 1753-01-01 .. 9999-12-31 in days since 1899-12-30.
        if (!std::isfinite(d) || d < -53690 || d >= 2958466) Reject(FillText(W.OutOfRange, {what}));
        return d;
    }

    void ReadEnv(const Variant& env, bool periodic, TJob& j) const;
    void ReadConditions(const Variant& texts, const Variant& values, TJob& j) const;
    void ReadDynamicFields(const Variant& list) const;
};

// An optional entry of the report form: its value when it has the entry's type, else none.
std::optional<int> OptionalFlags(const Variant& v) {
    // A boolean gives none before the number test, so true or false never reads as output options;
    // a number outside 0..1000000000 gives none as well.
    if (v.VarType() == rt::varBoolean) return std::nullopt;
    return VarWholeNumber(v, 0, 1000000000);
}

std::string OptionalText(const Variant& v) {
    // Anything but a plain text, including an array of texts, reads as the empty text.
    return v.IsText() && !v.IsArray() ? v.AsString() : std::string();
}

std::optional<std::string> OptionalCodePage(const Variant& v) {
    const std::string cp = OptionalText(v);
    // Needs an exact match: " 936" with a space, or an empty entry, gives none.
    if (cp != "437" && cp != "936" && cp != "950") return std::nullopt;
    return cp;
}

// A zone name as the zone database spells it ("Europe/Berlin", "America/Argentina/Buenos_Aires",
// "Etc/GMT+8"), else empty.
std::string OptionalZoneName(const Variant& v) {
    const std::string name = rt::Trim(OptionalText(v));
    // The name is trimmed first; more than 64 characters, any ".." or a leading "/" makes it
    // empty, so "../UTC" and "/UTC" fail while "Etc/GMT+8" passes.
    if (name.size() > 64 || name.find("..") != std::string::npos || (!name.empty() && name[0] == '/'))
        return {};
    for (unsigned char ch : name)
        if (!(std::isalnum(ch) || ch == '/' || ch == '_' || ch == '-' || ch == '+')) return {};
    return name;
}

void TJobReader::ReadEnv(const Variant& env, bool periodic, TJob& j) const {
    using namespace jobenv;
    // The environment is indexed from 1 and holds at least the nine base entries.
    NeedArray(env, 1, kBaseCount, W.EnvArray);
    j.EnvCount = Integer(env[EnvCount], EntryName(EnvCount, W.EnvCount), kBaseCount, 1000);
    // With low bound 1 the high bound equals the element count, so the stated count must match the
    // array: a count of 12 needs entries 1..12.
    if (env.HighBound() != j.EnvCount) Reject(W.EnvMismatch);
    j.ConditionCount = Integer(env[ConditionCount], EntryName(ConditionCount, W.ConditionCount), 0, 100000);
    // Program id, user id and report kind must be non-blank; company id, database and server
    // component may be empty.
    j.ProgramId = Text(env[ProgramId], EntryName(ProgramId, W.ProgramId), true);
    j.CompanyId = Text(env[CompanyId], EntryName(CompanyId, W.CompanyId));
    j.UserId = Text(env[UserId], EntryName(UserId, W.UserId), true);
    j.DbName = Text(env[DbName], EntryName(DbName, W.DbName));
    j.ComposedAt = Moment(env[ComposedAt], EntryName(ComposedAt, W.ComposedAt));
    j.ServerProgId = Text(env[ServerProgId], EntryName(ServerProgId, W.ServerProgId));
    j.ReportKind = Text(env[ReportKind], EntryName(ReportKind, W.ReportKind), true);
    // The kind must be exactly one letter. Its case must then agree with the job's shape: lower
    // case for a five-element job, upper case for a three-element one.
    if (j.ReportKind.size() != 1 || !std::isalpha(static_cast<unsigned char>(j.ReportKind[0])))
        Reject(FillText(W.NotLetter, {EntryName(ReportKind, W.ReportKind)}));
    const bool lowerKind = std::islower(static_cast<unsigned char>(j.ReportKind[0])) != 0;
    if (lowerKind != periodic) Reject(W.KindCase);
    // Until entries 10..12 are read, the job runs at its composition moment. The three are read
    // only together, so a job of 10 or 11 entries keeps these defaults.
    j.RunAt = j.ComposedAt;
    if (j.EnvCount >= kJobCount) {
        j.GenMode = Integer(env[GenMode], EntryName(GenMode, W.GenMode), 0, 2);
        j.RunAt = Moment(env[RunAt], EntryName(RunAt, W.RunAt));
        // The recipient list of a notification, or (earlier clients) how the user is alerted: 1 not at
        // all, 2 a message, 3 the pager, 4 both.
        if (env[Notify].IsText() && !env[Notify].IsArray())
            j.Recipients = env[Notify].AsString();
        else
            j.AlertKind = Integer(env[Notify], EntryName(Notify, W.Notify), 1, 4);
    }
    // A periodic job with fewer than 12 entries keeps GenMode 0, so it is rejected here.
    if (periodic && j.GenMode != 2) Reject(W.PeriodicMode);
    // Each report-form entry is read only when the count reaches its number. A value of the wrong
    // type gives none or empty rather than a rejection.
    if (j.EnvCount >= OutputFlags) j.OutputFlags = OptionalFlags(env[OutputFlags]);
    if (j.EnvCount >= ExtName) j.ExtName = OptionalText(env[ExtName]);
    if (j.EnvCount >= CodePage) j.CodePage = OptionalCodePage(env[CodePage]);
    if (j.EnvCount >= TimeZone) j.TimeZone = OptionalZoneName(env[TimeZone]);
    // The policy text is trimmed but compared case-sensitively: " skip " gives Skip, while "Skip"
    // gives none.
    if (j.EnvCount >= MissedPolicy) j.Missed = MissedRunsOf(rt::Trim(OptionalText(env[MissedPolicy])));
    // Entries from 18 up to EnvCount are kept in order, unread, for WriteJob to put back.
    for (int k = kScheduleCount + 1; k <= j.EnvCount; ++k) j.MoreEnv.push_back(env[k]);
}

void TJobReader::ReadConditions(const Variant& texts, const Variant& values, TJob& j) const {
    // The texts need at least ConditionCount elements from index 1, then exactly that many; with
    // no conditions, an empty array of any bounds passes.
    NeedArray(texts, 1, j.ConditionCount, W.Texts);
    if (texts.ElementCount() != j.ConditionCount) Reject(W.TextsMismatch);
    for (int i = 1; i <= j.ConditionCount; ++i) {
        const Variant& pair = texts[i];
        // Only the shape of each pair is checked, not what the caption and control name hold,
        // which is why Caption reads them defensively.
        if (!pair.IsArray() || pair.DimCount() != 1 || pair.ElementCount() != 2)
            Reject(FillText(W.TextPair, {std::to_string(i)}));
    }
    NeedArray(values, 1, j.ConditionCount, W.Values);
    if (values.ElementCount() != j.ConditionCount) Reject(W.ValuesMismatch);
    // Both elements are kept as sent; the shapes of the values belong to the concrete report.
    j.Texts = texts;
    j.Values = values;
}

void TJobReader::ReadDynamicFields(const Variant& list) const {
    // The list counts from 0: element 0 is n and the high bound must be n, so [2, a, b] passes and
    // [3, a, b] is rejected.
    NeedArray(list, 0, 1, W.Dynamic);
    const int n = Integer(list[0], W.DynamicCount, 0, 1000000);
    if (list.HighBound() != n) Reject(W.DynamicMismatch);
    // Each descriptor must be a text. The texts are only checked here; ReadJob keeps the whole
    // list in Dynamic.
    for (int i = 1; i <= n; ++i) Text(list[i], FillText(W.DynamicField, {std::to_string(i)}));
}

Variant Blank(int count) {
    // For a count below 1, the array is first made with one element and then redimensioned to
    // count.
    Variant a = rt::VarArrayCreate({1, std::max(count, 1)});
    if (count < 1) rt::VarArrayRedim(a, count);
    return a;
}

} // namespace

// CatchUp, and any value not listed, give "catch-up".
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
    // Compares the text against each name in turn; it must match exactly, so "Skip" or "" gives
    // none.
    for (MissedRuns p : {MissedRuns::Every, MissedRuns::CatchUp, MissedRuns::Skip})
        if (name == MissedRunsName(p)) return p;
    return std::nullopt;
}

bool TJob::Notify() const {
    // An alert kind wins over the list: 1 means no notification, while 2 to 4 ask for one.
    if (AlertKind) return AlertKind > 1;
    const std::string list = rt::Trim(Recipients);
    // Otherwise a trimmed list asks for a notification unless it is empty or "N": "  N " gives
    // false, "ops" gives true.
    return !list.empty() && list != "N";
}

std::string TJob::Caption(int k) const {
    // Never throws: a k outside the texts' bounds, a pair that is no one-dimensional array, or a
    // caption that is no text all give empty.
    if (!Texts.IsArray() || k < Texts.LowBound() || k > Texts.HighBound()) return {};
    const Variant& pair = Texts[k];
    if (!pair.IsArray() || pair.DimCount() != 1 || pair.ElementCount() < 1) return {};
    // The caption is the pair's first element, taken from the pair's own low bound.
    return OptionalText(pair[pair.LowBound()]);
}

TJob ReadJob(const Variant& job, TextLanguage language) {
    const TJobReader r(language);
    // Only bounds of exactly 0..2 or 0..4 are accepted; 0..3, or an array from 1, fails with
    // JobShape.
    if (!job.IsArray() || job.DimCount() != 1 || job.LowBound() != 0 ||
        (job.HighBound() != 2 && job.HighBound() != 4))
        r.Reject(r.W.JobShape);
    TJob j;
    // The element count alone makes the job periodic; ReadEnv then checks the report kind's case
    // and GenMode against it.
    j.Periodic = job.HighBound() == 4;
    // The environment is read first because ReadConditions needs its ConditionCount.
    r.ReadEnv(job[0], j.Periodic, j);
    r.ReadConditions(job[1], job[2], j);
    if (j.Periodic) {
        try {
            j.Schedule = ReadRunSchedule(job[3]);
        } catch (const rt::EConvertError& e) {
            r.Reject(e.Message());
        }
        r.ReadDynamicFields(job[4]);
        // The period and the dynamic list are also kept as sent, so WriteJob can return them
        // unchanged.
        j.Period = job[3];
        j.Dynamic = job[4];
    }
    return j;
}

void WriteBaseEnv(Variant& env, const TJob& job) {
    using namespace jobenv;
    // env must already hold indexes 1..9. ComposedAt is wrapped in TDateTime so that it is written
    // as a date moment rather than a double.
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
    // RunAt is wrapped in TDateTime for the same reason.
    env[jobenv::RunAt] = Variant(rt::TDateTime(runAt));
}

void WriteRecipients(Variant& env, const std::string& recipients) {
    env[jobenv::Notify] = Variant(recipients);
}

// Entry 12 holds either form; ReadEnv tells them apart by type, with a text giving Recipients and
// a number giving AlertKind.
void WriteAlertKind(Variant& env, int alertKind) {
    env[jobenv::Notify] = Variant(alertKind);
}

void WriteReportOptions(Variant& env, int outputFlags, const std::string& extName,
                        const std::string& codePage) {
    // The caller's values go in as they are; ReadEnv later reads any code page other than the
    // three as none.
    env[jobenv::OutputFlags] = Variant(outputFlags);
    env[jobenv::ExtName] = Variant(extName);
    env[jobenv::CodePage] = Variant(codePage);
}

void WriteScheduleOptions(Variant& env, const std::string& timeZone, std::optional<MissedRuns> missed) {
    env[jobenv::TimeZone] = Variant(timeZone);
    // No policy is written as the empty text, which MissedRunsOf reads back as none.
    env[jobenv::MissedPolicy] = Variant(std::string(missed ? MissedRunsName(*missed) : ""));
}

Variant ConditionText(const std::string& caption, const std::string& controlName) {
    // The pair ReadConditions expects: one dimension, two elements.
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
    // The part is an offset from the array's own low bound.
    return job[job.LowBound() + static_cast<int>(part)];
}

Variant WriteJob(const TJob& job) {
    using namespace jobenv;
    // The array is sized to EnvCount entries from index 1, and every entry is then set to the
    // empty text. An entry that no writer fills, such as 10 or 11 in a job of 11, therefore reads
    // back as a text.
    Variant env = Blank(job.EnvCount);
    for (int k = 1; k <= job.EnvCount; ++k) env[k] = Variant(std::string());
    WriteBaseEnv(env, job);
    if (job.EnvCount >= kJobCount) {
        WriteJobOptions(env, job.GenMode, job.RunAt);
        // A nonzero AlertKind is written in place of the list, matching the preference of Notify
        // and ReadEnv.
        if (job.AlertKind)
            WriteAlertKind(env, job.AlertKind);
        else
            WriteRecipients(env, job.Recipients);
    }
    // Absent output flags leave the empty text in place, which reads back as none.
    if (job.EnvCount >= OutputFlags && job.OutputFlags) env[OutputFlags] = Variant(*job.OutputFlags);
    if (job.EnvCount >= ExtName) env[ExtName] = Variant(job.ExtName);
    // An absent code page becomes the empty text, which OptionalCodePage reads back as none.
    if (job.EnvCount >= CodePage) env[CodePage] = Variant(job.CodePage.value_or(std::string()));
    if (job.EnvCount >= TimeZone) env[TimeZone] = Variant(job.TimeZone);
    if (job.EnvCount >= MissedPolicy)
        env[MissedPolicy] = Variant(std::string(job.Missed ? MissedRunsName(*job.Missed) : ""));
    // MoreEnv fills entries from 18 onward and stops at EnvCount, so surplus values are dropped
    // and unfilled entries stay empty texts.
    for (size_t i = 0; i < job.MoreEnv.size() && kScheduleCount + 1 + static_cast<int>(i) <= job.EnvCount;
         ++i)
        env[kScheduleCount + 1 + static_cast<int>(i)] = job.MoreEnv[i];
    // Period and Dynamic are written back as kept; Schedule itself is not written.
    if (job.Periodic) return JobArray(env, job.Texts, job.Values, job.Period, job.Dynamic);
    return JobArray(env, job.Texts, job.Values);
}

} // namespace kvx
