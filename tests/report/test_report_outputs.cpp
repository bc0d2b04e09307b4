// The PDF and XLSX reports of KTVR08S.so, read back as their readers see them: the PDF's pages, texts
// and fonts through poppler, the workbook's cells through openpyxl.
#include "ReportFiles.h"
#include "ReportFixture.h"

#include <filesystem>
#include <iterator>
#include <sstream>

namespace {

using namespace kvxtest;
using namespace kvxtest::report;

// 150 receipts of one line each in March 2024, ten a day (quantities 1..150), beside the demo data.
void AddManyReceipts(const std::string& db, int n) {
    // The whole batch runs as one transaction, with two inserts per receipt: a MOCTF row for the
    // receipt and a MOCTG row for its single line.
    std::string sql = "BEGIN;";
    for (int i = 0; i < n; ++i) {
        char row[512];
        // Trace for i = 0: the number ends in 00001, both day fields read 01 and the quantity is
        // 1. For i = 149 the number ends in 00150, the day is 15 (1 + 149 / 10) and the quantity
        // is 150, so ten receipts share each of fifteen days.
        std::snprintf(
            row, sizeof row,
            "INSERT INTO MOCTF VALUES ('5809', '202403%05d', '202403%02d', '01', '202403%02d', 'Y', "
            "'');INSERT INTO MOCTG VALUES ('5809', '202403%05d', '0001', '10-GB-0001', 'W01', %d, '');",
            i + 1, 1 + i / 10, 1 + i / 10, i + 1, i + 1);
        sql += row;
    }
    sql += "COMMIT;";
    sqlite3* h = nullptr;
    // An ASSERT inside a void helper returns only from the helper, so the calling test carries on.
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    char* err = nullptr;
    // Any message sqlite3_exec leaves in err is shown on failure and then freed; sqlite3_free
    // accepts a null pointer.
    EXPECT_EQ(sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(h);
}

// Each test gets a fresh scratch folder holding a seeded database, and the library is pointed at
// that database and at a reports folder through environment variables that the ScopedEnv members
// hold for the life of the test.
class ReportOutputs : public ::testing::Test {
protected:
    // Members are built in declaration order. Dir must therefore stay declared before Db, which
    // seeds erp.db inside it, and Db before ErpDb, which exports its path.
    ReportOutputs()
        : Dir("ktvr08s-out"), Db(SeedDatabase(Dir.File("erp.db"))), ErpDb("KVX_ERP_DB", Db),
          Reports("KVX_REPORT_DIR", Dir.File("reports")), Store("KVX_APPSERVER_DB", std::nullopt) {}

    // Stem shared by every output file; the tests append .pdf, .xlsx, .html or .csv to it.
    std::string Base() const { return Dir.File("reports/KTVR080001"); }

    void RunWith(const Conditions& c, int flags, const std::string& codePage = "936") {
        // The reports folder is emptied first, so that inside a loop over languages a file left by
        // the previous run cannot pass an existence check or be read back by mistake.
        std::filesystem::remove_all(Dir.File("reports"));
        // The conditions, the code page and the output flags go to the library in one run, and a
        // failed run stops the test with the library's error.
        const RunResult r = RunLibrary(WithOutputFlags(Job12(c.Build(), "", "", codePage), Variant(flags)));
        ASSERT_TRUE(r.Ok) << r.Error;
    }

    TempDir Dir;
    std::string Db;
    ScopedEnv ErpDb, Reports, Store;
};

// Each language's words as the PDF shows them (squeezed: without blanks).
struct Language {
    const char* CodePage;
    const char* Pages;    // "page {n} of {m}" squeezed, with the marks left in
    const char* Number;   // a column head
    const char* Quantity; // another
    const char* Subtotal; // one day's subtotal
    const char* Total;
    const char* Footer;
};
// The three code pages select simplified Chinese, traditional Chinese and English wording. The
// subtotal and total texts count the receipts from AddManyReceipts, ten per day and 150 in all.
const Language kLanguages[] = {
    {"936", "第{n}页/共{m}页", "单号", "入库数量", "小计10张入库单,10笔", "合计150张入库单,150笔", "页脚F1"},
    {"950", "第{n}頁/共{m}頁", "單號", "入庫數量", "小計10張入庫單,10筆", "合計150張入庫單,150筆", "頁腳F1"},
    {"437", "Page{n}of{m}", "Number", "Quantity", "Subtotal10receipts,10lines", "Total150receipts,150lines",
     "FooterF1"},
};

// Fills the first {n} and the first {m}, so PageWords("Page{n}of{m}", 2, 5) gives "Page2of5".
// Every pattern in kLanguages holds both marks; a pattern missing one would make replace throw
// std::out_of_range.
std::string PageWords(const char* pattern, int n, int m) {
    std::string s = pattern;
    s.replace(s.find("{n}"), 3, std::to_string(n));
    s.replace(s.find("{m}"), 3, std::to_string(m));
    return s;
}

// Counts non-overlapping matches, resuming the search just after each one, so Count("aaaa", "aa")
// is 2.
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

TEST_F(ReportOutputs, ThePdfPrintsEveryLineOnceUnderRepeatedHeadsWithPageNumbersAndTotals) {
    AddManyReceipts(Db, 150);
    for (const Language& lang : kLanguages) {
        SCOPED_TRACE(lang.CodePage);
        Conditions c;
        c.ReceiptDate = Range("20240301", "20240331");
        c.ReportOptions = true;
        c.Footer = {"F1", "footer line", "", ""}; // both on every page
        c.SignOff = {"S1", "signed", "", ""};
        c.EveryPage = true;
        // With flags 8 the run must leave a PDF and neither an HTML nor a CSV file.
        RunWith(c, 8, lang.CodePage);
        // PDF only.
        EXPECT_FALSE(std::filesystem::exists(Base() + ".html"));
        EXPECT_FALSE(std::filesystem::exists(Base() + ".csv"));
        const std::string pdf = Base() + ".pdf";
        ASSERT_TRUE(std::filesystem::exists(pdf));
        const int pages = PdfPageCount(pdf);
        // Asking for at least three pages makes the repeated heads and per-page blocks cross more
        // than one page break.
        ASSERT_GE(pages, 3);
        std::string all;
        for (int p = 1; p <= pages; ++p) {
            SCOPED_TRACE(p);
            const std::string text = PdfPageText(pdf, p);
            // The page marker must appear exactly once and carry the real page count, so a page
            // that shows a wrong total or prints its marker twice fails.
            EXPECT_EQ(Count(text, PageWords(lang.Pages, p, pages)), 1u);
            EXPECT_NE(text.find(lang.Number), std::string::npos);
            EXPECT_NE(text.find(lang.Quantity), std::string::npos);
            // The footer shows on every page because EveryPage is set; blanks are squeezed out, so
            // "footer line" reads as "footerline".
            EXPECT_NE(text.find(std::string(lang.Footer) + "footerline"), std::string::npos);
            EXPECT_NE(text.find("S1signed"), std::string::npos);
            all += text;
        }
        // Every receipt once, fifteen days of ten, and the grand total on the last page.
        for (int i = 1; i <= 150; ++i) {
            char number[16];
            std::snprintf(number, sizeof number, "202403%05d", i);
            // All numbers are the same length, so none is found inside another, and each must
            // appear once across the pages; a line repeated or dropped at a page break fails here.
            EXPECT_EQ(Count(all, number), 1u) << number;
        }
        // One subtotal for each of the fifteen days of ten receipts.
        EXPECT_EQ(Count(all, lang.Subtotal), 15u);
        const std::string last = PdfPageText(pdf, pages);
        // 11325 is the quantity sum 1 + 2 + ... + 150 = 150 × 151 / 2, printed straight after the
        // total words.
        EXPECT_NE(last.find(std::string(lang.Total) + "11325"), std::string::npos) << last;
        // The fonts travel with the file, the CJK one among them.
        const auto fonts = PdfFonts(pdf);
        ASSERT_FALSE(fonts.empty());
        bool cjk = false;
        for (const std::string& f : fonts) {
            std::istringstream in(f);
            // Splits each font row into its blank-separated fields.
            std::vector<std::string> t{std::istream_iterator<std::string>(in), {}};
            ASSERT_GE(t.size(), 6u) << f;
            // Fields are counted from the end so that font names and types containing blanks
            // cannot shift them, and the fifth field from the end must read "yes".
            EXPECT_EQ(t[t.size() - 5], "yes") << "not embedded: " << f;
            // At least one row must name the CJK font family the test looks for.
            cjk = cjk || f.find("WenQuanYi") != std::string::npos;
        }
        EXPECT_TRUE(cjk);
        // The page renders as a page of text: some ink, mostly paper.
        const double ink = PdfDarkShare(pdf, 1, Dir.File("."));
        EXPECT_GT(ink, 0.01);
        EXPECT_LT(ink, 0.4);
    }
}

// Blocks not marked for every page follow the total once.
TEST_F(ReportOutputs, TheFooterAndSignOffNotMarkedForEveryPageFollowTheTotalOnce) {
    AddManyReceipts(Db, 150);
    Conditions c;
    c.ReceiptDate = Range("20240301", "20240331");
    c.ReportOptions = true;
    c.Footer = {"F1", "footer line", "", ""};
    c.SignOff = {"S1", "signed", "", ""};
    c.EveryPage = false;
    // With EveryPage false, the footer and sign-off are not repeated on each page.
    RunWith(c, 8);
    const std::string pdf = Base() + ".pdf";
    const int pages = PdfPageCount(pdf);
    ASSERT_GE(pages, 3);
    std::string all;
    for (int p = 1; p <= pages; ++p) all += PdfPageText(pdf, p);
    // The blocks are counted over the whole document, so one repeated on any page fails.
    EXPECT_EQ(Count(all, "footerline"), 1u);
    EXPECT_EQ(Count(all, "S1signed"), 1u);
    const std::string last = PdfPageText(pdf, pages);
    // The last page must hold the total, then the footer, then the sign-off, in that order in its
    // text.
    EXPECT_LT(last.find("合计150张入库单"), last.find("页脚F1footerline"));
    EXPECT_LT(last.find("页脚F1footerline"), last.find("签核S1signed"));
}

TEST_F(ReportOutputs, AnEmptySelectionIsOnePageSayingSoWithAZeroTotal) {
    Conditions c;
    // No factory has this code, so nothing is selected.
    c.Factory = "none";
    RunWith(c, 8);
    const std::string pdf = Base() + ".pdf";
    // Even an empty report is exactly one page, carrying the heading, a notice, a zero total and
    // its page marker.
    ASSERT_EQ(PdfPageCount(pdf), 1);
    const std::string text = PdfPageText(pdf, 1);
    for (const char* words :
         {"没有符合条件的入库资料", "合计0张入库单,0笔0", "第1页/共1页", "生产入库明细表"})
        EXPECT_NE(text.find(words), std::string::npos) << words;
}

TEST_F(ReportOutputs, TheWorkbookHasTypedCellsAHeaderRowAndFrozenPanes) {
    const struct {
        const char* CodePage;
        const char* Sheet;
        std::vector<const char*> Heads; // columns 1, 4, 14
        const char* Total;
    } languages[] = {
        {"936", "生产入库明细表", {"入库日期", "单号", "入库数量"}, "合计"},
        {"950", "生產入庫明細表", {"入庫日期", "單號", "入庫數量"}, "合計"},
        {"437", "Production Receipt Details", {"Receipt date", "Number", "Quantity"}, "Total"},
    };
    for (const auto& lang : languages) {
        SCOPED_TRACE(lang.CodePage);
        Conditions c;
        c.Factory = "01";
        RunWith(c, 16, lang.CodePage);
        EXPECT_FALSE(std::filesystem::exists(Base() + ".html"));
        const XlsxSheet s = ReadXlsx(Base() + ".xlsx");
        EXPECT_EQ(s.Name, lang.Sheet);
        // The header row is found through the Number head in column 4 and must lie below row 1.
        const int head = s.RowOf(4, lang.Heads[1]);
        ASSERT_GT(head, 1);
        EXPECT_EQ(s.At(head, 1)->Value, lang.Heads[0]);
        EXPECT_EQ(s.At(head, 14)->Value, lang.Heads[2]);
        // Freezing at column A of the row under the header keeps every row up to and including the
        // header in view while scrolling.
        EXPECT_EQ(s.Freeze, "A" + std::to_string(head + 1));
        // Receipt A's first line: dates as dates, codes and line numbers as text, the quantity a number.
        const int first = head + 1;
        ASSERT_NE(s.At(first, 1), nullptr);
        EXPECT_EQ(s.At(first, 1)->Type, "date");
        EXPECT_EQ(s.At(first, 1)->Value, "20240105");
        EXPECT_EQ(s.At(first, 1)->Format, "yyyy/mm/dd");
        EXPECT_EQ(s.At(first, 2)->Type, "date");
        EXPECT_EQ(s.At(first, 4)->Type, "text");
        EXPECT_EQ(s.At(first, 4)->Value, "20240105001");
        EXPECT_EQ(s.At(first, 8)->Type, "text");
        EXPECT_EQ(s.At(first, 8)->Value, "0001");
        EXPECT_EQ(s.At(first, 14)->Type, "number");
        EXPECT_EQ(s.At(first, 14)->Value, "12");
        // Eight lines, then the total: a sum of the quantities with its value kept.
        const int total = s.RowOf(1, lang.Total);
        // Factory 01 has eight lines in the seeded data, so the total row follows them directly
        // with nothing in between.
        EXPECT_EQ(total, first + 8);
        ASSERT_NE(s.At(total, 14), nullptr);
        EXPECT_EQ(s.At(total, 14)->Type, "number");
        // Column N is column 14, the quantity. The formula spans the first line to the row just
        // above the total, and its stored result of 178 must match, so a reader that does not
        // calculate still shows the sum.
        EXPECT_EQ(s.At(total, 14)->Value, "178");
        EXPECT_EQ(s.At(total, 14)->Formula,
                  "=SUM(N" + std::to_string(first) + ":N" + std::to_string(total - 1) + ")");
        // Every column has a width, the long ones wider than the short.
        EXPECT_EQ(s.Widths.size(), 17u);
        EXPECT_GT(s.Widths.at("J"), s.Widths.at("O")); // item name, unit
        EXPECT_GE(s.Widths.at("A"), 10);
    }
}

TEST_F(ReportOutputs, TheWorkbooksDatesFollowTheDateStyle) {
    const struct {
        int Style;
        const char* Format;
    } cases[] = {{1, "yyyy/mm/dd"}, {2, "mm/dd/yyyy"}, {3, "dd/mm/yyyy"}, {4, "[$-zh-TW]e/mm/dd"}};
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Style);
        Conditions c;
        c.Factory = "01";
        c.ReportOptions = true;
        c.DateStyle = tc.Style;
        RunWith(c, 16);
        const XlsxSheet s = ReadXlsx(Base() + ".xlsx");
        // Column 2 of the first line must hold a date under every style.
        const int first = s.RowOf(4, "单号") + 1;
        ASSERT_NE(s.At(first, 2), nullptr);
        EXPECT_EQ(s.At(first, 2)->Type, "date");
        EXPECT_EQ(s.At(first, 2)->Format, tc.Format);
    }
}

// Texts from the database may hold anything: a formula, control characters, bytes that are no UTF-8.
// Both files are written; the workbook keeps them as text, never a formula.
TEST_F(ReportOutputs, HostileTextsAreWrittenAsPlainText) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(Db.c_str(), &h), SQLITE_OK);
    // The receipt remark holds text shaped like a formula, and the line remark is cast from raw
    // bytes into TEXT, so both reach the library unchecked by the database.
    ASSERT_EQ(
        sqlite3_exec(h,
                     "INSERT INTO MOCTF VALUES ('5809', '20240401001', '20240401', '01', '20240401', 'Y', "
                     "'=HYPERLINK(\"http://x\")');"
                     "INSERT INTO MOCTG VALUES ('5809', '20240401001', '0001', '10-GB-0001', 'W01', 3, "
                     "CAST(X'6C696E6501FF02' AS TEXT));",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(h);
    Conditions c;
    c.ReceiptDate = Range("20240401", "20240401");
    // Both flags together, so the PDF and the workbook are written in one run.
    RunWith(c, 8 + 16);
    const XlsxSheet s = ReadXlsx(Base() + ".xlsx");
    const int line = s.RowOf(4, "单号") + 1;
    ASSERT_NE(s.At(line, 16), nullptr);
    EXPECT_EQ(s.At(line, 16)->Type, "text");
    // An empty formula means the cell stores the string as it is, so opening the workbook
    // evaluates nothing.
    EXPECT_EQ(s.At(line, 16)->Formula, "");
    EXPECT_EQ(s.At(line, 16)->Value, "=HYPERLINK(\"http://x\")");
    // The line remark must come back exactly as this UTF-8 text, not as the raw bytes stored in
    // the database.
    EXPECT_EQ(s.At(line, 17)->Value, "line \xEF\xBF\xBD\x20");
    const std::string text = PdfPageText(Base() + ".pdf", 1);
    // The PDF prints the formula text literally.
    EXPECT_NE(text.find("=HYPERLINK(\"http://x\")"), std::string::npos);
}

} // namespace
