#include "ReportCounter.h"

#include "JobCheck.h"
#include "JobControl.h"
#include "core/Clock.h"
#include "core/SysUtils.h"
#include "data/WireCodec.h"
#include "support/RunPreview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace appsrv {
namespace {

using rt::Variant;

Variant Wide(const std::string& s) {
    return Variant(rt::Utf8ToUtf16(s));
}

void Need(const std::vector<Variant>& args, size_t count, const char* name) {
    if (args.size() != count)
        throw rt::EOleSysError(std::string(name) + " expects " + std::to_string(count) +
                                   " argument(s), got " + std::to_string(args.size()),
                               rt::hr::DISP_E_BADPARAMCOUNT);
}

// "YYYYMMDD" of a date-time number (days since 1899-12-30).
std::string YmdOf(rt::TDateTime dt) {
    // Civil date from a day count (proleptic Gregorian), days counted from 1970-01-01.
    int64_t z = static_cast<int64_t>(std::floor(dt.Val)) - 25569 + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04lld%02lld%02lld", static_cast<long long>(y), static_cast<long long>(m),
                  static_cast<long long>(d));
    return buf;
}

// A scheme key [name, user id, program id] as the client sends it.
// What names the key in a reason, w's Scheme, OldScheme or NewScheme.
SchemeKey KeyOf(const Variant& a, const TServerWords& w, const char* what) {
    if (!a.IsArray() || a.DimCount() != 1 || a.ElementCount() != 3)
        throw EJobRejected(kvx::FillText(w.KeyShape, {what}));
    const int lo = a.LowBound();
    SchemeKey k;
    for (int i = 0; i < 3; ++i)
        if (!a[lo + i].IsText()) throw EJobRejected(kvx::FillText(w.KeyNotText, {what}));
    k.Name = a[lo].AsString();
    k.Creator = a[lo + 1].AsString();
    k.Programme = a[lo + 2].AsString();
    if (k.Name.find_first_not_of(' ') == std::string::npos) throw EJobRejected(w.NameBlank);
    if (k.Creator.empty() || k.Programme.empty()) throw EJobRejected(kvx::FillText(w.KeyIncomplete, {what}));
    if (k.Name.size() > kMaxSchemeName)
        throw EJobRejected(
            kvx::FillText(w.NameTooLong, {std::to_string(k.Name.size()), std::to_string(kMaxSchemeName)}));
    if (k.Creator.size() > kMaxSchemeId || k.Programme.size() > kMaxSchemeId)
        throw EJobRejected(kvx::FillText(w.IdTooLong, {what, std::to_string(kMaxSchemeId)}));
    return k;
}

// A scheme name that is to be written: no control character (a NUL would cut the name in the store, so
// that two names collide; the others cannot be typed in the form). UTF-8 C1 controls count too.
void CheckSchemeName(const std::string& name, const TServerWords& w) {
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        const bool c1 = c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(name[i + 1]) <= 0x9F;
        if (c < 0x20 || c == 0x7F || c1)
            throw EJobRejected(kvx::FillText(
                w.NameControl, {std::to_string(i + 1),
                                rt::Format("%.2x", {static_cast<int>(c1 ? name[i + 1] & 0xFF : c)})}));
    }
}

// What Request and Request1 answer when they refuse a job; the reason is left for ErrorDescript.
Variant RequestFailed(const std::string&) {
    return Wide("ERROR");
}

// ---- the preview of a periodic job's runs ----

constexpr int kMaxPreviewRuns = 100;

// An array of Items indexed from 0; empty (bounds 0..-1) without items.
Variant ArrayOf(const std::vector<Variant>& items) {
    if (items.empty()) return rt::VarArrayCreate({0, -1});
    return rt::VarArrayOf(items);
}

// PreviewRuns (job, count): the job array as the form builds it (it is checked as Request checks it) and
// how many runs to show (1..100). The answer is [runs, warnings]: each run [moment, [rule texts], rules
// failed], each rule text "caption: from - to"; each warning ["GAP" or "OVERLAP", caption, number of the
// earlier run, number of the later run (from 1), first day, last day] for the client to word in its
// language.
Variant PreviewAnswer(const Variant& job, const Variant& count, kvx::TextLanguage language) {
    const TServerWords& w = ServerWordsOf(language);
    const kvx::TJob j = ReadArrivedJob(job, language);
    if (!j.Periodic) throw EJobRejected(w.PreviewNotPeriodic);
    double wanted = 0;
    if (count.IsArray() || count.IsText() || !count.IsNumeric() ||
        !std::isfinite(wanted = count.AsDouble()) || wanted != std::floor(wanted) || wanted < 1 ||
        wanted > kMaxPreviewRuns)
        throw EJobRejected(kvx::FillText(w.PreviewCount, {std::to_string(kMaxPreviewRuns)}));
    kvx::TRunPreview preview;
    try {
        preview = kvx::PreviewRuns(j.Period, j.Values, j.Dynamic, j.RunAt, static_cast<int>(wanted));
    } catch (const rt::EConvertError& e) {
        throw EJobRejected(kvx::FillText(w.PreviewSchedule, {e.Message()}));
    }
    std::vector<Variant> runs;
    for (const kvx::TPreviewRun& run : preview.Runs) {
        std::vector<Variant> texts;
        for (const kvx::TRuleDates& d : run.Rules)
            texts.push_back(Wide(kvx::RuleDatesText(d, j.Caption(d.Condition))));
        runs.push_back(rt::VarArrayOf({Variant(run.Moment), ArrayOf(texts), Variant(run.RulesFailed)}));
    }
    std::vector<Variant> warnings;
    for (const kvx::TCoverageWarning& w : preview.Warnings) {
        const std::string caption = j.Caption(w.Condition);
        warnings.push_back(
            rt::VarArrayOf({Wide(w.Gap ? "GAP" : "OVERLAP"), Wide(caption.empty() ? w.Name : caption),
                            Variant(static_cast<int>(w.Run)), Variant(static_cast<int>(w.Run) + 1),
                            Wide(kvx::PreviewDateText(w.From)), Wide(kvx::PreviewDateText(w.To))}));
    }
    return rt::VarArrayOf({ArrayOf(runs), ArrayOf(warnings)});
}

// ---- system messages ----

// The ids of MarkMessagesRead: a one-dimensional array of at most kMaxMarkedIds whole numbers (integers,
// or reals without a fraction).
std::vector<int64_t> IdsOf(const Variant& ids, const TServerWords& w) {
    if (!ids.IsArray() || ids.DimCount() != 1) throw EJobRejected(w.MessageIdsShape);
    if (ids.ElementCount() > kMaxMarkedIds)
        throw EJobRejected(kvx::FillText(
            w.TooManyMessageIds, {std::to_string(kMaxMarkedIds), std::to_string(ids.ElementCount())}));
    std::vector<int64_t> out;
    for (int i = ids.LowBound(); i <= ids.HighBound(); ++i) {
        const Variant& v = ids[i];
        const rt::TVarType t = v.VarType();
        if (v.IsIntegral()) {
            out.push_back(v.AsInt64());
            continue;
        }
        const double d = t == rt::varDouble || t == rt::varSingle ? v.AsDouble() : 0.5;
        if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.0e15)
            throw EJobRejected(kvx::FillText(w.MessageIdNotWhole, {std::to_string(i - ids.LowBound() + 1)}));
        out.push_back(static_cast<int64_t>(d));
    }
    return out;
}

// UnreadMessages (user): the user's unread messages, the latest kMaxUnreadMessages, oldest first; each
// [id, moment (a date), request number, run index, subject, body].
Variant InboxAnswer(IStore& store, const std::string& user) {
    std::vector<Variant> rows;
    for (const StoredNotice& n : store.UnreadMessages(user, kMaxUnreadMessages))
        rows.push_back(rt::VarArrayOf(
            {Variant(static_cast<long long>(n.Id)), Variant(rt::TDateTime(n.CreatedAt)), Wide(n.RequestNo),
             Variant(static_cast<long long>(n.RunIndex)), Wide(n.Subject), Wide(n.Body)}));
    return ArrayOf(rows);
}

// ---- a user's jobs ----

// A moment, or null for none.
Variant MomentOrNull(double at) {
    return at == 0 ? Variant::Null() : Variant(rt::TDateTime(at));
}

// ListJobs (user, all[, zoned]): each job [request, program, company, database, user, mode (JobModeCode),
// status, state, next run's index, next run (null: none), received, last run's index, its status, when it
// ended (null: no run has ended), its report files (done) or why it failed or was missed]. Zoned (true):
// the moments on the wall clock of the job's zone, and after them [zone name, main conditions, when the
// last run's failed attempt is tried again (null: it is not)].
Variant JobsAnswer(const std::vector<JobListing>& jobs, bool zoned) {
    std::vector<Variant> rows;
    for (const JobListing& l : jobs) {
        const JobRecord& j = l.Job;
        const bool pending = j.Planned && j.NextRun;
        const RunRecord none;
        const RunRecord& last = l.LastRun ? *l.LastRun : none;
        std::optional<TJobView> view;
        if (zoned) view.emplace(j);
        const auto moment = [&](double at) { return MomentOrNull(view ? view->Local(at) : at); };
        std::vector<Variant> row{Wide(j.RequestNo),
                                 Wide(j.Summary.ProgramId),
                                 Wide(j.Summary.CompanyId),
                                 Wide(j.Summary.DbName),
                                 Wide(j.Summary.UserId),
                                 Wide(JobModeCode(j.Summary)),
                                 Wide(j.Cancelled ? "cancelled" : j.Status),
                                 Wide(j.State),
                                 Variant(static_cast<long long>(pending ? j.NextIndex : 0)),
                                 pending ? moment(*j.NextRun) : Variant::Null(),
                                 moment(j.ReceivedAt),
                                 Variant(static_cast<long long>(last.RunIndex)),
                                 Wide(last.Status),
                                 moment(last.FinishedAt),
                                 Wide(last.Status == "done" ? last.ReportFile : last.ErrorText)};
        if (view) {
            row.push_back(Wide(view->ZoneName));
            row.push_back(Wide(view->Conditions));
            row.push_back(last.RetryAt ? moment(*last.RetryAt) : Variant::Null());
        }
        rows.push_back(rt::VarArrayOf(row));
    }
    return ArrayOf(rows);
}

// JobRuns (user, request[, zoned]): each run [index (below zero: on demand), due, status, attempts, started
// (null: not yet), ended (null: not yet), report files, error (why it failed or was missed, or the failed
// attempt of a run waiting to be tried again)]. Zoned (true): the moments on the wall clock of the job's
// zone, and after them [zone name, next attempt (null: none)].
Variant RunsAnswer(const std::vector<RunRecord>& runs, const std::optional<TJobView>& view) {
    std::vector<Variant> rows;
    const auto moment = [&](double at) { return MomentOrNull(view ? view->Local(at) : at); };
    for (const RunRecord& r : runs) {
        std::vector<Variant> row{Variant(static_cast<long long>(r.RunIndex)),
                                 Variant(rt::TDateTime(view ? view->Local(r.DueAt) : r.DueAt)),
                                 Wide(r.Status),
                                 Variant(r.Attempts),
                                 moment(r.StartedAt),
                                 moment(r.FinishedAt),
                                 Wide(r.ReportFile),
                                 Wide(r.ErrorText)};
        if (view) {
            row.push_back(Wide(view->ZoneName));
            row.push_back(r.RetryAt ? moment(*r.RetryAt) : Variant::Null());
        }
        rows.push_back(rt::VarArrayOf(row));
    }
    return ArrayOf(rows);
}

// The optional third argument of ListJobs and JobRuns: whether the answer is told in the job's zone.
bool ZonedOf(const std::vector<Variant>& args, const TServerWords& w) {
    if (args.size() < 3) return false;
    try {
        return args[2].AsBoolean();
    } catch (const rt::Exception&) {
        throw EJobRejected(w.ZonedFlag);
    }
}

std::string RequestNoOf(const Variant& v, const TServerWords& w) {
    if (!v.IsText() || v.IsArray()) throw EJobRejected(w.RequestNoNotText);
    std::string number = v.AsString();
    if (number.empty() || number.size() > 64) throw EJobRejected(w.RequestNoSize);
    return number;
}

const char* const kRightsAllowed = "YYYYYYYY,YYYYYYYY,YYYYYYYY,YYYYYYYY,YYYYYYYY,YYYYYYYY";
const char* const kRightsDenied = "NNNNNNNN,NNNNNNNN,NNNNNNNN,NNNNNNNN,NNNNNNNN,NNNNNNNN";

} // namespace

TReportCounter::TReportCounter(std::shared_ptr<IStore> store, ModuleOptions options)
    : FStore(std::move(store)), FOptions(std::move(options)) {
    if (!FOptions.Clock) FOptions.Clock = rt::ClockNow;
    Publish("LoadTable", [this](Args& a) { return LoadTable(a); });
    Publish("InsertConTable", [this](Args& a) { return InsertConTable(a); });
    Publish("DeleteConTable", [this](Args& a) { return DeleteConTable(a); });
    Publish("ChangeConName", [this](Args& a) { return ChangeConName(a); });
    Publish("GetPower", [this](Args& a) { return GetPower(a); });
    Publish("Request", [this](Args& a) { return Request(a); });
    Publish("Request1", [this](Args& a) { return Request1(a); });
    Publish("UpdateStatus1", [this](Args& a) { return UpdateStatus1(a); });
    Publish("AS_GetRecords", [this](Args& a) { return GetRecords(a); });
    Publish("PreviewRuns", [this](Args& a) { return PreviewRuns(a); });
    Publish("UnreadMessages", [this](Args& a) { return UnreadMessages(a); });
    Publish("MarkMessagesRead", [this](Args& a) { return MarkMessagesRead(a); });
    Publish("RequestParams", [this](Args& a) { return RequestParams(a); });
    Publish("ListJobs", [this](Args& a) { return ListJobs(a); });
    Publish("JobRuns", [this](Args& a) { return JobRuns(a); });
    for (const char* name : {"PauseJob", "ResumeJob", "CancelJob", "RunJobNow"})
        Publish(name, [this, name](Args& a) { return ChangeJob(a, name); });
    Publish("SQLType", [this](Args& a) {
        Need(a, 0, "SQLType");
        return Variant(SqlType());
    });
    Publish("PrinterName", [this](Args& a) {
        Need(a, 0, "PrinterName");
        return Wide(FOptions.Printer);
    });
    Publish("ErrorDescript", [this](Args& a) {
        Need(a, 0, "ErrorDescript");
        std::lock_guard lock(FMutex);
        return Wide(FLastError);
    });
}

void TReportCounter::Publish(const std::string& name, Method m) {
    FNames.insert(rt::UpperCase(name));
    AddMethod(name, std::move(m));
}

Variant TReportCounter::Invoke(const std::string& name, rt::DispatchKind kind, std::vector<Variant>& args) {
    if (!FNames.count(rt::UpperCase(name)))
        throw rt::EOleSysError("Unknown name \"" + name + "\" on " + kProgId, rt::hr::DISP_E_UNKNOWNNAME);
    if (kind == rt::DispatchKind::PropertyPut)
        throw rt::EOleSysError("\"" + name + "\" cannot be assigned", rt::hr::DISP_E_MEMBERNOTFOUND);
    return TAutoObject::Invoke(name, kind, args);
}

std::string TReportCounter::Failed(const std::string& text) {
    std::lock_guard lock(FMutex);
    FLastError = text;
    return text;
}

Variant TReportCounter::Answer(const std::function<Variant()>& call,
                               const std::function<Variant(const std::string&)>& failed) {
    try {
        return call();
    } catch (const EJobRejected& e) {
        return failed(Failed(e.Message()));
    } catch (const EStoreError& e) {
        return failed(Failed(e.Message()));
    }
}

rt::TDateTime TReportCounter::Now() const {
    return FOptions.Clock();
}

// ---- condition schemes ----

Variant TReportCounter::LoadTable(Args& args) {
    Need(args, 1, "LoadTable");
    const Variant& a = args[0];
    if (!a.IsArray() || a.DimCount() != 1 || a.ElementCount() != 2 || !a[a.LowBound()].IsText() ||
        !a[a.LowBound() + 1].IsText())
        throw rt::EOleSysError("LoadTable expects the array [user id, program id]",
                               rt::hr::DISP_E_TYPEMISMATCH);
    const std::string user = a[a.LowBound()].AsString();
    std::lock_guard lock(FMutex);
    if (FSelected && user != FSelUser)
        throw rt::EOleException(kvx::FillText(ServerWordsOf(FLanguage).UserSwitch, {FSelUser, user}));
    FSelUser = user;
    FSelProgram = a[a.LowBound() + 1].AsString();
    FSelected = true;
    return Variant();
}

std::string TReportCounter::SessionUser() {
    std::lock_guard lock(FMutex);
    return FSelected ? FSelUser : std::string();
}

namespace {

// Refuses a scheme that does not belong to the session's user (who must be known).
void CheckOwnScheme(const SchemeKey& key, const std::string& sessionUser, const TServerWords& w) {
    if (sessionUser.empty()) throw EJobRejected(w.NotLoggedIn);
    if (key.Creator != sessionUser)
        throw EJobRejected(kvx::FillText(w.OthersScheme, {key.Name, key.Creator, sessionUser}));
}

} // namespace

namespace {

constexpr int kSchemeFields = 6;

// A scheme row as the provider answers it, and its size on the wire (with the brackets and commas that
// join it to the others).
struct SchemeAnswerRow {
    Variant Fields[kSchemeFields];
    size_t Bytes = 0;
};

SchemeAnswerRow AnswerRowOf(const SchemeRow& row) {
    SchemeAnswerRow r;
    const std::string* texts[kSchemeFields] = {&row.Key.Name,   &row.Key.Creator, &row.Key.Programme,
                                               &row.SCondition, &row.VCondition,  &row.CreateDate};
    for (int f = 0; f < kSchemeFields; ++f) {
        r.Fields[f] = Wide(*texts[f]);
        r.Bytes += rt::wire::EncodedSize(r.Fields[f]) + 1;
    }
    return r;
}

} // namespace

// AS_GetRecords (provider): the whole selection at once, as older clients ask for it; refused when it
// would come to more than SchemeWholeBytes. AS_GetRecords (provider, from): a part of it, from the first
// scheme (from null or empty) or after the scheme named from, of at most SchemePartBytes (one scheme
// at least); the answer's fourth element names where the next part starts, null after the last part.
Variant TReportCounter::GetRecords(Args& args) {
    if (args.size() != 1 && args.size() != 2)
        throw rt::EOleSysError("AS_GetRecords expects 1 or 2 argument(s), got " + std::to_string(args.size()),
                               rt::hr::DISP_E_BADPARAMCOUNT);
    if (!args[0].IsText() || !rt::SameText(args[0].AsString(), kSchemeProvider))
        throw rt::EOleException("Provider \"" + rt::VarToStr(args[0]) + "\" not found");
    const bool inParts = args.size() == 2;
    std::optional<std::string> after;
    if (inParts && !args[1].IsNull() && !args[1].IsEmpty()) {
        if (!args[1].IsText() || args[1].IsArray())
            throw rt::EOleSysError("AS_GetRecords: where to go on from should be a scheme name",
                                   rt::hr::DISP_E_TYPEMISMATCH);
        after = args[1].AsString();
    }
    std::string user, program;
    bool selected;
    {
        std::lock_guard lock(FMutex);
        selected = FSelected;
        user = FSelUser;
        program = FSelProgram;
    }
    // The rows are read from the store a part at a time, and each row's encoded size is counted before
    // it joins the answer: the answer never grows past its bound, whatever the texts hold.
    const size_t limit = inParts ? FOptions.SchemePartBytes : FOptions.SchemeWholeBytes;
    // Whole selections are built one at a time, by all sessions together: a crowd of older clients
    // costs the memory of one such answer in the making, not one each.
    static std::mutex wholeReads;
    std::unique_lock<std::mutex> whole(wholeReads, std::defer_lock);
    if (!inParts) whole.lock();
    std::vector<SchemeAnswerRow> rows;
    size_t bytes = 0;
    bool more = false;
    while (selected) {
        IStore::SchemePart part;
        try {
            part = FStore->ListSchemesAfter(user, program, after, limit - std::min(bytes, limit));
        } catch (const EStoreError& e) {
            throw rt::EOleException(Failed(e.Message()));
        }
        bool full = false;
        for (const SchemeRow& stored : part.Rows) {
            SchemeAnswerRow row = AnswerRowOf(stored);
            if (bytes + row.Bytes > limit && !(inParts && rows.empty())) {
                full = true;
                break;
            }
            bytes += row.Bytes;
            rows.push_back(std::move(row));
            after = stored.Key.Name;
        }
        more = full || part.More;
        if (!more || inParts) break;
        if (full)
            throw rt::EOleException(Failed("用户 \"" + user + "\" 的条件方案超过一次回答的上限 (" +
                                           std::to_string(limit) + " 字节), 需要分段读取: 请更新客户端程序"));
    }
    static const char* const names[kSchemeFields] = {"NCONDITION", "CREATOR",    "PROGRAMME",
                                                     "SCONDITION", "VCONDITION", "CREATE_DATE"};
    Variant fieldNames = rt::VarArrayCreate({0, kSchemeFields - 1});
    for (int f = 0; f < kSchemeFields; ++f) fieldNames[f] = Wide(names[f]);
    Variant data = rt::VarArrayCreate({0, static_cast<int>(rows.size()) - 1, 0, kSchemeFields - 1});
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
        for (int f = 0; f < kSchemeFields; ++f)
            data(r, f) = std::move(rows[static_cast<size_t>(r)].Fields[f]);
    if (!inParts) return rt::VarArrayOf({fieldNames, data});
    Variant types = rt::VarArrayCreate({0, kSchemeFields - 1});
    for (int f = 0; f < kSchemeFields; ++f) types[f] = Wide("WideString");
    return rt::VarArrayOf({fieldNames, data, types, more && after ? Wide(*after) : Variant::Null()});
}

Variant TReportCounter::InsertConTable(Args& args) {
    Need(args, 1, "InsertConTable");
    const TServerWords& w = ServerWordsOf(FLanguage);
    return Answer(
        [&] {
            const Variant& a = args[0];
            if (!a.IsArray() || a.DimCount() != 1 || a.ElementCount() != 7) throw EJobRejected(w.SchemeShape);
            const int lo = a.LowBound();
            for (int i = 0; i < 6; ++i)
                if (!a[lo + i].IsText())
                    throw EJobRejected(kvx::FillText(w.SchemeNotText, {std::to_string(i)}));
            SchemeRow row;
            row.Key = KeyOf(rt::VarArrayOf({a[lo], a[lo + 1], a[lo + 3]}), w, w.Scheme);
            CheckSchemeName(row.Key.Name, w);
            row.CreateDate = a[lo + 2].AsString();
            if (!IsYmd(row.CreateDate)) throw EJobRejected(w.CreateDate);
            row.SCondition = a[lo + 4].AsString();
            row.VCondition = a[lo + 5].AsString();
            for (const std::string* text : {&row.SCondition, &row.VCondition})
                if (text->size() > kMaxSchemeText)
                    throw EJobRejected(kvx::FillText(
                        w.SchemeTooLarge, {std::to_string(text->size()), std::to_string(kMaxSchemeText)}));
            bool replace;
            try {
                replace = a[lo + 6].AsBoolean();
            } catch (const rt::Exception&) {
                throw EJobRejected(w.ReplaceFlag);
            }
            // A session saves only for its own user; replacing needs that user known, so that a save
            // never overwrites another user's scheme.
            const std::string user = SessionUser();
            if (!user.empty() || replace) CheckOwnScheme(row.Key, user, w);
            if (FStore->CountSchemes(row.Key.Creator, row.Key.Programme) >= FOptions.MaxSchemesPerProgram) {
                // Full: only a scheme that is there already may be saved over.
                if (!FStore->HasScheme(row.Key))
                    throw EJobRejected(
                        kvx::FillText(w.TooManySchemes, {row.Key.Creator, row.Key.Programme,
                                                         std::to_string(FOptions.MaxSchemesPerProgram)}));
            }
            switch (FStore->InsertScheme(row, replace, Now())) {
            case StoreResult::Exists:
                return Wide(Failed(kvx::FillText(w.SchemeExists, {row.Key.Name})));
            default:
                return Wide("");
            }
        },
        Wide);
}

Variant TReportCounter::DeleteConTable(Args& args) {
    Need(args, 1, "DeleteConTable");
    const TServerWords& w = ServerWordsOf(FLanguage);
    return Answer(
        [&] {
            const SchemeKey key = KeyOf(args[0], w, w.Scheme);
            CheckOwnScheme(key, SessionUser(), w);
            if (FStore->DeleteScheme(key) == StoreResult::NotFound)
                return Wide(Failed(kvx::FillText(w.SchemeMissing, {key.Name})));
            return Wide("");
        },
        Wide);
}

Variant TReportCounter::ChangeConName(Args& args) {
    Need(args, 2, "ChangeConName");
    const TServerWords& w = ServerWordsOf(FLanguage);
    return Answer(
        [&] {
            const SchemeKey from = KeyOf(args[0], w, w.OldScheme);
            const SchemeKey to = KeyOf(args[1], w, w.NewScheme);
            CheckSchemeName(to.Name, w);
            const std::string user = SessionUser();
            CheckOwnScheme(from, user, w);
            CheckOwnScheme(to, user, w); // nor given away to another user
            switch (FStore->RenameScheme(from, to, Now())) {
            case StoreResult::NotFound:
                return Wide(Failed(kvx::FillText(w.SchemeMissing, {from.Name})));
            case StoreResult::Exists:
                return Wide(Failed(kvx::FillText(w.SchemeExists, {to.Name})));
            default:
                return Wide("");
            }
        },
        Wide);
}

// ---- server settings and rights ----

int TReportCounter::SqlType() {
    // The database's setting, a number 0..255; without one (or with one that is no such number) the
    // server's configured value.
    std::optional<std::string> stored;
    try {
        stored = FStore->FindSetting("SQLType");
    } catch (const EStoreError& e) {
        throw rt::EOleException(Failed(e.Message()));
    }
    if (stored) {
        const std::string text = rt::Trim(*stored);
        int32_t value = 0;
        if (rt::TryStrToInt(text, value) && value >= 0 && value <= 255) return value;
    }
    return FOptions.SqlType;
}

Variant TReportCounter::GetPower(Args& args) {
    Need(args, 1, "GetPower");
    const Variant& a = args[0];
    if (!a.IsArray() || a.DimCount() != 1 || a.ElementCount() < 3)
        throw rt::EOleSysError("GetPower expects the array [database name, user id, program id, \"\"]",
                               rt::hr::DISP_E_TYPEMISMATCH);
    const int lo = a.LowBound();
    const std::string db = rt::VarToStr(a[lo]), user = rt::VarToStr(a[lo + 1]),
                      program = rt::VarToStr(a[lo + 2]);
    std::optional<RightsRecord> found;
    try {
        found = FStore->FindRights(db, user, program);
    } catch (const EStoreError& e) {
        throw rt::EOleException(Failed(e.Message()));
    }
    if (!found)
        found = RightsRecord{FOptions.DenyWithoutRights ? kRightsDenied : kRightsAllowed, "", "", "", {}};
    const RightsRecord& r = *found;
    // The arrays are built from their elements, each text converted once and moved in.
    std::vector<Variant> items;
    items.reserve(r.BaseLimitItems.size() + 1);
    items.emplace_back(static_cast<int>(r.BaseLimitItems.size()));
    for (const std::string& item : r.BaseLimitItems) items.push_back(Wide(item));
    std::vector<Variant> record;
    record.reserve(6);
    for (const std::string* text : {&user, &r.Rights, &r.Text2, &r.Text3, &r.BaseLimitPrefix})
        record.push_back(Wide(*text));
    record.push_back(rt::VarArrayOf(std::move(items)));
    return rt::VarArrayOf(std::move(record));
}

// ---- jobs and requests ----

std::string TReportCounter::StoreJob(const Variant& job, const char* origin, const std::string& computer) {
    JobRecord record;
    const TServerWords& words = ServerWordsOf(FLanguage);
    record.Summary = SummaryOf(ReadArrivedJob(job, FLanguage));
    try {
        record.ParamsText = rt::wire::EncodeVariant(job);
    } catch (const rt::wire::EWireError& e) {
        throw EJobRejected(kvx::FillText(words.CannotStore, {e.Message()}));
    }
    if (record.ParamsText.size() > kMaxJobBytes)
        throw EJobRejected(kvx::FillText(
            words.JobTooLarge, {std::to_string(record.ParamsText.size()), std::to_string(kMaxJobBytes)}));
    if (computer.size() > kMaxComputerName)
        throw EJobRejected(kvx::FillText(words.ComputerTooLong, {std::to_string(kMaxComputerName)}));
    record.Origin = origin;
    if (std::string(origin) == "Request1")
        record.Status = "registered";
    else
        record.Status = record.Summary.GenMode == 2 ? "scheduled" : "queued";
    record.Computer = computer;
    const rt::TDateTime now = Now();
    record.ReceivedAt = record.StatusAt = now;
    return FStore->AddJob(std::move(record), YmdOf(now));
}

Variant TReportCounter::Request(Args& args) {
    Need(args, 1, "Request");
    return Answer([&] { return Wide(StoreJob(args[0], "Request", "")); }, RequestFailed);
}

Variant TReportCounter::Request1(Args& args) {
    Need(args, 2, "Request1");
    return Answer(
        [&] {
            if (!args[1].IsText()) throw EJobRejected(ServerWordsOf(FLanguage).ComputerNotText);
            return Wide(StoreJob(args[0], "Request1", args[1].AsString()));
        },
        RequestFailed);
}

Variant TReportCounter::UpdateStatus1(Args& args) {
    Need(args, 3, "UpdateStatus1");
    const std::string number = rt::VarToStr(args[0]);
    std::string error = rt::VarToStr(args[1]);
    if (error.size() > kMaxStatusError) {
        // Cut at a character's start, so that the text stays valid UTF-8.
        size_t cut = kMaxStatusError;
        while (cut > 0 && (static_cast<unsigned char>(error[cut]) & 0xC0) == 0x80) --cut;
        error.resize(cut);
    }
    double at = Now();
    if (args[2].VarType() == rt::varDate || args[2].VarType() == rt::varDouble) at = args[2].AsDouble();
    try {
        // Only registrations take status reports: a queued job is not to be marked done from outside.
        if (FStore->UpdateJobStatus(number, "Request1", error.empty() ? "done" : "failed", error, at))
            return Variant(true);
        Failed(kvx::FillText(ServerWordsOf(FLanguage).RequestMissing, {number}));
    } catch (const EStoreError& e) {
        Failed(e.Message());
    }
    return Variant(false);
}

Variant TReportCounter::PreviewRuns(Args& args) {
    Need(args, 2, "PreviewRuns");
    return Answer([&] { return PreviewAnswer(args[0], args[1], FLanguage); }, RequestFailed);
}

// ---- system messages ----

std::string TReportCounter::CallerUser(const Variant& user, const char* TServerWords::*what) {
    const TServerWords& w = ServerWordsOf(FLanguage);
    if (!user.IsText() || user.IsArray()) throw EJobRejected(w.UserNotText);
    const std::string id = user.AsString();
    if (id.empty() || id.size() > 64 || id.find_first_not_of(' ') == std::string::npos)
        throw EJobRejected(w.UserSize);
    for (unsigned char c : id)
        if (c < 0x20 || c == 0x7F) throw EJobRejected(w.UserControl);
    const std::string session = SessionUser();
    if (!session.empty() && session != id)
        throw EJobRejected(kvx::FillText(w.OthersData, {session, id, w.*what}));
    return id;
}

Variant TReportCounter::UnreadMessages(Args& args) {
    Need(args, 1, "UnreadMessages");
    return Answer([&] { return InboxAnswer(*FStore, CallerUser(args[0])); }, RequestFailed);
}

Variant TReportCounter::MarkMessagesRead(Args& args) {
    Need(args, 2, "MarkMessagesRead");
    return Answer(
        [&] {
            const std::string user = CallerUser(args[0]);
            const std::vector<int64_t> ids = IdsOf(args[1], ServerWordsOf(FLanguage));
            return Variant(static_cast<int>(FStore->MarkMessagesRead(user, ids, Now().Val)));
        },
        RequestFailed);
}

// ---- a user's jobs ----

Variant TReportCounter::ListJobs(Args& args) {
    Need(args, args.size() == 3 ? 3 : 2, "ListJobs");
    return Answer(
        [&] {
            const TServerWords& w = ServerWordsOf(FLanguage);
            const std::string user = CallerUser(args[0], &TServerWords::Jobs);
            bool all = false;
            try {
                all = args[1].AsBoolean();
            } catch (const rt::Exception&) {
                throw EJobRejected(w.AllFlag);
            }
            const bool zoned = ZonedOf(args, w);
            return JobsAnswer(TJobControl(*FStore, TJobActor::Of(*FStore, user), FLanguage).List(all), zoned);
        },
        RequestFailed);
}

Variant TReportCounter::JobRuns(Args& args) {
    Need(args, args.size() == 3 ? 3 : 2, "JobRuns");
    return Answer(
        [&] {
            const TServerWords& w = ServerWordsOf(FLanguage);
            const std::string user = CallerUser(args[0], &TServerWords::Jobs);
            const std::string number = RequestNoOf(args[1], w);
            const bool zoned = ZonedOf(args, w);
            TJobControl jobs(*FStore, TJobActor::Of(*FStore, user), FLanguage);
            const std::vector<RunRecord> runs = jobs.Runs(number);
            std::optional<TJobView> view;
            if (zoned)
                if (const std::optional<JobRecord> job = FStore->FindJob(number)) view.emplace(*job);
            return RunsAnswer(runs, view);
        },
        RequestFailed);
}

// PauseJob, ResumeJob, CancelJob (user, request): true; RunJobNow (user, request): the new run's index.
Variant TReportCounter::ChangeJob(Args& args, const char* name) {
    Need(args, 2, name);
    return Answer(
        [&] {
            const std::string user = CallerUser(args[0], &TServerWords::Jobs);
            const std::string number = RequestNoOf(args[1], ServerWordsOf(FLanguage));
            TJobControl jobs(*FStore, TJobActor::Of(*FStore, user), FLanguage);
            const double now = Now().Val;
            const std::string op = name;
            if (op == "RunJobNow") return Variant(static_cast<long long>(jobs.RunNow(number, now)));
            if (op == "PauseJob")
                jobs.Pause(number, now);
            else if (op == "ResumeJob")
                jobs.Resume(number, now);
            else
                jobs.Cancel(number, now);
            return Variant(true);
        },
        RequestFailed);
}

// ---- requests ----

Variant TReportCounter::RequestParams(Args& args) {
    Need(args, 2, "RequestParams");
    return Answer(
        [&] {
            const TServerWords& w = ServerWordsOf(FLanguage);
            const std::string user = CallerUser(args[0], &TServerWords::Requests);
            if (!args[1].IsText() || args[1].IsArray()) throw EJobRejected(w.RequestNoNotText);
            const std::string number = args[1].AsString();
            // Another user's request is answered as an unknown one: a user learns nothing of others'.
            const std::optional<JobRecord> job = FStore->FindJob(number);
            if (!job || job->Summary.UserId != user)
                throw EJobRejected(kvx::FillText(w.RequestMissing, {number}));
            try {
                return rt::wire::DecodeVariant(job->ParamsText);
            } catch (const std::exception& e) {
                throw EJobRejected(kvx::FillText(w.RequestUnreadable, {number, e.what()}));
            }
        },
        RequestFailed);
}

} // namespace appsrv
