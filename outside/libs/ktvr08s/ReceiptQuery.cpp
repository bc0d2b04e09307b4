/*
 * Reads a report job's parameter array into JobParams and ReceiptConditions, builds from the
 * conditions one parameterised SQLite query over receipts left-joined with their lines, items and
 * factories, and renders the fetched lines as HTML or CSV. Malformed arrays are refused through
 * Bad, which throws EReportParams worded in the job's language; database and file errors throw
 * EReportFailure. The HTML writer walks the lines through WalkReportRows and LineCells, while the
 * CSV writer counts its own totals; both take condition texts from ConditionList and format dates
 * and quantities through the same helpers. Output files are filled under a temporary sibling name
 * and renamed over the target.
 */
#include "ReceiptQuery.h"

#include "core/DateTime.h"
#include "core/Utf8.h"
#include "support/TextLanguage.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace kvx::report {

namespace {

// A range condition's first element must be the one-character text kRangeMark, a list condition's
// kListMark; DateRange and ReceiptNumbers compare against them.
constexpr char kRangeMark = '\x04';
constexpr char kListMark = '\x05';

[[noreturn]] void Bad(const ReportWords& w, const std::string& what, const std::string& why) {
    throw EReportParams(FillText(w.Invalid, {what, why}));
}

// Element k (counted from 0) of a one-dimensional array, whatever its low bound.
const rt::Variant& Elem(const rt::Variant& a, int k) {
    // Arrays may start at 0 or 1; adding LowBound lets callers count from 0 either way.
    return a[a.LowBound() + k];
}

// A maxCount of -1 means no upper bound. When the bounds are equal the message names the expected
// and actual counts, otherwise only the actual count.
void NeedArray(const ReportWords& w, const rt::Variant& v, const std::string& what, int minCount,
               int maxCount = -1) {
    if (!v.IsArray() || v.DimCount() != 1) Bad(w, what, w.NotArray);
    const int n = v.ElementCount();
    if (n < minCount || (maxCount >= 0 && n > maxCount)) {
        if (minCount == maxCount)
            Bad(w, what, FillText(w.ElementCount, {std::to_string(minCount), std::to_string(n)}));
        Bad(w, what, FillText(w.WrongElementCount, {std::to_string(n)}));
    }
}

// A text; unassigned and null count as the empty text.
std::string Text(const ReportWords& w, const rt::Variant& v, const std::string& what) {
    if (v.IsEmpty() || v.IsNull()) return {};
    if (!v.IsText()) Bad(w, what, w.NotText);
    return v.AsString();
}

// A client whose user interface uses another code page converts the whole array before sending it,
// which turns every number into its text ("1") and every boolean into "True" or "False": such texts
// stand for their values. Other texts are refused.
std::optional<long long> WholeNumberText(const std::string& s) {
    // Precondition: s is not empty (Integer checks this). One optional sign and 1 to 10 digits, so
    // stoll cannot overflow; "+", "1.0", " 1" and 11-digit texts give nullopt. "-2147483648"
    // passes here and Integer then checks the int range.
    size_t i = s[0] == '-' || s[0] == '+' ? 1 : 0;
    if (s.size() <= i || s.size() > i + 10 || s.find_first_not_of("0123456789", i) != std::string::npos)
        return std::nullopt;
    return std::stoll(s);
}

int Integer(const ReportWords& w, const rt::Variant& v, const std::string& what) {
    const rt::TVarType t = v.VarType();
    double d = 0;
    if (v.IsText() && !v.IsArray()) {
        const std::string s = v.AsString();
        const auto n = s.empty() ? std::nullopt : WholeNumberText(s);
        if (!n) Bad(w, what, w.NotWholeNumber);
        d = static_cast<double>(*n);
    } else {
        if (v.IsArray() || t == rt::varBoolean || !v.IsNumeric()) Bad(w, what, w.NotWholeNumber);
        d = v.AsDouble();
    }
    if (!std::isfinite(d) || d != std::floor(d) || d < -2147483648.0 || d > 2147483647.0)
        Bad(w, what, w.NotWholeNumber);
    return static_cast<int>(d);
}

bool Flag(const ReportWords& w, const rt::Variant& v, const std::string& what) {
    // A boolean, "true" or "false" in any case, or otherwise a whole number where nonzero means
    // true: "TRUE" gives true, "0" gives false, "yes" is refused by Integer.
    if (v.VarType() == rt::varBoolean) return v.AsBoolean();
    if (v.IsText() && !v.IsArray()) {
        std::string s = v.AsString();
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char ch) { return std::tolower(ch); });
        if (s == "true") return true;
        if (s == "false") return false;
    }
    return Integer(w, v, what) != 0;
}

// Only spaces are stripped, not tabs: "  a b " gives "a b"; an all-space text gives the empty
// text.
std::string Trimmed(std::string s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Removes inner spaces as well, so "MO 001" and "MO001" match the same receipt key.
std::string WithoutBlanks(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
}

// Exactly eight digits, month 1..12 and day 1..31; the day is not checked against the month's
// length.
bool IsYmd(const std::string& s) {
    if (s.size() != 8 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    const int m = std::stoi(s.substr(4, 2)), d = std::stoi(s.substr(6, 2));
    return m >= 1 && m <= 12 && d >= 1 && d <= 31;
}

// [n, text] of a radio group or drop-down list, n within lo..hi.
int Choice(const ReportWords& w, const rt::Variant& v, const std::string& what, int lo, int hi,
           std::string& text) {
    // The text of the choice is returned through text; n must lie within lo..hi or the array is
    // refused.
    NeedArray(w, v, what, 2, 2);
    const int n = Integer(w, Elem(v, 0), FillText(w.IndexOf, {what}));
    if (n < lo || n > hi)
        Bad(w, what,
            FillText(w.IndexOutOfRange, {std::to_string(n), std::to_string(lo), std::to_string(hi)}));
    text = Text(w, Elem(v, 1), FillText(w.TextOf, {what}));
    return n;
}

// Both ends are trimmed and each must be empty or an eight-digit date; an empty end leaves that
// side open.
TextRange DateRange(const ReportWords& w, const rt::Variant& v, const std::string& what) {
    NeedArray(w, v, what, 3, 3);
    if (Text(w, Elem(v, 0), what) != std::string(1, kRangeMark)) Bad(w, what, w.NotRange);
    TextRange r{Trimmed(Text(w, Elem(v, 1), FillText(w.StartOf, {what}))),
                Trimmed(Text(w, Elem(v, 2), FillText(w.EndOf, {what})))};
    for (const std::string* s : {&r.From, &r.To})
        if (!s->empty() && !IsYmd(*s)) Bad(w, what, FillText(w.DateNotYmd, {*s}));
    // Fixed-width digit strings compare like dates, so a reversed pair is swapped instead of
    // refused.
    if (!r.From.empty() && !r.To.empty() && r.From > r.To) std::swap(r.From, r.To);
    return r;
}

// The range form is [mark, from, to]; the list form is [mark, row, row, ...] where each row is an
// array whose first element is a receipt key. Blanks are removed from every key.
void ReceiptNumbers(const ReportWords& w, const rt::Variant& v, ReceiptConditions& c) {
    const std::string what = FillText(w.Condition, {"1", w.ReceiptNoCondition});
    NeedArray(w, v, what, 1);
    const std::string mark = Text(w, Elem(v, 0), what);
    if (mark == std::string(1, kRangeMark)) {
        NeedArray(w, v, what, 3, 3);
        c.Numbers = ReceiptConditions::NumberMode::Range;
        c.NumberRange = {WithoutBlanks(Text(w, Elem(v, 1), FillText(w.StartOf, {what}))),
                         WithoutBlanks(Text(w, Elem(v, 2), FillText(w.EndOf, {what})))};
    } else if (mark == std::string(1, kListMark)) {
        // The first NeedArray guaranteed at least one element, so n - 1 is not negative.
        c.Numbers = ReceiptConditions::NumberMode::List;
        const int n = v.ElementCount();
        c.NumberList.reserve(n - 1);
        for (int i = 1; i < n; ++i) {
            const rt::Variant& row = Elem(v, i);
            const std::string rowWhat = FillText(w.LineOf, {what, std::to_string(i)});
            NeedArray(w, row, rowWhat, 1);
            // Keys left empty after removing blanks are skipped, so an all-blank list ends up
            // empty and shows as all receipts.
            std::string key = WithoutBlanks(Text(w, Elem(row, 0), rowWhat));
            if (!key.empty()) c.NumberList.push_back(std::move(key));
        }
    } else {
        Bad(w, what, w.NotRangeOrList);
    }
}

// Six elements: caption, every-page flag, code and three lines.
NoteBlock Note(const ReportWords& w, const rt::Variant& v, const std::string& what) {
    NeedArray(w, v, what, 6, 6);
    NoteBlock b;
    b.Present = true;
    b.Caption = Text(w, Elem(v, 0), what);
    b.EveryPage = Flag(w, Elem(v, 1), FillText(w.EveryPageOf, {what}));
    b.Code = Trimmed(Text(w, Elem(v, 2), FillText(w.CodeOf, {what})));
    for (int i = 0; i < 3; ++i)
        b.Lines[i] = Text(w, Elem(v, 3 + i), FillText(w.LineOf, {what, std::to_string(i + 1)}));
    return b;
}

// A NULL column gives the empty text; the length comes from sqlite3_column_bytes after
// sqlite3_column_text, so embedded NUL bytes are kept.
std::string Cell(sqlite3_stmt* s, int col) {
    const unsigned char* t = sqlite3_column_text(s, col);
    return t ? std::string(reinterpret_cast<const char*>(t), sqlite3_column_bytes(s, col)) : std::string();
}

} // namespace

// The codes follow the order of the approval filter in BuildReceiptQuery; any other code shows as
// empty.
const char* ApprovalName(const std::string& Code, const ReportWords& w) {
    if (Code == "Y") return w.Approvals[0];
    if (Code == "N") return w.Approvals[1];
    if (Code == "V") return w.Approvals[2];
    return "";
}

const char* KindName(const std::string& Code, const ReportWords& w) {
    if (Code == "E") return w.ItemKinds[0];
    if (Code == "F") return w.ItemKinds[1];
    return "";
}

// Only the caption and the lines are converted for the language; the code is left as sent.
void ShowNotesIn(ReceiptConditions& c, ReportLanguage Language) {
    for (NoteBlock* block : {&c.Footer, &c.SignOff}) {
        block->Caption = ShownText(block->Caption, Language);
        for (std::string& line : block->Lines) line = ShownText(line, Language);
    }
}

// Positions are absolute indexes, not counted from the low bound: with a low bound of 0, element 0
// is never read. Positions 1 to 6 are fixed; an optional item kind at 7; then a fixed block
// counted back from the high bound.
ReceiptConditions ReadConditions(const rt::Variant& Values, ReportLanguage Language) {
    const ReportWords& w = WordsOf(Language);
    const auto condition = [&](int k, const char* name) {
        return FillText(w.Condition, {std::to_string(k), name});
    };
    const std::string what = w.ConditionArray;
    if (!Values.IsArray() || Values.DimCount() != 1) Bad(w, what, w.NotArray);
    const int lo = Values.LowBound(), hi = Values.HighBound();
    if (lo > 1) Bad(w, what, w.LowBound);
    // std::max keeps the count in the message from going negative for an empty array whose high
    // bound lies below its low bound.
    if (hi < 6) Bad(w, what, FillText(w.TooFewConditions, {std::to_string(std::max(0, hi))}));
    ReceiptConditions c;
    ReceiptNumbers(w, Values[1], c);
    c.ReceiptDate = DateRange(w, Values[2], condition(2, w.ReceiptDateCondition));
    c.DocumentDate = DateRange(w, Values[3], condition(3, w.DocumentDateCondition));
    c.Factory = Trimmed(Text(w, Values[4], condition(4, w.FactoryCondition)));
    c.Ordering = Choice(w, Values[5], condition(5, w.OrderingCondition), 1, 2, c.OrderingText);
    c.Approval = Choice(w, Values[6], condition(6, w.ApprovalCondition), 1, 4, c.ApprovalText);
    // own is the last position read so far; it moves to 7 only when position 7 is a two-element
    // choice.
    int own = 6;
    // The item kind follows as a two-element choice; the earlier edition's arrays go on with the
    // report options (six-element blocks) or the print date (a text).
    if (hi >= 7 && Values[7].IsArray() && Values[7].ElementCount() == 2) {
        c.ItemKind = Choice(w, Values[7], condition(7, w.KindCondition), 1, 3, c.ItemKindText);
        own = 7;
    }
    // The fixed entries at the end: sign-off, footer, date style and print date (the print date alone
    // when the form has no report options; font entries of other report kinds stand before them).
    const int rest = hi - own;
    // Worked cases: hi 11 with an item kind gives rest 4, so sign-off at 8, footer 9, date style
    // 10 and print date 11; hi 7 without one gives rest 1, only the print date; rest 2 or 3 is a
    // partial block and refused. Entries between own and the block are skipped.
    if (rest == 2 || rest == 3) Bad(w, what, w.FixedIncomplete);
    if (rest >= 1) {
        c.PrintDate = Trimmed(Text(w, Values[hi], condition(hi, w.PrintDateCondition)));
        if (!c.PrintDate.empty() && !IsYmd(c.PrintDate))
            Bad(w, w.PrintDateCondition, FillText(w.NotYmd, {c.PrintDate}));
    }
    if (rest >= 4) {
        c.SignOff = Note(w, Values[hi - 3], condition(hi - 3, w.SignOffCondition));
        c.Footer = Note(w, Values[hi - 2], condition(hi - 2, w.FooterCondition));
        std::string text;
        // The date style's text is read to validate the pair and then dropped.
        c.DateStyle = Choice(w, Values[hi - 1], condition(hi - 1, w.DateStyleCondition), 1, 5, text);
    }
    return c;
}

// Element 11 counted from 0 is read only in the 12- and 13-element forms; shorter arrays and
// values neither text nor integral give Simplified.
ReportLanguage JobLanguage(const rt::Variant& Params) {
    if (!Params.IsArray() || Params.DimCount() != 1 || Params.ElementCount() < 12)
        return ReportLanguage::Simplified;
    const rt::Variant& cp = Elem(Params, 11);
    if (cp.IsArray()) return ReportLanguage::Simplified;
    if (cp.IsText()) return LanguageOfCodePage(cp.AsString());
    if (cp.IsIntegral()) return LanguageOfCodePage(std::to_string(cp.AsInt64()));
    return ReportLanguage::Simplified;
}

// Accepts 12 or 13 elements (long form) and 7 or 8 (short form); the extra 13th or 8th element is
// the output options.
JobParams ReadJobParams(const rt::Variant& Params) {
    // The job's language words its refusals too, as far as the array names one.
    const ReportWords& w = WordsOf(JobLanguage(Params));
    const std::string what = w.ParamArray;
    if (!Params.IsArray() || Params.DimCount() != 1) Bad(w, what, w.NotArray);
    const int n = Params.ElementCount();
    if (n != 12 && n != 13 && n != 7 && n != 8) Bad(w, what, FillText(w.ParamCount, {std::to_string(n)}));
    JobParams j;
    auto param = [&](int k, const char* name) { return FillText(w.Param, {std::to_string(k), name}); };
    auto text = [&](int k, const char* name) { return Text(w, Elem(Params, k), param(k, name)); };
    auto integer = [&](int k, const char* name) { return Integer(w, Elem(Params, k), param(k, name)); };
    const rt::Variant* conditions = nullptr;
    if (n == 13 || n == 8) j.OutputFlags = integer(n - 1, w.OutputOptions);
    if (n >= 12) {
        j.JobText = text(0, "JobText");
        j.ExtName = Trimmed(text(1, "ExtName"));
        j.CompanyID = text(2, "CompanyID");
        j.UserID = text(3, "UserID");
        j.DbName = text(4, "DbName");
        conditions = &Elem(Params, 5);
        j.Mode = integer(6, "Mode");
        j.ReportKind = text(7, "ReportKind");
        j.JobKey = text(8, "JobKey");
        j.ProductID = integer(9, "ProductID");
        j.ConditionTextsBuilt = integer(10, "ConditionTextsBuilt") != 0;
        const rt::Variant& cp = Elem(Params, 11);
        // An empty or text code page is taken as text; a number is refused unless whole and turned
        // into its decimal text.
        j.CodePage =
            cp.IsText() || cp.IsEmpty() ? text(11, "CodePage") : std::to_string(integer(11, "CodePage"));
    } else {
        // The short form carries no ExtName and no code page; the report kind is fixed to "B".
        j.ShortForm = true;
        j.ReportKind = "B";
        j.JobText = text(0, "JobText");
        j.CompanyID = text(1, "CompanyID");
        j.UserID = text(2, "UserID");
        conditions = &Elem(Params, 3);
        j.DbName = text(4, "DbName");
        j.JobKey = text(5, "JobKey");
        j.ProductID = integer(6, "ProductID");
    }
    // Only the long form can fail here, since the short form's ExtName is still empty.
    if (j.ExtName.size() > 10) Bad(w, param(1, "ExtName"), w.ExtNameTooLong);
    // JobLanguage is derived again from the array, so the condition refusals are worded in the
    // same language as the parameter ones.
    j.Conditions = ReadConditions(*conditions, JobLanguage(Params));
    // The seven-element array names no layout: it follows the ordering, as the client chooses it.
    if (j.ShortForm && j.Conditions.Ordering != 1) j.ExtName = "A";
    // In the short form an ordering of 2 sets ExtName to "A", which LayoutByDocumentDate turns
    // into the document-date layout.
    return j;
}

// The LEFT JOINs keep a receipt without lines as one row whose line columns are empty or 0, and
// the last column marks whether a line exists. Column order is the index order Cell reads in
// FetchReceipts.
SqlStatement BuildReceiptQuery(const ReceiptConditions& c) {
    SqlStatement s;
    s.Text = "SELECT f.TF001, f.TF002, f.TF003, f.TF005, f.TF004, COALESCE(b.MB002, ''), f.TF006, f.TF007, "
             "COALESCE(g.TG003, ''), COALESCE(g.TG004, ''), COALESCE(i.MB002, ''), COALESCE(i.MB003, ''), "
             "COALESCE(i.MB004, ''), COALESCE(i.MB005, ''), COALESCE(g.TG005, ''), COALESCE(g.TG007, ''), "
             "COALESCE(g.TG006, 0), g.TG001 IS NOT NULL "
             "FROM MOCTF AS f "
             "LEFT JOIN MOCTG AS g ON g.TG001 = f.TF001 AND g.TG002 = f.TF002 "
             "LEFT JOIN INVMB AS i ON i.MB001 = g.TG004 "
             "LEFT JOIN CMSMB AS b ON b.MB001 = f.TF004 "
             "WHERE 1 = 1";
    // Every value goes into Binds and the clause's single '#' becomes ?k, k being its 1-based
    // position in Binds, matching bind index i + 1 in FetchReceipts. With a receipt-date start and
    // a factory set, the text gains "AND f.TF003 >= ?1 AND f.TF004 = ?2".
    auto bind = [&](const char* clause, std::string value) {
        s.Binds.push_back(std::move(value));
        s.Text += " AND ";
        std::string text = clause;
        const auto at = text.find('#');
        text.replace(at, 1, "?" + std::to_string(s.Binds.size()));
        s.Text += text;
    };
    // Range bounds compare type and number concatenated as text; a list is dumped as a JSON array
    // with invalid UTF-8 replaced rather than thrown on, and json_each turns it back into rows.
    if (c.Numbers == ReceiptConditions::NumberMode::Range) {
        if (!c.NumberRange.From.empty()) bind("f.TF001 || f.TF002 >= #", c.NumberRange.From);
        if (!c.NumberRange.To.empty()) bind("f.TF001 || f.TF002 <= #", c.NumberRange.To);
    } else if (!c.NumberList.empty()) {
        // The whole list as one bound JSON array: no limit on the number of receipts.
        bind("f.TF001 || f.TF002 IN (SELECT value FROM json_each(#))",
             nlohmann::json(c.NumberList).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
    if (!c.ReceiptDate.From.empty()) bind("f.TF003 >= #", c.ReceiptDate.From);
    if (!c.ReceiptDate.To.empty()) bind("f.TF003 <= #", c.ReceiptDate.To);
    if (!c.DocumentDate.From.empty()) bind("f.TF005 >= #", c.DocumentDate.From);
    if (!c.DocumentDate.To.empty()) bind("f.TF005 <= #", c.DocumentDate.To);
    if (!c.Factory.empty()) bind("f.TF004 = #", c.Factory);
    static const char* const approval[] = {"Y", "N", "V"};
    // Approval 4 adds no filter; 1 to 3 select the codes in the order ApprovalName names them.
    if (c.Approval >= 1 && c.Approval <= 3) bind("f.TF006 = #", approval[c.Approval - 1]);
    // Item kind 3, or no item kind in the array, adds no filter.
    if (c.ItemKind && (*c.ItemKind == 1 || *c.ItemKind == 2))
        bind("i.MB005 = #", *c.ItemKind == 1 ? "E" : "F");
    // Sorting by the date first keeps rows of one date adjacent; WalkReportRows opens a new group
    // at each change of its date, so the same date can appear in several groups when the sort date
    // and the layout's date differ.
    s.Text += c.Ordering == 2 ? " ORDER BY f.TF005, f.TF001, f.TF002, g.TG003"
                              : " ORDER BY f.TF003, f.TF001, f.TF002, g.TG003";
    return s;
}

std::vector<ReceiptLine> FetchReceipts(sqlite3* Db, const ReceiptConditions& c, ReportLanguage Language) {
    const SqlStatement q = BuildReceiptQuery(c);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(Db, q.Text.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        // Copied into a std::string because the pointer sqlite3_errmsg returns may be invalidated
        // by the following finalize.
        const std::string msg = sqlite3_errmsg(Db);
        sqlite3_finalize(stmt);
        throw EReportFailure(FillText(WordsOf(Language).ReadFailed, {msg}));
    }
    // SQLITE_TRANSIENT makes SQLite copy each value, so the bound texts need not outlive this
    // loop.
    for (size_t i = 0; i < q.Binds.size(); ++i)
        sqlite3_bind_text(stmt, static_cast<int>(i + 1), q.Binds[i].data(),
                          static_cast<int>(q.Binds[i].size()), SQLITE_TRANSIENT);
    std::vector<ReceiptLine> lines;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        ReceiptLine& l = lines.emplace_back();
        l.Type = Cell(stmt, 0);
        l.Number = Cell(stmt, 1);
        l.ReceiptDate = Cell(stmt, 2);
        l.DocumentDate = Cell(stmt, 3);
        l.Factory = Cell(stmt, 4);
        l.FactoryName = Cell(stmt, 5);
        l.Approval = Cell(stmt, 6);
        l.Remark = Cell(stmt, 7);
        l.LineNo = Cell(stmt, 8);
        l.Item = Cell(stmt, 9);
        l.ItemName = Cell(stmt, 10);
        l.Spec = Cell(stmt, 11);
        l.Unit = Cell(stmt, 12);
        l.ItemKind = Cell(stmt, 13);
        l.Warehouse = Cell(stmt, 14);
        l.LineRemark = Cell(stmt, 15);
        l.Quantity = sqlite3_column_double(stmt, 16);
        // The quantity is COALESCEd to 0 in the query, so a receipt without lines reads 0; HasLine
        // tells such rows apart.
        l.HasLine = sqlite3_column_int(stmt, 17) != 0;
    }
    // Anything but SQLITE_DONE, including SQLITE_BUSY after the busy timeout, ends in ReadFailed.
    if (rc != SQLITE_DONE) {
        const std::string msg = sqlite3_errmsg(Db);
        sqlite3_finalize(stmt);
        throw EReportFailure(FillText(WordsOf(Language).ReadFailed, {msg}));
    }
    sqlite3_finalize(stmt);
    return lines;
}

std::vector<ReceiptLine> FetchReceipts(const std::string& Path, const ReceiptConditions& c,
                                       ReportLanguage Language) {
    sqlite3* db = nullptr;
    // Read-only; NOMUTEX because the connection is used by this call alone.
    const int rc = sqlite3_open_v2(Path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open may still hand back a handle, which carries the better message and must be
        // closed; sqlite3_close accepts null.
        const std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        throw EReportFailure(FillText(WordsOf(Language).CannotOpenErp, {Path, msg}));
    }
    // Waits up to 5000 ms on a lock held by a writer before a step fails with SQLITE_BUSY.
    sqlite3_busy_timeout(db, 5000);
    // The connection is closed on both the normal and the throwing path.
    try {
        auto lines = FetchReceipts(db, c, Language);
        sqlite3_close(db);
        return lines;
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
}

std::string GeneratedAtText(rt::TDateTime moment) {
    int year, month, day, hour, minute, second, millisecond;
    rt::DecodeDateTime(moment, year, month, day, hour, minute, second, millisecond);
    char text[32];
    // Eight date digits, a space and hh:mm:ss; milliseconds are dropped.
    std::snprintf(text, sizeof text, "%04d%02d%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
    return text;
}

// Only "A" or "a" selects the document-date layout; any other ExtName keeps the receipt date
// first.
bool LayoutByDocumentDate(const std::string& ExtName) {
    return ExtName == "A" || ExtName == "a";
}

// A text that is not eight digits with a valid month and day is returned unchanged, so an empty
// date stays empty. Style 2 is mm/dd/yyyy, 3 dd/mm/yyyy, any other yyyy/mm/dd.
std::string FormatReportDate(const std::string& Ymd, int Style) {
    if (!IsYmd(Ymd)) return Ymd;
    const std::string y = Ymd.substr(0, 4), m = Ymd.substr(4, 2), d = Ymd.substr(6, 2);
    switch (Style) {
    case 2:
        return m + "/" + d + "/" + y;
    case 3:
        return d + "/" + m + "/" + y;
    case 4:
    case 5: {
        // For styles 4 and 5 the year becomes y - 1911 with zero padding to two or three digits (y
        // 1920 gives "09" or "009"); a wider value prints in full, and a result below 1 keeps the
        // Gregorian form.
        const int roc = std::stoi(y) - 1911;
        if (roc < 1) return y + "/" + m + "/" + d; // before the era: the Gregorian form
        char buf[16];
        std::snprintf(buf, sizeof buf, Style == 4 ? "%02d" : "%03d", roc);
        return std::string(buf) + "/" + m + "/" + d;
    }
    default:
        return y + "/" + m + "/" + d;
    }
}

// Three decimals, then trailing zeros and a bare dot are removed: 2.5 gives "2.5", 3 gives "3",
// and -0.0004 rounds to "-0.000", becomes "-0" and is printed "0"; NaN and infinities give "0".
std::string FormatQuantity(double Value) {
    if (!std::isfinite(Value)) return "0";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", Value);
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    if (s == "-0") s = "0";
    return s;
}

// Fifteen heads in the order of LineCells; the layout only swaps the two date columns.
std::array<const char*, 15> ColumnHeads(bool ByDocumentDate, ReportLanguage Language) {
    const ReportWords& w = WordsOf(Language);
    return {ByDocumentDate ? w.DocumentDate : w.ReceiptDate,
            ByDocumentDate ? w.ReceiptDate : w.DocumentDate,
            w.Type,
            w.Number,
            w.Factory,
            w.Approval,
            w.LineNo,
            w.Item,
            w.ItemName,
            w.Spec,
            w.Kind,
            w.Warehouse,
            w.Quantity,
            w.Unit,
            w.Remark};
}

// Runs without special characters are copied in one append; a special character ends the run and
// writes its entity. Control characters other than tab, CR and LF map to the empty replacement and
// vanish. Bytes from 0x80 up pass, so UTF-8 stays intact.
void AppendHtmlEscaped(std::string& Out, std::string_view Text) {
    size_t start = 0;
    for (size_t i = 0; i < Text.size(); ++i) {
        const char* rep = nullptr;
        switch (Text[i]) {
        case '&':
            rep = "&amp;";
            break;
        case '<':
            rep = "&lt;";
            break;
        case '>':
            rep = "&gt;";
            break;
        case '"':
            rep = "&quot;";
            break;
        case '\'':
            rep = "&#39;";
            break;
        default:
            // Control characters other than tab and line breaks have no place in the page.
            if (static_cast<unsigned char>(Text[i]) < 0x20 && Text[i] != '\t' && Text[i] != '\n' &&
                Text[i] != '\r')
                rep = "";
            break;
        }
        if (!rep) continue;
        Out.append(Text, start, i - start);
        Out += rep;
        start = i + 1;
    }
    Out.append(Text, start, Text.size() - start);
}

namespace {

// Both ends empty gives w.All; one open end shows as "…", e.g. "… ~ " followed by the formatted
// end.
std::string ConditionRange(const TextRange& r, int style, bool dates, const ReportWords& w) {
    auto f = [&](const std::string& s) { return dates ? FormatReportDate(s, style) : s; };
    if (r.From.empty() && r.To.empty()) return w.All;
    return (r.From.empty() ? std::string("…") : f(r.From)) + " ~ " +
           (r.To.empty() ? std::string("…") : f(r.To));
}

// The conditions as label and text pairs, for the heads of both files. The choices are named by the
// client's texts in a simplified-Chinese report, as they always were; in another language by the report's
// own words (the client's texts reach the server in the database's code page, GB).
} // namespace

std::vector<std::pair<std::string, std::string>> ConditionList(const ReceiptConditions& given,
                                                               ReportLanguage language) {
    const ReportWords& w = WordsOf(language);
    // A copy, so clearing the client texts leaves the caller's conditions untouched.
    ReceiptConditions c = given;
    if (language != ReportLanguage::Simplified) {
        c.OrderingText.clear();
        c.ApprovalText.clear();
        c.ItemKindText.clear();
    }
    std::vector<std::pair<std::string, std::string>> out;
    if (c.Numbers == ReceiptConditions::NumberMode::Range) {
        out.emplace_back(w.ReceiptNumbers, ConditionRange(c.NumberRange, c.DateStyle, false, w));
    } else {
        std::string list;
        for (const auto& k : c.NumberList) list += (list.empty() ? "" : ", ") + k;
        out.emplace_back(w.ReceiptNumbers, list.empty() ? w.All : list);
    }
    out.emplace_back(w.ReceiptDate, ConditionRange(c.ReceiptDate, c.DateStyle, true, w));
    out.emplace_back(w.DocumentDate, ConditionRange(c.DocumentDate, c.DateStyle, true, w));
    out.emplace_back(w.FactoryCode, c.Factory.empty() ? w.All : c.Factory);
    // The bool index picks the second ordering name for 2 and the first otherwise; the clamps
    // below keep the approval and kind indexes within 0..3 and 0..2.
    out.emplace_back(w.Ordering, c.OrderingText.empty() ? w.Orderings[c.Ordering == 2] : c.OrderingText);
    out.emplace_back(w.ApprovalState, c.ApprovalText.empty()
                                          ? std::string(w.Approvals[std::clamp(c.Approval, 1, 4) - 1])
                                          : c.ApprovalText);
    if (c.ItemKind)
        out.emplace_back(w.ItemKindCondition,
                         c.ItemKindText.empty() ? std::string(w.ItemKinds[std::clamp(*c.ItemKind, 1, 3) - 1])
                                                : c.ItemKindText);
    return out;
}

// An explicit title wins; otherwise the document-date layout appends w.ByDocumentDate to the
// title.
std::string ReportTitle(const ReportHeader& h) {
    const ReportWords& w = WordsOf(h.Language);
    if (!h.Title.empty()) return h.Title;
    return std::string(w.Title) + (LayoutByDocumentDate(h.ExtName) ? w.ByDocumentDate : "");
}

// A block with only a caption or code counts as empty and is not printed.
bool NoteHasLines(const NoteBlock& b) {
    return b.Present && (!b.Lines[0].empty() || !b.Lines[1].empty() || !b.Lines[2].empty());
}

// Visit receives, per date group, a GroupHead, its Line rows and a Subtotal; then NoLines when
// there were no lines at all, and always a Total last. Line and GroupDate point into Lines and
// stay valid only while Lines lives.
void WalkReportRows(const std::vector<ReceiptLine>& Lines, bool ByDocumentDate,
                    const std::function<void(const ReportRow&)>& Visit) {
    ReportRow row;
    RowTotals all, group;
    std::string lastReceipt;
    const std::string* groupDate = nullptr;
    auto closeGroup = [&] {
        if (!groupDate) return;
        row = {};
        row.Kind = RowKind::Subtotal;
        row.GroupDate = groupDate;
        row.Totals = group;
        Visit(row);
    };
    for (const ReceiptLine& l : Lines) {
        const std::string& date = ByDocumentDate ? l.DocumentDate : l.ReceiptDate;
        // A change of the layout's date closes the open group and starts a new one; the receipt
        // key resets too, so a receipt spread over two groups counts once in each.
        if (!groupDate || date != *groupDate) {
            closeGroup();
            groupDate = &date;
            group = {};
            lastReceipt.clear();
            row = {};
            row.Kind = RowKind::GroupHead;
            row.GroupDate = groupDate;
            Visit(row);
        }
        std::string key = l.Type;
        // The separator keeps ("AB", "1") and ("A", "B1") apart as keys. Receipts are counted at
        // each change of key, so rows of one receipt must be adjacent, which the ORDER BY on type
        // and number provides within a date.
        key += '\x01';
        key += l.Number;
        if (key != lastReceipt) {
            ++group.Receipts;
            ++all.Receipts;
            lastReceipt = std::move(key);
        }
        // Receipts without lines count as receipts but add no line and no quantity: rows (A,1 with
        // line), (A,1 with line), (A,2 without) give 2 receipts and 2 lines.
        if (l.HasLine) {
            ++group.Lines;
            ++all.Lines;
            group.Quantity += l.Quantity;
            all.Quantity += l.Quantity;
        }
        row = {};
        row.Kind = RowKind::Line;
        row.Line = &l;
        Visit(row);
    }
    closeGroup();
    row = {};
    if (Lines.empty()) {
        row.Kind = RowKind::NoLines;
        Visit(row);
    }
    // row was reset above, so the Total carries only its kind and the grand totals.
    row.Kind = RowKind::Total;
    row.Totals = all;
    Visit(row);
}

// Cell order matches ColumnHeads; the factory code and name share one cell, and the receipt and
// line remarks are joined with "; ". The quantity cell stays empty for a receipt without lines.
std::array<std::string, 15> LineCells(const ReceiptLine& l, bool ByDocumentDate, int DateStyle,
                                      const ReportWords& w) {
    std::string factory = l.Factory;
    if (!l.FactoryName.empty()) factory += " " + l.FactoryName;
    std::string remark = l.Remark;
    if (!l.LineRemark.empty()) remark += remark.empty() ? l.LineRemark : "; " + l.LineRemark;
    return {FormatReportDate(ByDocumentDate ? l.DocumentDate : l.ReceiptDate, DateStyle),
            FormatReportDate(ByDocumentDate ? l.ReceiptDate : l.DocumentDate, DateStyle),
            l.Type,
            l.Number,
            std::move(factory),
            ApprovalName(l.Approval, w),
            l.LineNo,
            l.Item,
            l.ItemName,
            l.Spec,
            KindName(l.ItemKind, w),
            l.Warehouse,
            l.HasLine ? FormatQuantity(l.Quantity) : std::string(),
            l.Unit,
            std::move(remark)};
}

// Gives the label, the receipt count with w.Receipts and the line count with w.Lines; the quantity
// is written separately by the callers.
std::string TotalsText(const char* Label, const RowTotals& t, const ReportWords& w) {
    std::string s = Label;
    s += ' ';
    s += std::to_string(t.Receipts);
    s += w.Receipts;
    s += ", ";
    s += std::to_string(t.Lines);
    s += w.Lines;
    return s;
}

// Invalid UTF-8 decodes to U+FFFD, and control characters other than newline, tab included, become
// spaces.
std::string PrintableText(std::string_view Text) {
    std::string out;
    out.reserve(Text.size());
    for (size_t pos = 0; pos < Text.size();) {
        const char32_t cp = rt::DecodeUtf8(Text, pos, 0xFFFD);
        rt::AppendUtf8(cp < 0x20 && cp != '\n' ? U' ' : cp, out);
    }
    return out;
}

// Only the first {n} and the first {m} are replaced; a template without them comes back unchanged.
std::string PageNumberText(const ReportWords& w, int Page, int Pages) {
    std::string s = w.PageNumber;
    const auto put = [&s](std::string_view mark, int n) {
        if (const size_t at = s.find(mark); at != std::string::npos)
            s.replace(at, mark.size(), std::to_string(n));
    };
    put("{n}", Page);
    put("{m}", Pages);
    return s;
}

namespace {

void HtmlNote(std::string& o, const NoteBlock& b, const char* cls, const char* title) {
    if (!NoteHasLines(b)) return;
    o += "<div class=\"";
    o += cls;
    // The every-page class is added only for blocks flagged to print on each page.
    o += b.EveryPage ? " every-page" : "";
    o += "\"><span class=\"note-title\">";
    o += title;
    if (!b.Code.empty()) {
        o += " ";
        AppendHtmlEscaped(o, b.Code);
    }
    o += "</span>";
    for (const auto& line : b.Lines) {
        if (line.empty()) continue;
        o += "<p>";
        AppendHtmlEscaped(o, line);
        o += "</p>";
    }
    o += "</div>\n";
}

void Td(std::string& o, std::string_view text, const char* cls = nullptr) {
    if (cls) {
        o += "<td class=\"";
        o += cls;
        o += "\">";
    } else {
        o += "<td>";
    }
    AppendHtmlEscaped(o, text);
    o += "</td>";
}

void CsvField(std::string& o, std::string_view text) {
    // Quoted always; a text starting with =, +, - or @ that is no number gets an apostrophe, so a
    // spreadsheet takes it as text and never as a formula.
    o += '"';
    // "-5" and "-1.5" stay unmarked, "-abc", "=1+2" and a lone "+" get the apostrophe; doubled
    // quotes below keep embedded quotes inside the field.
    if (!text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@') &&
        (text.size() == 1 || text.substr(1).find_first_not_of("0123456789.") != std::string_view::npos))
        o += '\'';
    for (char ch : text) {
        if (ch == '"') o += '"';
        o += ch;
    }
    o += '"';
}

// Rows end with CRLF.
void CsvRow(std::string& o, std::initializer_list<std::string_view> fields) {
    bool first = true;
    for (auto f : fields) {
        if (!first) o += ',';
        first = false;
        CsvField(o, f);
    }
    o += "\r\n";
}

} // namespace

void WriteHtml(std::string& o, const ReportHeader& h, const ReceiptConditions& c,
               const std::vector<ReceiptLine>& lines) {
    const bool byDoc = LayoutByDocumentDate(h.ExtName);
    const int style = c.DateStyle;
    const ReportWords& w = WordsOf(h.Language);
    const std::string title = ReportTitle(h);
    // The reserve is an estimate; the string grows past it when needed.
    o.reserve(o.size() + 4096 + lines.size() * 420);
    o += "<!DOCTYPE html>\n<html lang=\"";
    o += HtmlLang(h.Language);
    o += "\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
    AppendHtmlEscaped(o, title);
    o += "</title>\n<style>\n"
         "body{font-family:\"SimSun\",\"Songti SC\",serif;font-size:13px;margin:16px}\n"
         "h1{font-size:20px;text-align:center;margin:4px 0}\n"
         ".meta,.conditions{margin:4px 0}\n.meta span,.conditions span{margin-right:18px}\n"
         "table{border-collapse:collapse;width:100%;margin-top:8px}\n"
         "th,td{border:1px solid #888;padding:2px 4px}\nth{background:#eee}\n"
         "td.num{text-align:right}\ntr.group td{background:#f4f4f4;font-weight:bold}\n"
         "tr.subtotal td,tr.total td{font-weight:bold}\ntr.total td{border-top:2px solid #000}\n"
         ".footer,.signoff{margin-top:12px}\n.note-title{font-weight:bold}\n.footer p,.signoff p{margin:2px "
         "0}\n"
         "</style>\n</head>\n<body>\n<h1>";
    AppendHtmlEscaped(o, title);
    o += "</h1>\n<div class=\"meta\">";
    // Empty values are skipped, so an empty print date, which FormatReportDate returns unchanged,
    // prints no label.
    auto meta = [&](const char* label, const std::string& value) {
        if (value.empty()) return;
        o += "<span>";
        o += label;
        o += ": ";
        AppendHtmlEscaped(o, value);
        o += "</span>";
    };
    meta(w.Company, h.Company);
    meta(w.Database, h.Database);
    meta(w.Maker, h.User);
    meta(w.PrintDate, FormatReportDate(c.PrintDate, style));
    meta(w.Job, h.JobText);
    meta(w.GeneratedAt, h.GeneratedAt);
    o += "</div>\n<div class=\"conditions\">";
    for (const auto& [label, value] : ConditionList(c, h.Language)) meta(label.c_str(), value);
    o += "</div>\n";
    o += "<table>\n<thead><tr>";
    for (const char* head : ColumnHeads(byDoc, h.Language)) {
        o += "<th>";
        o += head;
        o += "</th>";
    }
    o += "</tr></thead>\n<tbody>\n";
    // 12 spanned cells, the quantity cell and 2 more make the 15 columns of the table, keeping the
    // sum under the quantity column.
    auto totalRow = [&](const char* cls, const char* label, const RowTotals& t) {
        o += "<tr class=\"";
        o += cls;
        o += "\"><td colspan=\"12\">";
        o += TotalsText(label, t, w);
        o += "</td><td class=\"num\">";
        o += FormatQuantity(t.Quantity);
        o += "</td><td colspan=\"2\"></td></tr>\n";
    };
    // Rows arrive in WalkReportRows order; the Total row closes tbody so the optional tfoot can
    // follow.
    WalkReportRows(lines, byDoc, [&](const ReportRow& r) {
        switch (r.Kind) {
        case RowKind::GroupHead:
            o += "<tr class=\"group\"><td colspan=\"15\">";
            o += byDoc ? w.DocumentDate : w.ReceiptDate;
            o += ' ';
            AppendHtmlEscaped(o, FormatReportDate(*r.GroupDate, style));
            o += "</td></tr>\n";
            break;
        case RowKind::Line: {
            o += "<tr>";
            const auto cells = LineCells(*r.Line, byDoc, style, w);
            for (size_t i = 0; i < cells.size(); ++i) Td(o, cells[i], i == kQuantityColumn ? "num" : nullptr);
            o += "</tr>\n";
            break;
        }
        case RowKind::Subtotal:
            totalRow("subtotal", w.Subtotal, r.Totals);
            break;
        case RowKind::NoLines:
            o += "<tr><td colspan=\"15\">";
            o += w.NoLines;
            o += "</td></tr>\n";
            break;
        case RowKind::Total:
            totalRow("total", w.Total, r.Totals);
            o += "</tbody>\n";
            break;
        }
    });
    // Blocks printed on every page sit in the table's foot, which a browser repeats on each printed
    // page; the others follow the table once.
    const bool footerEveryPage = NoteHasLines(c.Footer) && c.Footer.EveryPage;
    const bool signOffEveryPage = NoteHasLines(c.SignOff) && c.SignOff.EveryPage;
    if (footerEveryPage || signOffEveryPage) {
        o += "<tfoot><tr><td colspan=\"15\">\n";
        if (footerEveryPage) HtmlNote(o, c.Footer, "footer", w.Footer);
        if (signOffEveryPage) HtmlNote(o, c.SignOff, "signoff", w.SignOff);
        o += "</td></tr></tfoot>\n";
    }
    o += "</table>\n";
    // Blocks not repeated on each page follow the table once, the footer before the sign-off.
    if (!footerEveryPage) HtmlNote(o, c.Footer, "footer", w.Footer);
    if (!signOffEveryPage) HtmlNote(o, c.SignOff, "signoff", w.SignOff);
    o += "</body>\n</html>\n";
}

// Unlike the HTML page, the CSV has no group rows, keeps the receipt date first whatever the
// layout, splits factory code and name and the two remarks into own columns, and counts its totals
// itself.
void WriteCsv(std::string& o, const ReportHeader& h, const ReceiptConditions& c,
              const std::vector<ReceiptLine>& lines) {
    const int style = c.DateStyle;
    const ReportWords& w = WordsOf(h.Language);
    o.reserve(o.size() + 1024 + lines.size() * 200);
    o += "\xEF\xBB\xBF"; // a spreadsheet then reads the file as UTF-8
    CsvRow(o, {ReportTitle(h)});
    for (const auto& [label, value] : ConditionList(c, h.Language)) CsvRow(o, {label, value});
    if (!c.PrintDate.empty()) CsvRow(o, {w.PrintDate, FormatReportDate(c.PrintDate, style)});
    // Seventeen heads; the quantity is the fourteenth.
    CsvRow(o, {w.ReceiptDate, w.DocumentDate, w.Type, w.Number, w.FactoryCode, w.FactoryName, w.Approval,
               w.LineNo, w.Item, w.ItemName, w.Spec, w.Kind, w.Warehouse, w.Quantity, w.Unit, w.ReceiptRemark,
               w.LineRemark});
    RowTotals all;
    std::string lastReceipt;
    // Receipts are counted at each change of type and number across the whole file; only rows with
    // a line add to the line count and the quantity.
    for (const ReceiptLine& l : lines) {
        std::string key = l.Type + '\x01' + l.Number;
        if (key != lastReceipt) {
            ++all.Receipts;
            lastReceipt = std::move(key);
        }
        if (l.HasLine) {
            ++all.Lines;
            all.Quantity += l.Quantity;
        }
        CsvRow(o, {FormatReportDate(l.ReceiptDate, style), FormatReportDate(l.DocumentDate, style), l.Type,
                   l.Number, l.Factory, l.FactoryName, ApprovalName(l.Approval, w), l.LineNo, l.Item,
                   l.ItemName, l.Spec, KindName(l.ItemKind, w), l.Warehouse,
                   l.HasLine ? FormatQuantity(l.Quantity) : "", l.Unit, l.Remark, l.LineRemark});
    }
    // Ten empty fields after the two counts put the quantity in the fourteenth column, under its
    // head.
    CsvRow(o, {w.Total, std::to_string(all.Receipts) + w.Receipts, std::to_string(all.Lines) + w.Lines, "",
               "", "", "", "", "", "", "", "", "", FormatQuantity(all.Quantity)});
    // Footer lines come before sign-off lines, each row labelled with its block's name.
    for (const NoteBlock* b : {&c.Footer, &c.SignOff}) {
        if (!NoteHasLines(*b)) continue;
        for (const auto& line : b->Lines)
            if (!line.empty()) CsvRow(o, {b == &c.Footer ? w.Footer : w.SignOff, line});
    }
}

// Fills the temporary file from Data by path; short writes continue and EINTR retries, and any
// other write error closes the file and throws, leaving the general overload to remove it.
void WriteFileAtomically(const std::string& Path, const std::string& Data, ReportLanguage Language) {
    const ReportWords& w = WordsOf(Language);
    WriteFileAtomically(
        Path,
        [&](const std::string& tempPath) {
            const int fd = ::open(tempPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (fd < 0) throw EReportFailure(FillText(w.CannotWrite, {Path, std::strerror(errno)}));
            size_t done = 0;
            while (done < Data.size()) {
                const ssize_t n = ::write(fd, Data.data() + done, Data.size() - done);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) {
                    const int e = errno;
                    ::close(fd);
                    throw EReportFailure(FillText(w.CannotWrite, {Path, std::strerror(e)}));
                }
                done += static_cast<size_t>(n);
            }
            ::close(fd);
        },
        Language);
}

// Parent folders are created first; the temporary file sits beside the target so rename replaces
// it within one file system, and a reader sees the old file or the complete new one. Fill writes
// by path; if it throws, the temporary file is removed and the exception passes on.
void WriteFileAtomically(const std::string& Path,
                         const std::function<void(const std::string& TempPath)>& Fill,
                         ReportLanguage Language) {
    const ReportWords& w = WordsOf(Language);
    namespace fs = std::filesystem;
    const fs::path target(Path);
    std::error_code ec;
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    if (ec) throw EReportFailure(FillText(w.CannotMakeFolder, {target.parent_path().string(), ec.message()}));
    // mkstemp replaces the trailing XXXXXX in place and creates the file with mode 0600, so the
    // name is unique and the buffer must be writable.
    std::string tmpl = Path + ".XXXXXX";
    const int made = mkstemp(tmpl.data());
    if (made < 0) throw EReportFailure(FillText(w.CannotWrite, {Path, std::strerror(errno)}));
    ::close(made);
    // The descriptor was closed at once because Fill reopens the file by its path.
    try {
        Fill(tmpl);
    } catch (...) {
        ::unlink(tmpl.c_str());
        throw;
    }
    // Reopened to flush the data to disk before the rename, and to widen mode 0600 to 0644.
    const int fd = ::open(tmpl.c_str(), O_RDWR | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    // errno is saved before fchmod and close can overwrite it.
    const int err = synced ? 0 : errno;
    if (fd >= 0) {
        ::fchmod(fd, 0644);
        ::close(fd);
    }
    if (!synced || ::rename(tmpl.c_str(), Path.c_str()) != 0) {
        // The error reported is the failed open or fsync when syncing failed, otherwise the failed
        // rename.
        const int e = synced ? errno : err;
        ::unlink(tmpl.c_str());
        throw EReportFailure(FillText(w.CannotWrite, {Path, std::strerror(e)}));
    }
}

} // namespace kvx::report
