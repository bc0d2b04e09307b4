/*
 * Turns a finished run and the job's entry 12 into notices and writes mail notices into a maildir.
 * ComposeNotices reads the entry either as a recipient list or as an earlier client's alert kind
 * and feeds each recipient to a TComposer, which words the texts once (ComposeTexts, in the run's
 * language) and drops duplicate notices. RenderMail formats one mail notice as a MIME message with
 * encoded headers and a base64 body; DeliverMail writes it to tmp/ and renames it into new/ or
 * over a copy the reader already moved to cur/. The file name and Message-ID come from one hash of
 * request, run, recipient and address, so the same notice always lands on the same name. Every
 * text from the job is passed through CleanText before it reaches a notice.
 */
#include "Notices.h"
#include "StoreInterface.h"

#include "core/DateTime.h"
#include "core/SysUtils.h"
#include "core/Utf8.h"
#include "support/RecipientList.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace appsrv {
namespace {

// Bounds on what a job may ask for.
constexpr size_t kMaxIdBytes = 128;
// Reasons past this count are summed up by a single "; …" (see TComposer::Problem).
constexpr size_t kMaxProblems = 20;

// ---- texts ----

bool IsControl(char32_t cp) {
    // C0, DEL and the C1 range, plus U+2028 and U+2029 which readers may also take as line breaks.
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029;
}

// Text fit for a notice: well-formed UTF-8 (anything else becomes U+FFFD), no control characters (a
// tab or, unless line feeds are kept, a line break becomes a blank; CR LF and a lone CR become a line
// feed), at most maxChars characters (a longer text is cut and ends in an ellipsis).
std::string CleanText(std::string_view text, bool keepLineFeeds, size_t maxChars) {
    // Example with keepLineFeeds false and maxChars 3: "a\r\nb\tcd" gives "a b" followed by the
    // ellipsis, since the CR LF and the tab each become a blank and "c" is the fourth character.
    std::string out;
    // Reserves room for maxChars characters of up to 4 UTF-8 bytes each, never more than the
    // input's size.
    out.reserve(std::min(text.size(), maxChars * 4));
    size_t chars = 0;
    for (size_t pos = 0; pos < text.size();) {
        char32_t cp = rt::DecodeUtf8(text, pos, 0xFFFD);
        // CR LF is consumed as one line feed, and a lone CR becomes one too, so Windows and old
        // Mac breaks count as a single character.
        if (cp == '\r') {
            if (pos < text.size() && text[pos] == '\n') ++pos;
            cp = '\n';
        }
        // Line breaks and tabs are handled before the control test, because both are themselves
        // control characters and would otherwise be dropped.
        if (cp == '\n') {
            if (!keepLineFeeds) cp = ' ';
        } else if (cp == '\t') {
            cp = ' ';
        } else if (IsControl(cp)) {
            // Other control characters vanish without counting against maxChars.
            continue;
        }
        // The ellipsis is added only when a further character remains after maxChars of them, so a
        // text of exactly maxChars characters is kept whole; the ellipsis is one character beyond
        // the limit.
        if (chars == maxChars) {
            out += "…";
            break;
        }
        rt::AppendUtf8(cp, out);
        ++chars;
    }
    return out;
}

// Strips only blanks and tabs; a text of nothing else becomes empty.
std::string Trim(std::string_view s) {
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    const size_t e = s.find_last_not_of(" \t");
    return std::string(s.substr(b, e - b + 1));
}

// Whether a text has a control character (any of C0, DEL, C1, or the Unicode line separators) or is not
// well-formed UTF-8.
bool HasControlOrBadBytes(std::string_view s) {
    // Unlike CleanText, this decodes without a replacement, so a malformed sequence comes back as
    // rt::NotUtf8 and is reported.
    for (size_t pos = 0; pos < s.size();) {
        const char32_t cp = rt::DecodeUtf8(s, pos);
        if (cp == rt::NotUtf8 || IsControl(cp)) return true;
    }
    return false;
}

// ---- the texts of a notice ----

// A local date-time value within the calendar the system knows (1753-01-01 .. 9999-12-31).
bool IsMoment(double d) {
    return std::isfinite(d) && d >= -53690 && d < 2958466;
}

// The words of a notice in each language the server writes notices in.
struct TNoticeWords {
    // The words that are spliced together into subject, body and short body; the English set
    // leaves RunSuffix and RunsSuffix empty.
    const char *Report, *Done, *Failed, *Request, *RunPrefix, *RunSuffix, *RunOnce, *BodyDone, *BodyFailed;
    // A run asked for beside the schedule, after its number ("*1").
    const char* OnDemand;
    const char *RequestNo, *Runs, *RunsSuffix, *Result, *ResultDone, *ResultFailed, *ReportFile, *Error;
    const char *FinishedAt, *Company, *Database, *User, *ShortDone, *ShortFailed, *Unknown, *UnknownError;
    // A suspended job: the subject's words, and the sentence before and after the number of failed runs.
    const char *Suspended, *SuspendedPrefix, *SuspendedSuffix;
    // The name a mail comes from.
    const char* Sender;
};

// The three sets are built once on first call; any language value not listed falls back to the
// simplified Chinese words.
const TNoticeWords& WordsOf(NoticeLanguage language) {
    static const TNoticeWords chs{
        .Report = "报表",
        .Done = "报表作业已完成",
        .Failed = "报表作业失败",
        .Request = " 请求 ",
        .RunPrefix = "第 ",
        .RunSuffix = " 次执行",
        .RunOnce = "单次执行",
        .BodyDone = " 的报表作业已完成。",
        .BodyFailed = " 的报表作业执行失败。",
        .OnDemand = "立即执行",
        .RequestNo = "请求编号: ",
        .Runs = "执行次数: ",
        .RunsSuffix = " 次",
        .Result = "结果: ",
        .ResultDone = "完成",
        .ResultFailed = "失败",
        .ReportFile = "报表文件: ",
        .Error = "错误信息: ",
        .FinishedAt = "完成时间: ",
        .Company = "公司: ",
        .Database = "数据库: ",
        .User = "提交用户: ",
        .ShortDone = "已完成",
        .ShortFailed = "失败: ",
        .Unknown = "未知",
        .UnknownError = "未知错误",
        .Suspended = "报表作业已暂停",
        .SuspendedPrefix = "此作业已连续 ",
        .SuspendedSuffix = " 次执行失败, 已暂停, 不再执行; 排除原因后请恢复作业。",
        .Sender = "报表服务器",
    };
    static const TNoticeWords cht{
        .Report = "報表",
        .Done = "報表作業已完成",
        .Failed = "報表作業失敗",
        .Request = " 請求 ",
        .RunPrefix = "第 ",
        .RunSuffix = " 次執行",
        .RunOnce = "單次執行",
        .BodyDone = " 的報表作業已完成。",
        .BodyFailed = " 的報表作業執行失敗。",
        .OnDemand = "立即執行",
        .RequestNo = "請求編號: ",
        .Runs = "執行次數: ",
        .RunsSuffix = " 次",
        .Result = "結果: ",
        .ResultDone = "完成",
        .ResultFailed = "失敗",
        .ReportFile = "報表檔案: ",
        .Error = "錯誤訊息: ",
        .FinishedAt = "完成時間: ",
        .Company = "公司: ",
        .Database = "資料庫: ",
        .User = "提交使用者: ",
        .ShortDone = "已完成",
        .ShortFailed = "失敗: ",
        .Unknown = "未知",
        .UnknownError = "未知錯誤",
        .Suspended = "報表作業已暫停",
        .SuspendedPrefix = "此作業已連續 ",
        .SuspendedSuffix = " 次執行失敗, 已暫停, 不再執行; 排除原因後請恢復作業。",
        .Sender = "報表伺服器",
    };
    static const TNoticeWords eng{
        .Report = "Report",
        .Done = "Report job done",
        .Failed = "Report job failed",
        .Request = " request ",
        .RunPrefix = "run ",
        .RunSuffix = "",
        .RunOnce = "single run",
        .BodyDone = ": the report job is done.",
        .BodyFailed = ": the report job failed.",
        .OnDemand = "run now",
        .RequestNo = "Request: ",
        .Runs = "Run: ",
        .RunsSuffix = "",
        .Result = "Result: ",
        .ResultDone = "done",
        .ResultFailed = "failed",
        .ReportFile = "Report file: ",
        .Error = "Error: ",
        .FinishedAt = "Finished at: ",
        .Company = "Company: ",
        .Database = "Database: ",
        .User = "Submitted by: ",
        .ShortDone = "done",
        .ShortFailed = "failed: ",
        .Unknown = "unknown",
        .UnknownError = "unknown error",
        .Suspended = "Report job suspended",
        .SuspendedPrefix = "The job failed ",
        .SuspendedSuffix = " runs in a row and is suspended: no further run is produced until it is resumed.",
        .Sender = "Report server",
    };
    switch (language) {
    case NoticeLanguage::Cht:
        return cht;
    case NoticeLanguage::Eng:
        return eng;
    case NoticeLanguage::Chs:
        break;
    }
    return chs;
}

// A value outside the calendar, NaN or infinite prints the language's word for unknown instead of
// a date.
std::string MomentText(double d, const TNoticeWords& w) {
    if (!IsMoment(d)) return w.Unknown;
    return rt::FormatDateTime("yyyy-mm-dd hh:nn:ss", rt::TDateTime(d));
}

// A run as the notices name it: "第 3 次执行" (suffix ends the number); a run on demand by the number
// the jobs list gives it, "立即执行 *1"; a request that runs once "单次执行".
std::string RunText(int64_t runIndex, const TNoticeWords& w, const char* suffix) {
    // Run 0 is a single-run request, a negative index is a run on demand, and a positive index is
    // the scheduled run's number.
    if (runIndex == 0) return w.RunOnce;
    if (runIndex < 0) return w.OnDemand + (" " + RunNumberText(runIndex));
    return w.RunPrefix + std::to_string(runIndex) + suffix;
}

struct TTexts {
    std::string Subject, Body, ShortBody;
};

// All texts of one run are worded once here and shared by every notice the composer adds; each
// job-supplied part is cleaned and clipped to its own length.
TTexts ComposeTexts(const TRunOutcome& o) {
    const TNoticeWords& w = WordsOf(o.Language);
    const std::string program = o.ProgramId.empty() ? w.Report : CleanText(o.ProgramId, false, 64);
    const std::string request = CleanText(o.RequestNo, false, 64);
    const std::string run = RunText(o.RunIndex, w, w.RunSuffix);
    const std::string moment = MomentText(o.FinishedAt, w);
    const std::string error = o.ErrorText.empty() ? w.UnknownError : CleanText(o.ErrorText, true, 2000);
    // Only a failed run can announce a suspension, and only when SuspendedAfter counts at least
    // one failed run.
    const bool suspended = !o.Ok && o.SuspendedAfter > 0;
    const std::string suspension =
        suspended ? w.SuspendedPrefix + std::to_string(o.SuspendedAfter) + w.SuspendedSuffix : std::string();
    TTexts t;
    // The subject picks suspended over failed; e.g. "Report job failed: P request R7 (run 3)" in
    // English.
    t.Subject = std::string(suspended ? w.Suspended
                            : o.Ok    ? w.Done
                                      : w.Failed) +
                ": " + program + w.Request + request + " (" + run + ")";
    std::string& b = t.Body;
    // The body leads with the outcome sentence, then the suspension notice if any, then one
    // labelled line per fact; company, database and user appear only when set.
    b = program + (o.Ok ? w.BodyDone : w.BodyFailed) + "\n\n";
    if (suspended) b += suspension + "\n\n";
    b += w.RequestNo + request + "\n";
    b += w.Runs + RunText(o.RunIndex, w, w.RunsSuffix) + "\n";
    b += w.Result + std::string(o.Ok ? w.ResultDone : w.ResultFailed) + "\n";
    if (o.Ok) {
        if (!o.ReportFile.empty()) b += w.ReportFile + CleanText(o.ReportFile, false, 1024) + "\n";
    } else {
        b += w.Error + error + "\n";
    }
    b += w.FinishedAt + moment + "\n";
    if (!o.CompanyId.empty()) b += w.Company + CleanText(o.CompanyId, false, 128) + "\n";
    if (!o.DbName.empty()) b += w.Database + CleanText(o.DbName, false, 128) + "\n";
    if (!o.UserId.empty()) b += w.User + CleanText(o.UserId, false, 128) + "\n";
    // The SMS text is one line: program, request, run, outcome with the error clipped to 60
    // characters, the finish moment, then the suspension sentence when there is one.
    t.ShortBody = program + w.Request + request + " (" + run + ") ";
    t.ShortBody +=
        o.Ok ? std::string(w.ShortDone)
             : w.ShortFailed + CleanText(o.ErrorText.empty() ? w.UnknownError : o.ErrorText, false, 60);
    t.ShortBody += ", " + moment;
    if (suspended) t.ShortBody += ". " + suspension;
    return t;
}

// ---- recipients ----

// A mobile number as digits with an optional leading "+"; blanks, hyphens, dots and parentheses between
// the digits are dropped. Empty when the text is no number.
std::string MobileNumber(const std::string& text) {
    // Example: "+86 (10) 1234-5678" gives "+861012345678"; "12a4" gives "" because a letter ends
    // the scan.
    std::string digits;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A '+' is kept only as the first non-blank character with no digit before it; any later
        // '+' falls to the next test and rejects the text.
        if (c >= '0' && c <= '9')
            digits += c;
        else if (c == '+' && digits.empty() && i == text.find_first_not_of(' '))
            digits += c;
        else if (c != ' ' && c != '-' && c != '.' && c != '(' && c != ')')
            return {};
    }
    // The leading '+' does not count: "+12" has two digits and is refused, and an empty text has
    // none.
    const size_t count = digits.size() - (digits.starts_with('+') ? 1 : 0);
    return count >= 3 && count <= 20 ? digits : std::string();
}

// Gathers the notices of one run: it holds the worded texts, records a reason for each recipient
// it skips, and drops a notice whose kind, id and address it has already added.
class TComposer {
public:
    // A null problem pointer means skipped recipients are dropped without a reason.
    TComposer(const TRunOutcome& outcome, std::string* problem)
        : FTexts(ComposeTexts(outcome)), FProblem(problem) {}

    // Reasons are joined by "; "; the 21st and later ones are only counted, and the 21st appends
    // "; …" once.
    void Problem(const std::string& reason) {
        if (!FProblem) return;
        if (++FProblems > kMaxProblems) {
            if (FProblems == kMaxProblems + 1) *FProblem += "; …";
            return;
        }
        if (!FProblem->empty()) *FProblem += "; ";
        *FProblem += reason;
    }

    // A recipient's id fit to address a notice: trimmed, not empty, no control characters, not too long.
    bool UsableId(const std::string& id, const std::string& label) {
        // Callers pass an id already trimmed, so a blank id also ends up here.
        if (id.empty()) {
            Problem(label + " 没有用户代号");
            return false;
        }
        // The length bound counts bytes, not characters.
        if (id.size() > kMaxIdBytes || HasControlOrBadBytes(id)) {
            Problem(label + " 的用户代号无效");
            return false;
        }
        return true;
    }

    // Mail and message notices carry the full body, SMS notices the short body; every notice
    // shares one subject.
    void Add(NoticeKind kind, const std::string& id, const std::string& address, const std::string& name) {
        // The set's insert result tells a new triple from a repeat, so a recipient listed twice
        // gets each notice once.
        if (!FSeen.emplace(static_cast<int>(kind), id, address).second) return;
        TNotice n{kind, id, address, FTexts.Subject, kind == NoticeKind::Sms ? FTexts.ShortBody : FTexts.Body,
                  name};
        FNotices.push_back(std::move(n));
    }

    // One list entry: the Msg flags in positions 0, 1 and 2 ask for a message, an SMS and a mail,
    // each only when the character there is 'Y'.
    void Recipient(long number, const kvx::TRecipient& entry) {
        const auto attr = [&](const char* key) { return entry.Attr(key); };
        // An entry whose id is unusable yields no notice of any kind, whatever its flags.
        const std::string id = Trim(attr("ID"));
        const std::string label = "收件人 R" + std::to_string(number);
        if (!UsableId(id, label)) return;
        const std::string who = "收件人 " + CleanText(id, false, 32);
        const std::string name = CleanText(Trim(attr("Name")), false, 64);
        const std::string msg = attr("Msg");
        // A Msg shorter than a position reads as 'N' there, e.g. "Y" asks for the message only.
        const auto flag = [&](size_t i) { return i < msg.size() && msg[i] == 'Y'; };
        // A message is addressed by the user id itself.
        if (flag(0)) Add(NoticeKind::Message, id, id, name);
        if (flag(1)) {
            const std::string mob = Trim(attr("Mob"));
            // Without a mobile number the SMS is addressed to the id, for the gateway to resolve.
            if (mob.empty()) {
                Add(NoticeKind::Sms, id, id, name);
            } else if (const std::string number = MobileNumber(mob); !number.empty()) {
                Add(NoticeKind::Sms, id, number, name);
            } else {
                Problem(who + " 的手机号码无效, 不发短信");
            }
        }
        // A mail without an address is addressed to the id; such a notice later goes to the
        // maildir rather than the relay.
        if (flag(2)) {
            const std::string mail = Trim(attr("Mail"));
            if (mail.empty())
                Add(NoticeKind::Mail, id, id, name);
            else if (IsMailAddress(mail))
                Add(NoticeKind::Mail, id, mail, name);
            else
                Problem(who + " 的邮箱地址无效, 不发邮件");
        }
    }

    // Moves the notices out, so a second call returns an empty list.
    std::vector<TNotice> Take() { return std::move(FNotices); }
    const TTexts& Texts() const { return FTexts; }

private:
    // Worded once in the constructor, before any recipient is added.
    TTexts FTexts;
    std::string* FProblem;
    // Counts every reason, including those past kMaxProblems that are no longer written.
    size_t FProblems = 0;
    // Keyed by kind, id and address, the same triple Add tests before adding.
    std::set<std::tuple<int, std::string, std::string>> FSeen;
    std::vector<TNotice> FNotices;
};

// A list that cannot be read as a whole yields no notice, and its error replaces any earlier
// reason.
std::vector<TNotice> FromList(const std::string& text, const TRunOutcome& outcome, std::string* problem) {
    const auto refuse = [problem](const std::string& reason) {
        if (problem) *problem = reason;
        return std::vector<TNotice>();
    };
    // Recipients are keyed by their number, so they are handled in ascending order of number.
    std::map<long, kvx::TRecipient> recipients;
    std::string error;
    if (!kvx::ReadRecipientList(text, recipients, error)) return refuse(error);
    TComposer composer(outcome, problem);
    for (const auto& [number, entry] : recipients) composer.Recipient(number, entry);
    return composer.Take();
}

// An earlier client's alert kind: 1 nobody, 2 a message, 3 the pager, 4 both, to the submitting user.
std::vector<TNotice> FromAlertKind(double kind, const TRunOutcome& outcome, std::string* problem) {
    // Only the integers 1 to 4 are accepted; e.g. 2.5 or 0 are refused with a reason.
    if (kind != std::floor(kind) || kind < 1 || kind > 4) {
        if (problem) *problem = "环境项 12 的通知方式应为 1 到 4 的整数";
        return {};
    }
    // Kind 1 asks for no notice, which is not a problem.
    if (kind == 1) return {};
    TComposer composer(outcome, problem);
    const std::string id = Trim(outcome.UserId);
    // Every notice of an alert kind goes to the submitting user, so an unusable user id leaves
    // none.
    if (!composer.UsableId(id, "提交作业的用户")) return {};
    // Kind 4 sets off both tests and so yields a message and an SMS.
    if (kind == 2 || kind == 4) composer.Add(NoticeKind::Message, id, id, "");
    if (kind == 3 || kind == 4) composer.Add(NoticeKind::Sms, id, id, "");
    return composer.Take();
}

// ---- the mail ----

uint64_t Fnv1a(std::initializer_list<std::string_view> parts) {
    // The 64-bit FNV-1a start value and multiplier, applied byte by byte.
    uint64_t h = 1469598103934665603ull;
    for (std::string_view part : parts) {
        for (char c : part) {
            h ^= static_cast<unsigned char>(c);
            h *= 1099511628211ull;
        }
        // Mixing a separator after each part keeps ("ab","c") and ("a","bc") from hashing alike.
        h ^= 0xFF; // a separator no UTF-8 text holds
        h *= 1099511628211ull;
    }
    return h;
}

// Always 16 lowercase hex digits, most significant first, zero-padded for small values.
std::string Hex16(uint64_t v) {
    static const char digits[] = "0123456789abcdef";
    std::string s(16, '0');
    for (int i = 15; i >= 0; --i, v >>= 4) s[static_cast<size_t>(i)] = digits[v & 15];
    return s;
}

std::string Base64(std::string_view in) {
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    size_t i = 0;
    // Whole groups of three bytes give four characters each; a last one or two bytes are handled
    // below.
    for (; i + 2 < in.size(); i += 3) {
        const uint32_t v = (static_cast<unsigned char>(in[i]) << 16) |
                           (static_cast<unsigned char>(in[i + 1]) << 8) |
                           static_cast<unsigned char>(in[i + 2]);
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += table[v & 63];
    }
    // One byte left gives two characters and "==", two bytes give three characters and "=": e.g.
    // "ab" gives "YWI=".
    if (i < in.size()) {
        uint32_t v = static_cast<unsigned char>(in[i]) << 16;
        if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += i + 1 < in.size() ? table[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Encoded words for a header (UTF-8, base64), each at most 45 bytes of text (72 characters) and never
// splitting a character, joined by folding white space.
std::string EncodedWords(std::string_view text) {
    // An empty text gives an empty result.
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        // Grows the chunk one whole character at a time while it stays within 45 bytes, so a
        // multi-byte character is never split across two words.
        size_t end = start, pos = start;
        while (pos < text.size()) {
            size_t next = pos;
            rt::DecodeUtf8(text, next, 0xFFFD);
            // 45 bytes encode to 60 base64 characters, which with the 12 characters of
            // "=?UTF-8?B?" and "?=" gives the 72.
            if (next - start > 45) break;
            pos = next;
            end = next;
        }
        // Words after the first start on a new line indented by one blank, as header folding
        // requires.
        if (!out.empty()) out += "\r\n ";
        out += "=?UTF-8?B?" + Base64(text.substr(start, end - start)) + "?=";
        start = end;
    }
    return out;
}

// The characters that may stand in an atom of a mail address's local part or a display name.
bool IsAtext(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::strchr("!#$%&'*+-/=?^_`{|}~", c) != nullptr;
}

// Rejects bytes above 0x7E as well, since char may be signed and UTF-8 lead bytes then read as
// negative.
bool IsPrintableAscii(std::string_view s) {
    for (char c : s)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

// A display name (a phrase): atoms as they are, other ASCII text quoted, anything else encoded.
std::string Phrase(const std::string& raw) {
    // The name is clipped to 64 characters first, and an empty name gives no phrase at all.
    const std::string text = CleanText(raw, false, 64);
    if (text.empty()) return {};
    if (!IsPrintableAscii(text)) return EncodedWords(text);
    // A name of atoms and inner blanks, e.g. "Ann Lee", stands bare; one with a comma or a leading
    // blank, e.g. "Lee, Ann", is quoted.
    bool atoms = text.front() != ' ' && text.back() != ' ';
    for (char c : text) atoms = atoms && (IsAtext(c) || c == ' ');
    if (atoms) return text;
    // Inside the quotes only the double quote and the backslash need a backslash before them.
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// An unstructured header value: printable ASCII as it is, anything else encoded.
std::string Unstructured(const std::string& raw) {
    // A text containing "=?" is encoded, because a reader would otherwise take it for an encoded
    // word.
    const std::string text = CleanText(raw, false, 200);
    if (IsPrintableAscii(text) && (text.empty() || (text.front() != ' ' && text.back() != ' ')) &&
        text.find("=?") == std::string::npos)
        return text;
    return EncodedWords(text);
}

// The request number as it may stand in a file name or message id: letters, digits, '-' and '_', at
// most 40 characters ("x" for none); the hash beside it keeps names of different requests apart.
std::string SafeToken(const std::string& text) {
    // Example: "R-12/3" gives "R-123"; characters are dropped, not replaced, and the scan stops
    // once 40 are kept.
    std::string out;
    for (char c : text) {
        if (out.size() == 40) break;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '_')
            out += c;
    }
    return out.empty() ? "x" : out;
}

// The host's name as the domain of the sender and of Message-IDs, when it has the form of a domain
// name.
std::string HostDomain() {
    char host[256] = {};
    // One byte is held back so the buffer stays NUL-terminated even if the name fills it.
    if (gethostname(host, sizeof host - 1) != 0) return "localhost";
    std::string name(host);
    // The name must not begin or end with a dot, begin with a hyphen or hold an empty label, and
    // may hold only letters, digits, hyphens and dots.
    bool ok = !name.empty() && name.size() <= 200 && name.front() != '.' && name.front() != '-' &&
              name.back() != '.' && name.find("..") == std::string::npos;
    for (char c : name)
        ok = ok && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.');
    return ok ? name : "localhost";
}

// A value of KVX_NOTICE_FROM that is no mail address is passed over for the host's default.
std::string SenderAddress() {
    if (const char* from = std::getenv("KVX_NOTICE_FROM"); from && IsMailAddress(from)) return from;
    return "kvx-appserver@" + HostDomain();
}

// RFC 5322 date of a local date-time value (the clock's moment when the value is no date).
std::string MailDate(double moment) {
    // Value and clock are both read as local date-time, so a missing finish moment dates the mail
    // at the moment of rendering.
    if (!IsMoment(moment)) moment = rt::Now();
    int y, mo, d, h, mi, s, ms;
    rt::DecodeDateTime(rt::TDateTime(moment), y, mo, d, h, mi, s, ms);
    std::tm broken{};
    broken.tm_year = y - 1900;
    broken.tm_mon = mo - 1;
    broken.tm_mday = d;
    broken.tm_hour = h;
    broken.tm_min = mi;
    broken.tm_sec = s;
    // -1 lets mktime decide whether daylight saving is in force for that local time.
    broken.tm_isdst = -1;
    std::tm local{};
    // The round trip through mktime and localtime_r yields the weekday and the zone offset the
    // local time has.
    const std::time_t t = std::mktime(&broken);
    if (t != static_cast<std::time_t>(-1)) {
        localtime_r(&t, &local);
    } else { // a local time the system cannot place: the fields as they are, with no zone
        // The fields stay as decoded, the weekday comes from the platform's calendar, and the
        // offset reads "+0000".
        local = broken;
        local.tm_wday = rt::DayOfWeek(rt::TDateTime(moment)) - 1; // Sunday is 1
        local.tm_gmtoff = 0;
    }
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // tm_gmtoff is in seconds east of UTC, e.g. 28800 gives 480 minutes and prints as "+0800".
    const long offset = local.tm_gmtoff / 60;
    char buf[64];
    // The remainders keep the weekday and month indexes within their tables.
    std::snprintf(buf, sizeof buf, "%s, %d %s %04d %02d:%02d:%02d %c%02ld%02ld", days[local.tm_wday % 7],
                  local.tm_mday, months[local.tm_mon % 12], local.tm_year + 1900, local.tm_hour, local.tm_min,
                  local.tm_sec, offset < 0 ? '-' : '+', std::labs(offset) / 60, std::labs(offset) % 60);
    return buf;
}

// The checks RenderMail makes before a notice may become a mail; a failure raises ENoticeError
// with a reason in Chinese.
void CheckMailNotice(const TNotice& n) {
    if (n.Kind != NoticeKind::Mail) throw ENoticeError("只有邮件通知可写入邮箱");
    if (n.Address.empty() || n.Address.size() > 254 || HasControlOrBadBytes(n.Address))
        throw ENoticeError("邮件通知的收件地址无效");
    if (n.Recipient.size() > kMaxIdBytes || HasControlOrBadBytes(n.Recipient))
        throw ENoticeError("邮件通知的收件人代号无效");
}

// ---- the maildir ----

[[noreturn]] void Fail(const std::string& what, const std::string& path, int err) {
    throw ENoticeError(what + " " + path + ": " + std::strerror(err));
}

// A new directory is created for the owner only; an existing one is accepted whatever its mode.
void EnsureDir(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) == 0) return;
    const int err = errno;
    struct stat st {};
    // Something of that name that is not a directory is reported as ENOTDIR rather than EEXIST.
    if (err == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
    Fail("无法建立邮箱文件夹", path, err == EEXIST ? ENOTDIR : err);
}

// Flushes the directory so that a rename into it survives a crash; a directory that cannot be
// opened is not synced.
void SyncDir(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The entry of cur/ holding the message of that name (a mail reader renames it to name:2,<flags>).
std::string FindInCur(const std::string& cur, const std::string& name) {
    // A directory that cannot be read answers as if the message were not there.
    DIR* dir = ::opendir(cur.c_str());
    if (!dir) return {};
    std::string found;
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view entry(e->d_name);
        // The name must be followed by ':' or nothing, so "n.1" does not match an entry "n.12".
        if (entry == name ||
            (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == ':')) {
            found = std::string(entry);
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// Together with the process id, gives each temporary file its own name even when threads deliver
// the same notice at once.
std::atomic<uint64_t> gTmpCounter{0};

} // namespace

std::string NoticeSender() {
    return SenderAddress();
}

// Checks a plain address of the form local@domain: no quoted local parts, comments or bracketed
// addresses.
bool IsMailAddress(const std::string& text) {
    if (text.empty() || text.size() > 254) return false;
    // The last '@' splits the parts; the local part is 1 to 64 bytes and the domain must not be
    // empty.
    const size_t at = text.rfind('@');
    // An earlier '@' stays in the local part, where the atom test below refuses it.
    if (at == std::string::npos || at == 0 || at > 64 || at + 1 == text.size()) return false;
    const std::string_view local(text.data(), at), domain(text.data() + at + 1, text.size() - at - 1);
    // Local part: dot-separated atoms.
    if (local.front() == '.' || local.back() == '.' || local.find("..") != std::string_view::npos)
        return false;
    // Atoms between single dots, e.g. "a.b" passes but ".a", "a." and "a..b" fail.
    for (char c : local)
        if (!IsAtext(c) && c != '.') return false;
    // Domain: dot-separated labels of letters, digits and inner hyphens.
    size_t start = 0;
    // Each dot-separated label is 1 to 63 characters and may not start or end with a hyphen; a
    // trailing dot leaves an empty label and fails.
    for (;;) {
        const size_t dot = domain.find('.', start);
        const std::string_view label =
            domain.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
        for (char c : label)
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
                return false;
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

std::optional<NoticeLanguage> NoticeLanguageOf(const std::string& Name) {
    // The name is matched case-insensitively, e.g. "ENG" and "eng" both name English.
    const std::string n = rt::LowerCase(Name);
    if (n == "chs") return NoticeLanguage::Chs;
    if (n == "cht") return NoticeLanguage::Cht;
    if (n == "eng") return NoticeLanguage::Eng;
    return std::nullopt;
}

// Entry 12 may be absent, a recipient list text, or an alert kind number; anything else yields no
// notice and a reason.
std::vector<TNotice> ComposeNotices(const rt::Variant& Entry12, const TRunOutcome& Outcome,
                                    std::string* Problem) {
    // The reason is cleared first, so an empty reason after the call means no recipient was
    // skipped.
    if (Problem) Problem->clear();
    // The reason quotes the entry: it goes to a log line without the entry's control characters.
    struct TCleanReason {
        std::string* Text;
        // The destructor cleans the reason on every way out, including the returns inside the try
        // and after a caught exception.
        ~TCleanReason() {
            if (Text) *Text = CleanText(*Text, false, 2000);
        }
    } cleanReason{Problem};
    try {
        const rt::TVarType type = Entry12.VarType();
        // An absent entry means no notices and no problem.
        if (type == rt::varEmpty) return {};
        if (Entry12.IsText()) {
            const std::string text = Entry12.AsString();
            const std::string trimmed = Trim(text);
            // A blank entry or the single letter "N" asks for no notice; anything else is parsed
            // as a list, untrimmed.
            if (trimmed.empty() || trimmed == "N") return {};
            return FromList(text, Outcome, Problem);
        }
        // Integer and floating-point entries are all read as the alert kind, whose range check
        // refuses fractions.
        if (Entry12.IsIntegral() || type == rt::varSingle || type == rt::varDouble)
            return FromAlertKind(Entry12.AsDouble(), Outcome, Problem);
        // The reason names the entry's base type and whether it is an array.
        if (Problem)
            *Problem = "环境项 12 应为通知名单文字或通知方式 1 到 4, 收到 " +
                       rt::VarTypeName(type & rt::varTypeMask) + (Entry12.IsArray() ? " 数组" : "");
    } catch (const std::bad_alloc&) {
        // Running out of memory is passed on rather than turned into a reason.
        throw;
    } catch (const std::exception& e) {
        // A failure while reading the entry becomes the reason, and no notices are returned.
        if (Problem) *Problem = std::string("环境项 12 无法读取: ") + e.what();
    }
    return {};
}

// The same notice of the same run always gets the same name, e.g. "kvx-notice.R7.3." followed by
// the 16-digit hash, so writing it again replaces the earlier file.
std::string MailFileName(const TRunOutcome& Outcome, const TNotice& Notice) {
    return "kvx-notice." + SafeToken(Outcome.RequestNo) + "." + std::to_string(Outcome.RunIndex) + "." +
           Hex16(Fnv1a(
               {Outcome.RequestNo, std::to_string(Outcome.RunIndex), Notice.Recipient, Notice.Address}));
}

// The message uses CR LF line ends; the body is base64 so that any UTF-8 text passes unchanged.
std::string RenderMail(const TRunOutcome& Outcome, const TNotice& Notice) {
    CheckMailNotice(Notice);
    const std::string sender = SenderAddress();
    // The sender always holds an '@', whether it came from KVX_NOTICE_FROM or the host default, so
    // the domain after it is never the whole text.
    const std::string domain = sender.substr(sender.rfind('@') + 1);
    std::string to;
    const std::string name = Phrase(Notice.Name);
    if (IsMailAddress(Notice.Address)) {
        to = name.empty() ? Notice.Address : name + " <" + Notice.Address + ">";
    } else {
        // No address in the list: an empty group named after the recipient; the gateway resolves the id
        // given in X-KVX-Recipient.
        const std::string group = Phrase(Notice.Address);
        // An id "u1" gives the header "u1:;", and an id with no usable text gives
        // "undisclosed-recipients:;".
        to = (group.empty() ? std::string("undisclosed-recipients") : group) + ":;";
    }
    // The subject is clipped to 200 characters; an empty subject leaves the header with no value.
    const std::string subject = CleanText(Notice.Subject, false, 200);
    std::string m;
    m += "Date: " + MailDate(Outcome.FinishedAt) + "\r\n";
    m += "From: " + EncodedWords(WordsOf(Outcome.Language).Sender) + " <" + sender + ">\r\n";
    m += "To: " + to + "\r\n";
    m += "Subject: " + (subject.empty() ? std::string() : EncodedWords(subject)) + "\r\n";
    // The Message-ID uses the same token, run and hash as the file name, so a notice written again
    // keeps its id.
    m += "Message-ID: <kvx." + SafeToken(Outcome.RequestNo) + "." + std::to_string(Outcome.RunIndex) + "." +
         Hex16(
             Fnv1a({Outcome.RequestNo, std::to_string(Outcome.RunIndex), Notice.Recipient, Notice.Address})) +
         "@" + domain + ">\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: text/plain; charset=UTF-8\r\n";
    m += "Content-Transfer-Encoding: base64\r\n";
    m += "X-KVX-Request: " + Unstructured(Outcome.RequestNo) + "\r\n";
    m += "X-KVX-Run: " + std::to_string(Outcome.RunIndex) + "\r\n";
    m += "X-KVX-Recipient: " + Unstructured(Notice.Recipient) + "\r\n";
    m += "\r\n";
    // The body is clipped to 8000 characters with its line feeds kept, and each line feed then
    // becomes CR LF before encoding.
    std::string body = CleanText(Notice.Body, true, 8000);
    std::string crlf;
    for (char c : body) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    const std::string encoded = Base64(crlf);
    // The base64 text is cut into lines of at most 76 characters, each ending in CR LF.
    for (size_t i = 0; i < encoded.size(); i += 76) m += encoded.substr(i, 76) + "\r\n";
    return m;
}

// Renders first, so a bad notice raises before any directory or file is created.
void DeliverMail(const std::string& Maildir, const TRunOutcome& Outcome, const TNotice& Notice) {
    const std::string message = RenderMail(Outcome, Notice);
    if (Maildir.empty()) throw ENoticeError("没有指定邮箱文件夹");
    std::error_code ec;
    // Any failure here is left to EnsureDir below, which reports the path with its reason.
    std::filesystem::create_directories(Maildir, ec);
    const std::string root = Maildir.back() == '/' ? Maildir : Maildir + "/";
    // The root and its tmp, new and cur folders are each created if missing and must be
    // directories.
    EnsureDir(root);
    const std::string tmp = root + "tmp", fresh = root + "new", cur = root + "cur";
    for (const std::string& dir : {tmp, fresh, cur}) EnsureDir(dir);

    const std::string name = MailFileName(Outcome, Notice);
    // The temporary name adds the process id and the counter to the final name, so no two writers
    // share a file in tmp/.
    const std::string tmpPath =
        tmp + "/" + name + "." + std::to_string(::getpid()) + "_" + std::to_string(gTmpCounter.fetch_add(1));
    // O_EXCL and O_NOFOLLOW make the open fail if the path already exists or is a symbolic link,
    // rather than write into it.
    const int fd = ::open(tmpPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) Fail("无法建立邮件文件", tmpPath, errno);
    size_t done = 0;
    int err = 0;
    // Writes until the whole message is out; a write interrupted by a signal is retried, any other
    // error ends the loop.
    while (done < message.size()) {
        const ssize_t n = ::write(fd, message.data() + done, message.size() - done);
        if (n < 0) {
            // errno is still the write's, since nothing runs between the failed write and this
            // test.
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // The data is flushed before the rename makes the file visible, so a reader never sees a
    // partly written mail after a crash.
    if (!err && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && !err) err = errno;
    // A failed write leaves no partial file in tmp/.
    if (err) {
        ::unlink(tmpPath.c_str());
        Fail("无法写入邮件文件", tmpPath, err);
    }
    // A message already read stays where the reader put it, with its flags; otherwise it goes to new/.
    const std::string inCur = FindInCur(cur, name);
    // Renaming over the existing cur/ entry keeps the reader's flags in its name while replacing
    // its content.
    const std::string target = inCur.empty() ? fresh + "/" + name : cur + "/" + inCur;
    // rename replaces an existing target in one step, so a reader sees either the old message or
    // the new one.
    if (::rename(tmpPath.c_str(), target.c_str()) != 0) {
        err = errno;
        ::unlink(tmpPath.c_str());
        Fail("无法放入邮件", target, err);
    }
    // Removes a copy in new/ of a message that is now in cur/, so the reader does not list it
    // twice.
    if (!inCur.empty()) ::unlink((fresh + "/" + name).c_str());
    // Only the directory the message was renamed into is synced.
    SyncDir(inCur.empty() ? fresh : cur);
}

} // namespace appsrv
