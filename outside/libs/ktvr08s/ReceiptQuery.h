#pragma once
// The production-receipt report without its entry point: the job's parameter array read into
// conditions, the conditions turned into one SQL statement with bound parameters, the selected receipt
// lines read, and the report written as HTML and CSV. Everything here works on values and streams, so
// the tests and the benchmark can drive it without the library.
#include "ReportWords.h"
#include "core/TDateTime.h"
#include "core/Variant.h"

#include <array>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;

namespace kvx::report {

// A parameter array or condition value of the wrong shape; the message names the element.
class EReportParams : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Any other reason the report cannot be produced (database, files); the message says which.
class EReportFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An inclusive range of texts; an empty end is open.
struct TextRange {
    std::string From, To;
};

// The footer or the sign-off block of the report options.
struct NoteBlock {
    bool Present = false;
    std::string Caption; // the "every page" check box's caption
    bool EveryPage = false;
    std::string Code;
    std::array<std::string, 3> Lines;
};

struct ReceiptConditions {
    enum class NumberMode { Range, List };
    NumberMode Numbers = NumberMode::Range;
    TextRange NumberRange;               // receipt type and number run together ("580120240105001")
    std::vector<std::string> NumberList; // the same keys; an empty list selects every receipt
    TextRange ReceiptDate, DocumentDate; // "YYYYMMDD"
    std::string Factory;                 // empty: every factory
    int Ordering = 1;                    // 1 receipt date, 2 document date
    std::string OrderingText;
    int Approval = 4; // 1 approved, 2 not approved, 3 void, 4 all
    std::string ApprovalText;
    std::optional<int> ItemKind; // 1 engineering, 2 formal, 3 all; absent in the earlier edition's jobs
    std::string ItemKindText;
    // The report options' fixed entries; absent ones keep these defaults.
    int DateStyle = 1; // 1..5 as the client's date styles
    NoteBlock SignOff, Footer;
    std::string PrintDate; // "YYYYMMDD" or empty
};

struct JobParams {
    std::string JobText, ExtName, CompanyID, UserID, DbName, ReportKind, JobKey, CodePage;
    int Mode = 1;
    int ProductID = 0;
    bool ConditionTextsBuilt = false;
    bool ShortForm = false; // the seven-element array of report kind "B"
    // The job's output options (environment entry 13) when the caller gives them as the trailing
    // element (an application server producing a stored job does); none: looked up by JobText.
    std::optional<int> OutputFlags;
    ReceiptConditions Conditions;
};

// Reads the 12-element array (report kinds other than "B") or the 7-element one (kind "B"), each
// optionally followed by the output options. Raises EReportParams for any other shape, with the reason in
// the job's language (JobLanguage).
JobParams ReadJobParams(const rt::Variant& Params);
// The language of a job's array: that of the code page it names (element 11 of the 12-element array),
// simplified Chinese for one that names none or cannot be read.
ReportLanguage JobLanguage(const rt::Variant& Params);
// Reads the condition values (element 1.. of the job's condition array). Raises EReportParams, worded in
// Language.
ReceiptConditions ReadConditions(const rt::Variant& Values,
                                 ReportLanguage Language = ReportLanguage::Simplified);
// The footer and the sign-off come from the database; the form showed them in the screen's characters,
// and so does the report.
void ShowNotesIn(ReceiptConditions& c, ReportLanguage Language);

struct SqlStatement {
    std::string Text;
    std::vector<std::string> Binds; // ?1, ?2, ... in order
};

// The statement selecting the report's lines: the columns of ReceiptLine in order.
SqlStatement BuildReceiptQuery(const ReceiptConditions& c);

struct ReceiptLine {
    std::string Type, Number, ReceiptDate, DocumentDate, Factory, FactoryName, Approval, Remark;
    std::string LineNo, Item, ItemName, Spec, Unit, ItemKind, Warehouse, LineRemark;
    double Quantity = 0;
    bool HasLine = false; // false for a receipt without lines
};

// Runs the statement on an open database. Raises EReportFailure with SQLite's message, told in Language.
std::vector<ReceiptLine> FetchReceipts(sqlite3* Db, const ReceiptConditions& c,
                                       ReportLanguage Language = ReportLanguage::Simplified);
// Opens Path read-only (never creating it) and fetches. Raises EReportFailure.
std::vector<ReceiptLine> FetchReceipts(const std::string& Path, const ReceiptConditions& c,
                                       ReportLanguage Language = ReportLanguage::Simplified);

// What the writers put around the lines.
struct ReportHeader {
    ReportLanguage Language = ReportLanguage::Simplified;
    std::string Title; // empty: the report's name in Language, with the layout's note
    std::string Company, User, Database, JobText, ExtName;
    std::string GeneratedAt; // "YYYYMMDD HH:MM:SS"
};

// A moment as GeneratedAt holds it.
std::string GeneratedAtText(rt::TDateTime moment);

// The layout: "A" groups by document date, any other by receipt date.
bool LayoutByDocumentDate(const std::string& ExtName);

// A "YYYYMMDD" text in a date style (1..5) with "/" between the fields; other texts as they are.
std::string FormatReportDate(const std::string& Ymd, int Style);
// Quantities with at most three decimals, no trailing zeros.
std::string FormatQuantity(double Value);

// Appends the report to Out.
void WriteHtml(std::string& Out, const ReportHeader& h, const ReceiptConditions& c,
               const std::vector<ReceiptLine>& Lines);
void WriteCsv(std::string& Out, const ReportHeader& h, const ReceiptConditions& c,
              const std::vector<ReceiptLine>& Lines);

// The heads of the report's table, in its order; the grouping date comes first (the document date for
// layout "A", ByDocumentDate).
std::array<const char*, 15> ColumnHeads(bool ByDocumentDate,
                                        ReportLanguage Language = ReportLanguage::Simplified);

// The column of the quantity among ColumnHeads and LineCells.
constexpr size_t kQuantityColumn = 12;

// What every writer shows around the table: the title (with the layout's note), the conditions as label
// and text pairs, and whether a footer or sign-off block has a line to print.
std::string ReportTitle(const ReportHeader& h);
std::vector<std::pair<std::string, std::string>> ConditionList(const ReceiptConditions& c,
                                                               ReportLanguage Language);
bool NoteHasLines(const NoteBlock& b);
// The names of an approval state ("Y", "N", "V") and of an item kind ("E", "F"); empty for others.
const char* ApprovalName(const std::string& Code, const ReportWords& w);
const char* KindName(const std::string& Code, const ReportWords& w);

// The rows of the report's table in order: for each group of the layout's date a head, its lines and a
// subtotal; a "no lines" row when nothing was selected; the grand total last. Receipts count once per
// group, lines only when the receipt has one.
struct RowTotals {
    int Receipts = 0;
    int Lines = 0;
    double Quantity = 0;
};
enum class RowKind { GroupHead, Line, Subtotal, NoLines, Total };
struct ReportRow {
    RowKind Kind = RowKind::Line;
    const std::string* GroupDate = nullptr; // heads and subtotals: the group's date, "YYYYMMDD"
    const ReceiptLine* Line = nullptr;      // lines
    RowTotals Totals;                       // subtotals and the total
};
void WalkReportRows(const std::vector<ReceiptLine>& Lines, bool ByDocumentDate,
                    const std::function<void(const ReportRow&)>& Visit);
// The texts of a line in the order of ColumnHeads (the quantity empty for a receipt without lines).
std::array<std::string, 15> LineCells(const ReceiptLine& l, bool ByDocumentDate, int DateStyle,
                                      const ReportWords& w);
// "<Label> <n><Receipts>, <m><Lines>" of a subtotal or the total.
std::string TotalsText(const char* Label, const RowTotals& t, const ReportWords& w);
// The page number in the language's words ("第 2 页 / 共 5 页").
std::string PageNumberText(const ReportWords& w, int Page, int Pages);

// Text as the PDF and XLSX writers take it: valid UTF-8 (a broken byte becomes U+FFFD) without control
// characters other than line feeds (others become blanks).
std::string PrintableText(std::string_view Text);

// Text made safe for HTML element content and attribute values.
void AppendHtmlEscaped(std::string& Out, std::string_view Text);

// Writes Data to Path through a temporary file in the same folder that is then renamed over Path, so a
// reader sees the old file or the whole new one. Raises EReportFailure, told in Language.
void WriteFileAtomically(const std::string& Path, const std::string& Data,
                         ReportLanguage Language = ReportLanguage::Simplified);
// The same for a writer that needs a file name: Fill writes the whole file at TempPath (a file in
// Path's folder), raising on failure; the file is then synced and renamed over Path.
void WriteFileAtomically(const std::string& Path,
                         const std::function<void(const std::string& TempPath)>& Fill,
                         ReportLanguage Language = ReportLanguage::Simplified);

} // namespace kvx::report
