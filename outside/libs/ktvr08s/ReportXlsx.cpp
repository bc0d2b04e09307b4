/*
 * Writes the receipt report as a one-sheet xlsx workbook through libxlsxwriter. WriteXlsx lays the
 * rows out from top to bottom: the title, the header and condition pairs, the column heads, one
 * row per receipt line, a total row, then the footer and sign-off blocks. It hands every cell to
 * XlsxSheet, which owns the workbook, the sheet and the formats, turns each library error into
 * EReportFailure, and records the widest content of each column as cells arrive. Finish must be
 * the last call, since it applies those widths, freezes the head, adds the filter and closes the
 * file.
 */
#include "ReportXlsx.h"
#include "support/TextLanguage.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>

namespace kvx::report {

namespace {

// The number of sheet columns, matching the heads array in WriteXlsx; Widen ignores any column
// outside 0..16.
constexpr int kColumns = 17;
// In the total row this column gets the SUM formula instead of a blank bordered cell.
constexpr int kQuantity = 13; // the column of the quantity in the sheet (the CSV's order)

// The width a text takes in a sheet's character units: a CJK or other wide character takes two.
double DisplayWidth(std::string_view s) {
    // Counts each character once by skipping UTF-8 continuation bytes and weighting its lead byte:
    // ASCII counts 1, lead bytes from 0xE3 up count 2, and other lead bytes count 1.2. For example
    // "ab中" gives 1 + 1 + 2 = 4.
    double w = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char ch = static_cast<unsigned char>(s[i]);
        if ((ch & 0xC0) == 0x80) continue;
        w += ch < 0x80 ? 1 : ch >= 0xE3 ? 2 : 1.2;
    }
    return w;
}

bool IsLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// A "YYYYMMDD" text naming a real day the spreadsheet can hold (1900 on), as a date cell's value.
bool DateOfYmd(const std::string& s, lxw_datetime& d) {
    // Only eight ASCII digits pass, so the stoi calls below cannot throw. Years before 1900, month
    // 0 or 13, and days past the month's length return false, and February has 29 days only in a
    // leap year; the caller then writes the text as it stands.
    if (s.size() != 8 || !std::all_of(s.begin(), s.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
        return false;
    d = {};
    d.year = std::stoi(s.substr(0, 4));
    d.month = std::stoi(s.substr(4, 2));
    d.day = std::stoi(s.substr(6, 2));
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (d.year < 1900 || d.month < 1 || d.month > 12 || d.day < 1) return false;
    const int days = kDays[d.month - 1] + (d.month == 2 && IsLeap(d.year) ? 1 : 0);
    return d.day <= days;
}

// Every library call that returns an lxw_error goes through here, so any failed write aborts the
// whole report with the path and the library's message.
void Check(lxw_error e, const std::string& Path, const ReportWords& w) {
    if (e != LXW_NO_ERROR) throw EReportFailure(FillText(w.CannotWrite, {Path, lxw_strerror(e)}));
}

// The sheet's name: the report's name without the characters a sheet name may not hold, at most 31
// characters.
std::string SheetName(const ReportWords& w) {
    // Characters are counted by their non-continuation bytes, so the loop stops at the lead byte
    // of the 32nd character and never cuts a character in half. Forbidden characters become '_',
    // and an empty result falls back to "Report".
    std::string name;
    size_t chars = 0;
    const std::string title = PrintableText(w.Title);
    for (size_t i = 0; i < title.size(); ++i) {
        const char ch = title[i];
        if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80 && ++chars > 31) break;
        name += std::string_view("[]:*?/\\\n").find(ch) == std::string_view::npos ? ch : '_';
    }
    return name.empty() ? std::string("Report") : name;
}

class XlsxSheet {
public:
    // Creates the workbook file and its only sheet, then the formats that callers pick through the
    // public fields; the date format follows the job's date style through XlsxDateFormat.
    XlsxSheet(const std::string& Path, const ReportWords& w, int DateStyle) : FPath(Path), FWords(w) {
        FBook = workbook_new(Path.c_str());
        if (!FBook) throw EReportFailure(FillText(w.CannotWriteFile, {Path}));
        FSheet = workbook_add_worksheet(FBook, SheetName(w).c_str());
        if (!FSheet) throw EReportFailure(FillText(w.CannotWriteFile, {Path}));
        FBold = workbook_add_format(FBook);
        format_set_bold(FBold);
        FTitle = workbook_add_format(FBook);
        format_set_bold(FTitle);
        format_set_font_size(FTitle, 14);
        FHead = workbook_add_format(FBook);
        format_set_bold(FHead);
        format_set_bg_color(FHead, 0xDDDDDD);
        format_set_border(FHead, LXW_BORDER_THIN);
        format_set_text_wrap(FHead);
        format_set_align(FHead, LXW_ALIGN_VERTICAL_CENTER);
        FDate = workbook_add_format(FBook);
        format_set_num_format(FDate, XlsxDateFormat(DateStyle));
        format_set_align(FDate, LXW_ALIGN_LEFT);
        FTotalNumber = workbook_add_format(FBook);
        format_set_bold(FTotalNumber);
        format_set_top(FTotalNumber, LXW_BORDER_THIN);
        FTotalText = workbook_add_format(FBook);
        format_set_bold(FTotalText);
        format_set_top(FTotalText, LXW_BORDER_THIN);
        FWidths.fill(0);
    }

    // Finish clears FBook before it closes the workbook, so this closes only a workbook that
    // Finish never reached.
    ~XlsxSheet() {
        // A sheet left unfinished by a failure: its file is removed by the caller.
        if (FBook) workbook_close(FBook);
    }

    XlsxSheet(const XlsxSheet&) = delete;
    XlsxSheet& operator=(const XlsxSheet&) = delete;

    // An empty value with no format writes nothing, but with a format the empty cell is still
    // written; that is how the total row draws its top border across every column. Passing
    // Measured false keeps long titles and condition texts from widening the table's columns.
    void Text(int Row, int Col, std::string_view Value, lxw_format* Format = nullptr, bool Measured = true) {
        if (Value.empty() && !Format) return;
        const std::string text = PrintableText(Value);
        Check(worksheet_write_string(FSheet, Row, static_cast<lxw_col_t>(Col), text.c_str(), Format), FPath,
              FWords);
        if (Measured) Widen(Col, DisplayWidth(text));
    }

    // A number reserves a width of 10 characters whatever its digits.
    void Number(int Row, int Col, double Value, lxw_format* Format = nullptr) {
        Check(worksheet_write_number(FSheet, Row, static_cast<lxw_col_t>(Col), Value, Format), FPath, FWords);
        Widen(Col, 10);
    }

    // A date cell for a "YYYYMMDD" text; any other text as it is.
    void Date(int Row, int Col, const std::string& Ymd) {
        lxw_datetime d;
        if (!DateOfYmd(Ymd, d)) return Text(Row, Col, Ymd);
        // A valid date uses the date format and reserves a width of 11.
        Check(worksheet_write_datetime(FSheet, Row, static_cast<lxw_col_t>(Col), &d, FDate), FPath, FWords);
        Widen(Col, 11);
    }

    void Sum(int Row, int Col, int FirstRow, int LastRow, double Cached) {
        // With no line rows (LastRow below FirstRow), the cached total is written as a plain
        // number instead of a formula.
        if (LastRow < FirstRow) return Number(Row, Col, Cached, FTotalNumber);
        char ref[64];
        lxw_col_t col = static_cast<lxw_col_t>(Col);
        std::string letters;
        // Builds the column letters from the zero-based index in base 26 with no zero digit:
        // column 13 gives c = 14 and so the letter 'N', while column 26 would give "AA". Rows are
        // written one-based, so a first line at zero-based row 10 reads N11.
        for (int c = static_cast<int>(col) + 1; c > 0; c = (c - 1) / 26)
            letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
        std::snprintf(ref, sizeof ref, "=SUM(%s%d:%s%d)", letters.c_str(), FirstRow + 1, letters.c_str(),
                      LastRow + 1);
        // The cached value is stored with the formula, so readers that do not recalculate still
        // show the total.
        Check(worksheet_write_formula_num(FSheet, Row, col, ref, FTotalNumber, Cached), FPath, FWords);
    }

    void Widen(int Col, double Width) {
        if (Col >= 0 && Col < kColumns) FWidths[Col] = std::max(FWidths[Col], Width);
    }

    // Pads each recorded width by 2 and clamps it to 6..60 characters, so an untouched column gets
    // 6. The filter covers the head row through the last line row and is skipped when there are no
    // lines.
    void Finish(int HeadRow, int LastLineRow) {
        for (int i = 0; i < kColumns; ++i)
            Check(worksheet_set_column(FSheet, static_cast<lxw_col_t>(i), static_cast<lxw_col_t>(i),
                                       std::clamp(FWidths[i] + 2, 6.0, 60.0), nullptr),
                  FPath, FWords);
        worksheet_freeze_panes(FSheet, static_cast<lxw_row_t>(HeadRow + 1), 0);
        if (LastLineRow > HeadRow)
            Check(worksheet_autofilter(FSheet, static_cast<lxw_row_t>(HeadRow), 0,
                                       static_cast<lxw_row_t>(LastLineRow), kColumns - 1),
                  FPath, FWords);
        // FBook is cleared before closing, so the destructor never closes the workbook a second
        // time, even when Check throws.
        lxw_workbook* book = FBook;
        FBook = nullptr;
        Check(workbook_close(book), FPath, FWords);
    }

    lxw_format* FBold = nullptr;
    lxw_format* FTitle = nullptr;
    lxw_format* FHead = nullptr;
    lxw_format* FTotalText = nullptr;
    lxw_format* FTotalNumber = nullptr;

private:
    std::string FPath;
    const ReportWords& FWords;
    lxw_workbook* FBook = nullptr;
    lxw_worksheet* FSheet = nullptr;
    lxw_format* FDate = nullptr;
    std::array<double, kColumns> FWidths{};
};

} // namespace

// Style 1 and any unknown style fall back to year/month/day; styles 4 and 5 share one format.
const char* XlsxDateFormat(int DateStyle) {
    switch (DateStyle) {
    case 2:
        return "mm/dd/yyyy";
    case 3:
        return "dd/mm/yyyy";
    case 4:
    case 5:
        // The Republic-of-China era of the Taiwanese calendar.
        return "[$-zh-TW]e/mm/dd";
    default:
        return "yyyy/mm/dd";
    }
}

void WriteXlsx(const std::string& Path, const ReportHeader& h, const ReceiptConditions& c,
               const std::vector<ReceiptLine>& Lines) {
    // Row layout: the title, one label/value row per non-empty header field and condition, and a
    // blank row. Then comes the head row, whose index later anchors the sum, the freeze and the
    // filter.
    const ReportWords& w = WordsOf(h.Language);
    XlsxSheet sheet(Path, w, c.DateStyle);
    int row = 0;
    sheet.Text(row++, 0, ReportTitle(h), sheet.FTitle, false);
    // A header field or condition with an empty value gets no row at all.
    auto pair = [&](const char* label, const std::string& value) {
        if (value.empty()) return;
        sheet.Text(row, 0, label, sheet.FBold, false);
        sheet.Text(row++, 1, value, nullptr, false);
    };
    pair(w.Company, h.Company);
    pair(w.Database, h.Database);
    pair(w.Maker, h.User);
    pair(w.Job, h.JobText);
    pair(w.GeneratedAt, h.GeneratedAt);
    for (const auto& [label, value] : ConditionList(c, h.Language)) pair(label.c_str(), value);
    pair(w.PrintDate, FormatReportDate(c.PrintDate, c.DateStyle));
    ++row;
    const int head = row++;
    // This order is the sheet's column order; it must match the cells written for each line below
    // and kQuantity.
    const char* heads[kColumns] = {w.ReceiptDate,   w.DocumentDate, w.Type,      w.Number,   w.FactoryCode,
                                   w.FactoryName,   w.Approval,     w.LineNo,    w.Item,     w.ItemName,
                                   w.Spec,          w.Kind,         w.Warehouse, w.Quantity, w.Unit,
                                   w.ReceiptRemark, w.LineRemark};
    for (int i = 0; i < kColumns; ++i) sheet.Text(head, i, heads[i], sheet.FHead);
    RowTotals all;
    std::string lastReceipt;
    // A receipt is counted each time its type and number differ from the previous line's, so its
    // lines count as one receipt only when they are adjacent. The \x01 separator keeps type "A1"
    // with number "2" apart from type "A" with number "12".
    for (const ReceiptLine& l : Lines) {
        std::string key = l.Type + '\x01' + l.Number;
        if (key != lastReceipt) {
            ++all.Receipts;
            lastReceipt = std::move(key);
        }
        sheet.Date(row, 0, l.ReceiptDate);
        sheet.Date(row, 1, l.DocumentDate);
        int col = 2;
        for (const std::string* text : {&l.Type, &l.Number, &l.Factory, &l.FactoryName})
            sheet.Text(row, col++, *text);
        sheet.Text(row, col++, ApprovalName(l.Approval, w));
        for (const std::string* text : {&l.LineNo, &l.Item, &l.ItemName, &l.Spec})
            sheet.Text(row, col++, *text);
        sheet.Text(row, col++, KindName(l.ItemKind, w));
        sheet.Text(row, col++, l.Warehouse);
        // A line without HasLine leaves the quantity cell empty and adds nothing to the counts,
        // but col still advances so that later columns stay aligned.
        if (l.HasLine) {
            ++all.Lines;
            // The running sum keeps full precision, and only written values are rounded: 2.34567
            // becomes 2.346, and a non-finite value becomes 0.
            all.Quantity += l.Quantity;
            // As printed: at most three decimals.
            sheet.Number(row, col, std::isfinite(l.Quantity) ? std::round(l.Quantity * 1000) / 1000 : 0);
        }
        ++col;
        for (const std::string* text : {&l.Unit, &l.Remark, &l.LineRemark}) sheet.Text(row, col++, *text);
        ++row;
    }
    // With no lines this equals head, which makes Sum write a plain number and makes Finish skip
    // the filter.
    const int lastLine = row - 1;
    if (Lines.empty()) sheet.Text(row++, 0, w.NoLines, nullptr, false);
    // Blank bordered cells go across the row first; the labels then overwrite columns 0..2 in the
    // same format.
    for (int i = 0; i < kColumns; ++i)
        if (i != kQuantity) sheet.Text(row, i, "", sheet.FTotalText, false);
    sheet.Text(row, 0, w.Total, sheet.FTotalText);
    sheet.Text(row, 1, std::to_string(all.Receipts) + w.Receipts, sheet.FTotalText);
    sheet.Text(row, 2, std::to_string(all.Lines) + w.Lines, sheet.FTotalText, false);
    sheet.Sum(row, kQuantity, head + 1, lastLine,
              std::isfinite(all.Quantity) ? std::round(all.Quantity * 1000) / 1000 : 0);
    row += 2;
    // Each block that has lines puts its title, plus its code, in column 0 beside its first
    // non-empty line. Only non-empty lines take a row, and the next block starts on the row after
    // the last line of the previous one.
    for (const NoteBlock* b : {&c.Footer, &c.SignOff}) {
        if (!NoteHasLines(*b)) continue;
        std::string title = b == &c.Footer ? w.Footer : w.SignOff;
        if (!b->Code.empty()) title += " " + b->Code;
        sheet.Text(row, 0, title, sheet.FBold, false);
        for (const auto& line : b->Lines)
            if (!line.empty()) sheet.Text(row++, 1, line, nullptr, false);
    }
    // The file is closed here, and a failure to close raises like any other write.
    sheet.Finish(head, lastLine);
}

} // namespace kvx::report
