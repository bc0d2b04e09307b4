// KTVR08S.so as a module runs it: loaded with dlopen, run with the job's parameter array against a
// seeded ERP database; the report files hold exactly the receipts the conditions select.
#include "ReportFixture.h"

#include "core/Clock.h"
#include "core/DateTime.h"
#include "data/WireCodec.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

using namespace kvxtest;
using namespace kvxtest::report;

class ReportLibrary : public ::testing::Test {
protected:
    // Members are initialised in declaration order, so Dir exists before the database is seeded
    // inside it. The three ScopedEnv objects point the library at the seeded database and the
    // reports folder, and unset KVX_APPSERVER_DB so that no stored job options change which files
    // are written.
    ReportLibrary()
        : Dir("ktvr08s"), Db(SeedDatabase(Dir.File("erp.db"))), ErpDb("KVX_ERP_DB", Db),
          Reports("KVX_REPORT_DIR", Dir.File("reports")), Store("KVX_APPSERVER_DB", std::nullopt) {}

    // Runs the job and reads the files it wrote (base name without extension).
    RunResult Run(const Variant& params, const std::string& base = "KTVR080001") {
        // Html and Csv are re-read after every run, so each test sees only the files its latest
        // run wrote under this base name.
        const RunResult r = RunLibrary(params);
        Html = ReadFile(Dir.File("reports/" + base + ".html"));
        Csv = ReadFile(Dir.File("reports/" + base + ".csv"));
        return r;
    }

    std::vector<std::string> Receipts(const Conditions& c) {
        // A run must succeed with an empty error text. The result lists receipt numbers in the
        // order the CSV holds them, so callers that don't care about order pass it through Sorted.
        const RunResult r = Run(Job12(c.Build()));
        EXPECT_TRUE(r.Ok) << r.Error;
        EXPECT_EQ(r.Error, "");
        return CsvReceipts(Csv);
    }

    TempDir Dir;
    std::string Db;
    // Each ScopedEnv restores its variable when the fixture is destroyed, so tests cannot leak
    // environment settings into one another.
    ScopedEnv ErpDb, Reports, Store;
    std::string Html, Csv;
};

// These are the eight receipts in the seeded database, written as the CSV shows them. Conditions
// use the same number without the dash: A is 580120240105001.
const std::string A = "5801-20240105001", B = "5801-20240105002", C = "5801-20240112001",
                  D = "5802-20240118001", E = "5802-20240122001", F = "5801-20240131001",
                  G = "5803-20240201001", H = "5803-20240202001";

std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// Every case runs the whole library and overwrites the same two files. The expected sets follow
// from comparing the joined type-and-number texts. For example, the range 580120240105002 to
// 580220240118001 takes F (580120240131001) but not E (580220240122001).
TEST_F(ReportLibrary, TheReportHoldsExactlyTheReceiptsTheConditionsSelect) {
    struct Case {
        const char* Name;
        Conditions Cond;
        std::vector<std::string> Expected;
    };
    // Builds a default Conditions and applies one change to it, so each case differs from "no
    // condition" in one field only.
    auto with = [](auto change) {
        Conditions c;
        change(c);
        return c;
    };
    // An empty range end leaves that side open, and an empty list means no number condition at
    // all. Reversed document dates are treated like their swapped order. The factory text is
    // compared as one whole value, so the quoted factory matches nothing. Approvals 1, 2 and 3
    // split the eight receipts with none left over.
    const std::vector<Case> cases = {
        {"no condition", Conditions{}, {A, B, C, D, E, F, G, H}},
        {"number range",
         with([](Conditions& c) { c.Numbers = Range("580120240105002", "580220240118001"); }),
         {B, C, D, F}},
        {"number range open at the end",
         with([](Conditions& c) { c.Numbers = Range("580220240000000", ""); }),
         {D, E, G, H}},
        {"number range open at the start",
         with([](Conditions& c) { c.Numbers = Range("", "580120240112001"); }),
         {A, B, C}},
        {"number list",
         with([](Conditions& c) {
             // A number that is not in the database adds nothing and causes no error.
             c.Numbers = List({"580120240105001", "580220240122001", "999900000000000"});
         }),
         {A, E}},
        {"empty number list", with([](Conditions& c) { c.Numbers = List({}); }), {A, B, C, D, E, F, G, H}},
        {"receipt dates",
         with([](Conditions& c) { c.ReceiptDate = Range("20240110", "20240125"); }),
         {C, D, E}},
        {"receipt dates from", with([](Conditions& c) { c.ReceiptDate = Range("20240201", ""); }), {G, H}},
        {"document dates",
         with([](Conditions& c) { c.DocumentDate = Range("20240105", "20240118"); }),
         {B, C, D}},
        {"document dates reversed",
         with([](Conditions& c) { c.DocumentDate = Range("20240118", "20240105"); }),
         {B, C, D}},
        {"factory", with([](Conditions& c) { c.Factory = "02"; }), {C, D}},
        {"unknown factory", with([](Conditions& c) { c.Factory = "09"; }), {H}},
        {"factory with quotes", with([](Conditions& c) { c.Factory = "01' OR '1'='1"; }), {}},
        {"approved", with([](Conditions& c) { c.Approval = 1; }), {A, B, D, G}},
        {"not approved", with([](Conditions& c) { c.Approval = 2; }), {C, F, H}},
        {"void", with([](Conditions& c) { c.Approval = 3; }), {E}},
        {"engineering items", with([](Conditions& c) { c.ItemKind = 1; }), {A, C, D, F}},
        {"formal items", with([](Conditions& c) { c.ItemKind = 2; }), {A, B, C, D, E, F, G}},
        {"earlier edition: no item kind",
         with([](Conditions& c) { c.ItemKind.reset(); }),
         {A, B, C, D, E, F, G, H}},
        {"all conditions together",
         with([](Conditions& c) {
             // Each condition narrows what the others leave, and only A passes all six.
             c.Numbers = Range("580100000000000", "580199999999999");
             c.ReceiptDate = Range("20240101", "20240131");
             c.DocumentDate = Range("20240101", "20240110");
             c.Factory = "01";
             c.Approval = 1;
             c.ItemKind = 1;
         }),
         {A}},
    };
    // SCOPED_TRACE puts the case name into any failure message, since every case checks the same
    // expression.
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.Name);
        EXPECT_EQ(Sorted(Receipts(tc.Cond)), Sorted(tc.Expected));
    }
}

TEST_F(ReportLibrary, TheItemKindSelectsLinesNotOnlyReceipts) {
    Conditions c;
    c.ItemKind = 1;
    Receipts(c);
    // Item kind 1 keeps only the engineering-item lines, not every line of a selected receipt:
    // exactly four lines remain, and column 11 holds the kind.
    const auto lines = CsvLines(Csv);
    ASSERT_EQ(lines.size(), 4u);
    for (const auto& l : lines) EXPECT_EQ(l[11], "工程品号") << l[8];
    // The totals count what the report shows: four receipts, four lines, 1 + 4 + 6 + 12 pieces.
    EXPECT_NE(Csv.find("\"合计\",\"4 张入库单\",\"4 笔\""), std::string::npos);
    // The quantity total ends the totals row, followed by the CSV's CRLF row end. 1 + 4 + 6 + 12
    // gives 23.
    EXPECT_NE(Csv.find(",\"23\"\r\n"), std::string::npos);
    EXPECT_NE(Html.find("合计 4 张入库单, 4 笔</td><td class=\"num\">23</td>"), std::string::npos);
}

TEST_F(ReportLibrary, TheOrderingSortsAndTheLayoutAGroupsByDocumentDate) {
    Conditions c;
    c.Ordering = 1;
    // Ordering 1 lists receipts by number and heads each group with its receipt date.
    EXPECT_EQ(Receipts(c), (std::vector<std::string>{A, B, C, D, E, F, G, H}));
    EXPECT_NE(Html.find("<tr class=\"group\"><td colspan=\"15\">入库日期 2024/01/05</td>"),
              std::string::npos);

    // Ordering 2 comes with layout "A" from the client: the file name ends in it.
    c.Ordering = 2;
    // Layout "A" adds a suffix to the base name, so the files are read from KTVR080001A.
    const RunResult r = Run(Job12(c.Build(), "A"), "KTVR080001A");
    ASSERT_TRUE(r.Ok) << r.Error;
    // G comes first because its document date, 2024/01/01, is the earliest. The first group header
    // shows that date.
    EXPECT_EQ(CsvReceipts(Csv), (std::vector<std::string>{G, A, B, C, D, E, F, H}));
    EXPECT_NE(Html.find("（按单据日期）"), std::string::npos);
    const auto first = Html.find("<tr class=\"group\">");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(Html.find("<tr class=\"group\"><td colspan=\"15\">单据日期 2024/01/01</td>"), first)
        << Html.substr(first, 80);
}

TEST_F(ReportLibrary, TheSevenElementArrayOfKindBTakesItsLayoutFromTheOrdering) {
    Conditions c;
    c.Ordering = 2;
    c.ItemKind.reset();
    // The seven-element job takes no layout argument: ordering 2 alone adds the "A". The base name
    // is KTVR08, then the job text, then 202402150001, then A.
    const RunResult r = Run(Job7(c.Build(), "20240215000007"), "KTVR0820240215000007202402150001A");
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(CsvReceipts(Csv).front(), G);
    EXPECT_NE(Html.find("（按单据日期）"), std::string::npos);
}

TEST_F(ReportLibrary, HostileTextsAreEscapedInTheHtml) {
    Conditions c;
    c.ReportOptions = true;
    // A footer or sign-off array holds a code followed by three lines. Here the code and the empty
    // line are not checked.
    c.Footer = {"F01", "<img src=x onerror=alert(1)>", "\"quoted\" & 'single'", ""};
    c.SignOff = {"S01", "经理 <script>", "", ""};
    c.Factory = "";
    const RunResult r = Run(Job12(c.Build()));
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(Html.find("<script"), std::string::npos);
    EXPECT_EQ(Html.find("<img"), std::string::npos);
    EXPECT_EQ(Html.find("<b>"), std::string::npos);
    // In the HTML, <, >, double quote, & and the single quote (as &#39;) are each replaced by
    // their entities. These texts are not set in the conditions here.
    EXPECT_NE(Html.find("&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; &#39;q&#39;"),
              std::string::npos);
    EXPECT_NE(Html.find("&lt;b&gt;&quot;line&quot;&lt;/b&gt;"), std::string::npos);
    EXPECT_NE(Html.find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
    EXPECT_NE(Html.find("&quot;quoted&quot; &amp; &#39;single&#39;"), std::string::npos);
    EXPECT_NE(Html.find("经理 &lt;script&gt;"), std::string::npos);
    // The CSV keeps the texts as they are, quotes doubled.
    EXPECT_NE(Csv.find("\"<script>alert(\"\"x\"\")</script> & 'q'\""), std::string::npos);
}

TEST_F(ReportLibrary, TheReportOptionsShapeTheDatesFooterAndSignOff) {
    Conditions c;
    c.ReportOptions = true;
    c.DateStyle = 5; // Republic-of-China era, three-digit year
    c.Footer = {"F01", "第一行页脚", "", "第三行页脚"};
    c.SignOff = {"S01", "核准：", "审核：", "制表："};
    const RunResult r = Run(Job12(c.Build()));
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_NE(Html.find("入库日期 113/01/05"), std::string::npos);
    // The print date uses the same style as the data dates, and no Gregorian 2024/01/05 may appear
    // anywhere.
    EXPECT_NE(Html.find("打印日期: 113/02/15"), std::string::npos);
    EXPECT_EQ(Html.find("2024/01/05"), std::string::npos);
    // Empty footer lines produce no paragraph, so the first and third lines are adjacent.
    EXPECT_NE(Html.find("<p>第一行页脚</p><p>第三行页脚</p>"), std::string::npos);
    EXPECT_NE(Html.find("<p>核准：</p><p>审核：</p><p>制表：</p>"), std::string::npos);
    // Both blocks are printed on every page: the table's foot, repeated on each printed page.
    EXPECT_NE(Html.find("<tfoot><tr><td colspan=\"15\">\n<div class=\"footer every-page\">"),
              std::string::npos);
    // With EveryPage on, both blocks sit inside the table foot, which is repeated on each printed
    // page.
    EXPECT_LT(Html.find("<div class=\"signoff every-page\">"), Html.find("</tfoot>"));
    // The CSV writes a footer row labelled in the report's language for each non-empty line.
    EXPECT_NE(Csv.find("\"页脚\",\"第三行页脚\""), std::string::npos);
    EXPECT_NE(Csv.find("\"113/01/05\""), std::string::npos);

    // Day first; blocks printed once, after the table.
    c.DateStyle = 3;
    c.EveryPage = false;
    ASSERT_TRUE(Run(Job12(c.Build())).Ok);
    EXPECT_NE(Html.find("入库日期 05/01/2024"), std::string::npos);
    // With EveryPage off there is no table foot, and the footer directly follows the closing table
    // tag.
    EXPECT_EQ(Html.find("<tfoot>"), std::string::npos);
    EXPECT_NE(Html.find("</table>\n<div class=\"footer\">"), std::string::npos);
}

// The footer and the sign-off are the database's texts: a traditional-Chinese form shows them in
// traditional characters, and so does its report; the other installations print them as they are.
TEST_F(ReportLibrary, FooterAndSignOffArePrintedAsTheInstallationsScreenShowsThem) {
    // Only code page 950 changes the texts, from simplified to traditional characters. 936 and 437
    // keep the database's texts as stored.
    const struct {
        const char* CodePage;
        const char* Footer;
        const char* SignOff;
    } cases[] = {{"936", "制表：", "审核："}, {"950", "製表：", "審核："}, {"437", "制表：", "审核："}};
    for (const auto& lang : cases) {
        SCOPED_TRACE(lang.CodePage);
        Conditions c;
        c.ReportOptions = true;
        c.Footer = {"F01", "制表：", "", ""};
        c.SignOff = {"S01", "审核：", "", ""};
        // The fourth argument of Job12 is the installation's code page, and the empty strings keep
        // the default layout and job text.
        const RunResult r = Run(Job12(c.Build(), "", "", lang.CodePage));
        ASSERT_TRUE(r.Ok) << r.Error;
        EXPECT_NE(Html.find(std::string("<p>") + lang.Footer + "</p>"), std::string::npos);
        EXPECT_NE(Html.find(std::string("<p>") + lang.SignOff + "</p>"), std::string::npos);
        // The CSV carries the same converted footer text as the HTML.
        EXPECT_NE(Csv.find(lang.Footer), std::string::npos);
    }
}

TEST_F(ReportLibrary, MalformedParameterArraysFailWithAMessage) {
    // job changes the condition array before it is wrapped, while element replaces one entry of
    // the finished twelve-element parameter array.
    auto job = [](auto change) {
        Conditions c;
        Variant v = c.Build();
        change(v);
        return Job12(v);
    };
    auto element = [](int k, Variant value) {
        Variant v = Job12(Conditions{}.Build());
        v[k] = value;
        return v;
    };
    struct Case {
        const char* Name;
        Variant Params;
        const char* Message;
    };
    // The message is matched as a substring, so each case pins only the part that names its fault.
    // Accepted arrays have 7, 12 or 13 elements (the thirteenth holds output options), which is
    // why 11 and 14 are refused. A text integer must be exact, with no blanks or fraction. The ext
    // name may hold at most 10 characters, and "ABCDEFGHIJK" has 11.
    const std::vector<Case> cases = {
        {"unassigned", Variant(), "不是一维数组"},
        {"empty array", rt::VarArrayCreate({0, -1}), "实有 0 个"},
        {"eleven elements", rt::VarArrayCreate({0, 10}), "实有 11 个"},
        {"two dimensions", rt::VarArrayCreate({0, 11, 0, 1}), "不是一维数组"},
        {"job text a number", element(0, Variant(5)), "参数 0 (JobText) 应为文字"},
        {"mode a text", element(6, Variant(u"x")), "参数 6 (Mode) 应为整数"},
        {"mode a fraction's text", element(6, Variant(u"1.5")), "参数 6 (Mode) 应为整数"},
        {"mode a number's text with blanks", element(6, Variant(u" 1")), "参数 6 (Mode) 应为整数"},
        {"product id a fraction", element(9, Variant(1.5)), "应为整数"},
        {"conditions a text", element(5, Variant(u"x")), "条件值数组 不是一维数组"},
        {"conditions empty", element(5, rt::VarArrayCreate({0, -1})), "应至少有 6 个条件"},
        {"ext name too long", element(1, Variant(u"ABCDEFGHIJK")), "超过 10 个字符"},
        {"numbers neither range nor list", job([](Variant& v) {
             // A first element that marks neither kind of condition is refused as such, regardless
             // of the rest.
             v[1] = rt::VarArrayOf({Variant(u"x"), Variant(u""), Variant(u"")});
         }),
         "既非区间值也非多选值"},
        {"number range short", job([](Variant& v) {
             // Two elements where three are required.
             v[1] = rt::VarArrayOf({Variant(u"\x04"), Variant(u"")});
         }),
         "应有 3 个元素"},
        {"list row a text", job([](Variant& v) {
             // A list's rows must each be arrays, and the message counts rows from 1.
             v[1] = rt::VarArrayOf({Variant(u"\x05"), Variant(u"580120240105001")});
         }),
         "第 1 行 不是一维数组"},
        {"date not a date", job([](Variant& v) { v[2] = Range("2024-01-01", ""); }), "应为 YYYYMMDD"},
        {"date range a text", job([](Variant& v) { v[3] = Variant(u"20240101"); }),
         "条件 3 (单据日期) 不是一维数组"},
        {"factory an array", job([](Variant& v) { v[4] = Range("", ""); }), "条件 4 (工厂编号) 应为文字"},
        {"ordering out of range", job([](Variant& v) { v[5] = Choice(3, ""); }), "条件 5 (排序) 的序号 3"},
        {"approval an empty text", job([](Variant& v) {
             // An empty text is not read as zero, and a boolean is not read as an integer either.
             v[6] = rt::VarArrayOf({Variant(u""), Variant(u"")});
         }),
         "应为整数"},
        {"approval a boolean", job([](Variant& v) {
             v[6] = rt::VarArrayOf({Variant(true), Variant(u"")});
         }),
         "应为整数"},
        {"item kind out of range", job([](Variant& v) { v[7] = Choice(4, ""); }),
         "条件 7 (品号类型) 的序号 4"},
        {"fixed entries incomplete", job([](Variant& v) {
             // The condition array is grown to index 10, and only some of the trailing fixed
             // entries are filled.
             rt::VarArrayRedim(v, 10);
             v[9] = Choice(1, "");
             v[10] = Variant(u"20240215");
         }),
         "末尾的固定条件不完整"},
        {"print date not a date", job([](Variant& v) { v[8] = Variant(u"tomorrow"); }), "打印日期"},
        {"output options a text", WithOutputFlags(Job12(Conditions{}.Build()), Variant(u"html")),
         "参数 12 (输出选项) 应为整数"},
        {"fourteen elements", rt::VarArrayCreate({0, 13}), "实有 14 个"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.Name);
        const RunResult r = RunLibrary(tc.Params);
        EXPECT_FALSE(r.Ok);
        // Each malformed array must fail with its own message, not just fail.
        EXPECT_NE(r.Error.find(tc.Message), std::string::npos) << r.Error;
    }
    // Nothing was written for any of them.
    EXPECT_FALSE(std::filesystem::exists(Dir.File("reports")));
}

TEST_F(ReportLibrary, AnArrayConvertedForAnotherCodePageGivesTheSameReport) {
    // The converter turns every element that is not an array into its text, numbers and booleans too.
    std::function<Variant(const Variant&)> converted = [&](const Variant& v) -> Variant {
        // Arrays are copied and converted element by element, so the nesting stays the same. The
        // std::function lets the lambda call itself through the captured reference.
        if (v.IsArray()) {
            Variant out = v;
            for (int i = v.LowBound(); i <= v.HighBound(); ++i) out[i] = converted(v[i]);
            return out;
        }
        // Empty and null stay as they are, and every other scalar, numbers and booleans included,
        // becomes its UTF-16 text.
        if (v.IsEmpty() || v.IsNull()) return v;
        return Variant(rt::Utf8ToUtf16(v.AsString()));
    };
    Conditions c;
    c.ReportOptions = true;
    c.Approval = 1;
    c.ItemKind = 1;
    c.Footer = {"F01", "页脚", "", ""};
    ASSERT_TRUE(Run(Job12(c.Build())).Ok);
    const std::string expected = Html;
    Html.clear();
    const RunResult r = Run(Job12(converted(c.Build())));
    ASSERT_TRUE(r.Ok) << r.Error;
    // The library reads numbers and choices from their texts as well, so the converted array gives
    // a byte-identical HTML file.
    EXPECT_EQ(Html, expected);
    EXPECT_NE(Html.find("页脚"), std::string::npos);
}

TEST_F(ReportLibrary, AControllerRunsAgainAfterAFailureAndForgetsItsError) {
    // LibraryEntry returns the library's entry function, and calling it creates a controller that
    // this test releases itself.
    kvx::report::TSvrController* c = LibraryEntry()();
    ASSERT_NE(c, nullptr);
    std::u16string text;
    // Running with an empty variant fails and leaves a message.
    EXPECT_FALSE(c->Run(Variant()));
    c->GetLastError(text);
    EXPECT_FALSE(text.empty());
    // The same controller then runs a valid job, and a success must clear the earlier message
    // instead of keeping it.
    EXPECT_TRUE(c->Run(Job12(Conditions{}.Build())));
    c->GetLastError(text);
    EXPECT_EQ(rt::Utf16ToUtf8(text), "");
    c->Release();
}

TEST_F(ReportLibrary, ControllersRunSideBySide) {
    std::vector<std::thread> threads;
    // vector<int> rather than vector<bool>: packed bits would make the threads' writes to
    // neighbouring elements race.
    std::vector<int> ok(4, 0);
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            // Each thread uses its own job text, so the four runs write four different files at
            // the same time.
            ok[i] = RunLibrary(Job12(Conditions{}.Build(), "", "2024021500000" + std::to_string(i))).Ok;
        });
    for (auto& t : threads) t.join();
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(ok[i]) << i;
        // Each file must hold all eight receipts, so concurrent runs don't mix or cut each other's
        // output.
        const std::string csv =
            ReadFile(Dir.File("reports/KTVR082024021500000" + std::to_string(i) + "202402150001.csv"));
        EXPECT_EQ(CsvReceipts(csv).size(), 8u) << i;
    }
}

// Why no report came is told in the language of the job's installation: the parameters' checks, the
// database that cannot be opened and the file that cannot be written.
TEST_F(ReportLibrary, RefusalsAndFailuresAreToldInTheJobsLanguage) {
    const struct {
        const char* CodePage;
        const char* Factory;
        const char* Date;
        const char* Row;
        const char* NoDatabase;
        const char* NoWrite;
    } cases[] = {
        {"936", "报表参数无效: 条件 4 (工厂编号) 应为文字",
         "报表参数无效: 条件 2 (入库日期) 的日期 \"2024-01-01\" 应为 YYYYMMDD",
         "报表参数无效: 条件 1 (入库单号) 的第 1 行 不是一维数组", "无法打开 ERP 数据库 \"",
         "无法写入报表文件 \""},
        {"950", "報表參數無效: 條件 4 (工廠編號) 應為文字",
         "報表參數無效: 條件 2 (入庫日期) 的日期 \"2024-01-01\" 應為 YYYYMMDD",
         "報表參數無效: 條件 1 (入庫單號) 的第 1 行 不是一維陣列", "無法開啟 ERP 資料庫 \"",
         "無法寫入報表檔案 \""},
        {"437", "Invalid report parameters: condition 4 (factory code) should be a text",
         "Invalid report parameters: condition 2 (receipt date) has the date \"2024-01-01\", which should be "
         "YYYYMMDD",
         "Invalid report parameters: line 1 of condition 1 (receipt number) is not a one-dimensional array",
         "The ERP database \"", "The report file \""},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.CodePage);
        // Every run uses this installation's code page, and the change alters the condition array
        // before it is wrapped.
        const auto run = [&](const std::function<void(Variant&)>& change) {
            Variant v = Conditions{}.Build();
            change(v);
            return RunLibrary(Job12(v, "", "", tc.CodePage));
        };
        EXPECT_EQ(run([](Variant& v) { v[4] = Range("", ""); }).Error, tc.Factory);
        EXPECT_EQ(run([](Variant& v) { v[2] = Range("2024-01-01", ""); }).Error, tc.Date);
        EXPECT_EQ(run([](Variant& v) {
                      v[1] = rt::VarArrayOf({Variant(u"\x05"), Variant(u"580120240105001")});
                  }).Error,
                  tc.Row);
        {
            ScopedEnv missing("KVX_ERP_DB", Dir.File("no-such.db"));
            // The database and file messages go on with a path, so only their start is compared.
            // The override ends with this block.
            EXPECT_EQ(run([](Variant&) {}).Error.rfind(tc.NoDatabase, 0), 0u);
        }
        // A folder in place of the CSV file name makes that write fail.
        const std::string blocker = Dir.Write("reports/KTVR080001.csv/keep", "kept");
        EXPECT_EQ(run([](Variant&) {}).Error.rfind(tc.NoWrite, 0), 0u);
        // Removing the folder clears the blocker and the written files before the next code page.
        std::filesystem::remove_all(Dir.File("reports"));
    }
}

TEST_F(ReportLibrary, ADatabaseOrFolderThatCannotBeUsedFailsTheRunWithItsReason) {
    {
        ScopedEnv missing("KVX_ERP_DB", Dir.File("no-such.db"));
        const RunResult r = RunLibrary(Job12(Conditions{}.Build()));
        EXPECT_FALSE(r.Ok);
        EXPECT_NE(r.Error.find("无法打开 ERP 数据库"), std::string::npos) << r.Error;
        // The database is opened without creating it, so a missing file stays missing.
        EXPECT_FALSE(std::filesystem::exists(Dir.File("no-such.db"))); // never created
    }
    {
        // An empty file opens as a database but has no tables, and the SQLite message is passed on
        // as the reason.
        ScopedEnv empty("KVX_ERP_DB", Dir.Write("empty.db", ""));
        const RunResult r = RunLibrary(Job12(Conditions{}.Build()));
        EXPECT_FALSE(r.Ok);
        EXPECT_NE(r.Error.find("no such table: MOCTF"), std::string::npos) << r.Error;
    }
    {
        // The report folder's place is taken by a file.
        ScopedEnv blocked("KVX_REPORT_DIR", Dir.Write("blocked", "x") + "/sub");
        // The report folder cannot be created beneath a regular file.
        const RunResult r = RunLibrary(Job12(Conditions{}.Build()));
        EXPECT_FALSE(r.Ok);
        EXPECT_NE(r.Error.find("无法建立报表目录"), std::string::npos) << r.Error;
    }
}

TEST_F(ReportLibrary, AFailedWriteLeavesNoPartOfTheFileBehind) {
    // The CSV's name is taken by a folder that cannot be replaced; the HTML is written, the CSV not.
    const std::string blocker = Dir.Write("reports/KTVR080001.csv/keep", "kept");
    // The HTML is written first and the CSV write then fails, so the run fails after one complete
    // file.
    const RunResult r = Run(Job12(Conditions{}.Build()));
    EXPECT_FALSE(r.Ok);
    EXPECT_NE(r.Error.find("无法写入报表文件"), std::string::npos) << r.Error;
    // The folder blocking the CSV name and its content are left untouched.
    EXPECT_EQ(ReadFile(blocker), "kept");
    // Only the two names may remain, so no temporary file is left beside them.
    std::vector<std::string> names;
    for (const auto& f : std::filesystem::directory_iterator(Dir.File("reports")))
        names.push_back(f.path().filename().string());
    EXPECT_EQ(Sorted(names),
              (std::vector<std::string>{"KTVR080001.csv", "KTVR080001.html"})); // no temporary file
    // The HTML that was written ends with its closing tags, so it was written whole.
    EXPECT_EQ(Html.substr(Html.size() - 16), "</body>\n</html>\n");
}

TEST_F(ReportLibrary, TheInstallationNamesTheDatabaseAndTheReportFolder) {
    const std::string install = Dir.Path() + "install/";
    std::filesystem::create_directories(install + "Data");
    std::filesystem::copy_file(Db, install + "Data/DS.db");
    // With both environment variables unset, the install folder comes from ClientPath in this
    // registry file. The database is read from Data/DS.db under it and the reports go to its
    // Report folder.
    const std::string reg =
        Dir.Write("registry.reg", "Windows Registry Editor Version 5.00\r\n\r\n"
                                  "[HKEY_LOCAL_MACHINE\\Software\\KVX\\Marshal]\r\n\"ClientPath\"=\"" +
                                      install + "\"\r\n");
    ScopedEnv registry("KVX_REGISTRY", reg);
    ScopedEnv noDb("KVX_ERP_DB", std::nullopt);
    ScopedEnv noDir("KVX_REPORT_DIR", std::nullopt);
    RunResult r = RunLibrary(Job12(Conditions{}.Build()));
    ASSERT_TRUE(r.Ok) << r.Error;
    // The report lands in the install's Report folder and holds all eight receipts.
    EXPECT_EQ(CsvReceipts(ReadFile(install + "Report/KTVR080001.csv")).size(), 8u);

    // A database name that would leave the data folder is refused, in the job's installation's language.
    for (const auto& [codePage, says] :
         {std::pair<std::string, std::string>{"936", "数据库名称 \"../DS\" 无效"},
          {"950", "資料庫名稱 \"../DS\" 無效"},
          {"437", "The database name \"../DS\" is not valid"}}) {
        SCOPED_TRACE(codePage);
        Variant params = Job12(Conditions{}.Build(), "", "", codePage);
        // Parameter 4 names the database inside the data folder, and a name that climbs out of it
        // is refused before anything is opened.
        params[4] = Variant(u"../DS");
        r = RunLibrary(params);
        EXPECT_FALSE(r.Ok);
        EXPECT_EQ(r.Error, says);
    }
}

// A server store holding jobs under their request numbers, environment entry 13 of each the given
// output options (only what the library reads of it); its path.
std::string JobStore(const std::string& path, const std::vector<std::pair<std::string, int>>& jobs) {
    // Writes one row per job, keyed by request number. The params column holds the wire encoding
    // of a three-element array whose first element is a 1..14 array with only entry 13 set.
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "CREATE TABLE jobs (request_no TEXT PRIMARY KEY, params TEXT NOT NULL)", nullptr,
                 nullptr, nullptr);
    for (const auto& [no, flags] : jobs) {
        Variant env = rt::VarArrayCreate({1, 14});
        env[13] = Variant(flags);
        const std::string text = rt::wire::EncodeVariant(rt::VarArrayOf({env, Variant(), Variant()}));
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO jobs VALUES (?1, ?2)", -1, &s, nullptr);
        // SQLITE_TRANSIENT makes SQLite copy the texts, since the loop's strings change before the
        // store is closed.
        sqlite3_bind_text(s, 1, no.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 2, text.c_str(), -1, SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    // Returns the same path so that it can be passed straight to a ScopedEnv.
    return path;
}

TEST_F(ReportLibrary, TheStoredJobsOutputOptionsChooseTheFiles) {
    // HTML only for the first, the report file only for the second; the third is not in the store.
    const std::string store =
        JobStore(Dir.File("appserver.db"), {{"20240215000001", 2}, {"20240215000002", 1}});
    ScopedEnv named("KVX_APPSERVER_DB", store);
    struct Case {
        std::string JobText;
        bool Html, Csv;
    };
    // In the stored options, 1 means the CSV only and 2 the HTML only. A job that is not in the
    // store gets both files.
    for (const Case& tc : {Case{"20240215000001", true, false}, Case{"20240215000002", false, true},
                           Case{"20240215000003", true, true}}) {
        SCOPED_TRACE(tc.JobText);
        // The base name is KTVR08, then the job text, then 202402150001, with no layout suffix
        // under the default ordering.
        const std::string base = Dir.File("reports/KTVR08" + tc.JobText + "202402150001");
        ASSERT_TRUE(RunLibrary(Job12(Conditions{}.Build(), "", tc.JobText)).Ok);
        EXPECT_EQ(std::filesystem::exists(base + ".html"), tc.Html);
        EXPECT_EQ(std::filesystem::exists(base + ".csv"), tc.Csv);
    }
}

TEST_F(ReportLibrary, OutputOptionsGivenWithTheArrayChooseTheFilesWhateverTheStoreHolds) {
    // The store says HTML only; a server that gives the options along is believed, and no store is
    // needed at all (a server on a shared database has no file to point at).
    const std::string store = JobStore(Dir.File("appserver.db"), {{"20240215000001", 2}});
    struct Case {
        const char* Name;
        Variant Params;
        bool WithStore, Html, Csv, Pdf = false, Xlsx = false;
    };
    const std::string no = "20240215000001";
    // Appends the output options as the thirteenth parameter to a twelve-element job that carries
    // the stored request number.
    const auto flags = [&](const Variant& v) {
        return WithOutputFlags(Job12(Conditions{}.Build(), "", no), v);
    };
    // Bits seen here: 1 is the CSV, 2 the HTML, 4 direct printing (HTML plus PDF), 8 the PDF and
    // 16 the XLSX. Zero asks for the default pair, HTML and CSV. Texts are read as integers: "3"
    // is 1 + 2 and "17" is 16 + 1. Options given with the array override the store's 2.
    for (const Case& tc :
         {Case{"report file, store says HTML", flags(Variant(1)), true, false, true},
          Case{"HTML and report file as texts, no store", flags(Variant(u"3")), false, true, true},
          // The PDF is what direct printing prints.
          Case{"direct printing, no store", flags(Variant(4)), false, true, false, true},
          Case{"kind B, report file", WithOutputFlags(Job7(Conditions{}.Build(), no), Variant(1)), false,
               false, true},
          Case{"nothing asked, no store", flags(Variant(0)), false, true, true},
          Case{"PDF", flags(Variant(8)), false, false, false, true},
          Case{"XLSX", flags(Variant(16)), false, false, false, false, true},
          Case{"report file and XLSX as a text", flags(Variant(u"17")), false, false, true, false, true},
          Case{"every kind", flags(Variant(31)), false, true, true, true, true},
          Case{"kind B, PDF", WithOutputFlags(Job7(Conditions{}.Build(), no), Variant(8)), false, false,
               false, true}}) {
        SCOPED_TRACE(tc.Name);
        // Clearing the folder lets the existence checks reflect only this run.
        std::filesystem::remove_all(Dir.File("reports"));
        // The store is named only when a case asks for it, so otherwise the fixture's unset
        // variable stays in force.
        std::optional<ScopedEnv> named;
        if (tc.WithStore) named.emplace("KVX_APPSERVER_DB", store);
        const RunResult r = RunLibrary(tc.Params);
        ASSERT_TRUE(r.Ok) << r.Error;
        // Kind B takes layout "A" only for the document-date ordering.
        const std::string base = Dir.File("reports/KTVR08" + no + "202402150001");
        EXPECT_EQ(std::filesystem::exists(base + ".html"), tc.Html);
        EXPECT_EQ(std::filesystem::exists(base + ".csv"), tc.Csv);
        EXPECT_EQ(std::filesystem::exists(base + ".pdf"), tc.Pdf);
        EXPECT_EQ(std::filesystem::exists(base + ".xlsx"), tc.Xlsx);
    }
}

TEST_F(ReportLibrary, TheHtmlIsAWholeReadablePage) {
    Conditions c;
    c.Factory = "01";
    const RunResult r = Run(Job12(c.Build()));
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(Html.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(Html.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(Html.find("<h1>生产入库明细表</h1>"), std::string::npos);
    EXPECT_NE(Html.find("<span>工厂编号: 01</span>"), std::string::npos);
    // Factory 01 selects A, B and G.
    EXPECT_NE(Html.find("01 一厂（总装）"), std::string::npos);
    // Receipts A and B on 2024/01/05: one group, seven lines, 12+8+1+40+25+60+30 pieces; G alone on
    // 2024/02/01.
    EXPECT_NE(Html.find("小计 2 张入库单, 7 笔</td><td class=\"num\">176</td>"), std::string::npos);
    // The grand total adds G's single line to the group: 178 - 176 = 2 pieces and 7 + 1 = 8 lines.
    EXPECT_NE(Html.find("合计 3 张入库单, 8 笔</td><td class=\"num\">178</td>"), std::string::npos);
    // The page closes fully, with nothing cut off after the body.
    EXPECT_EQ(Html.substr(Html.size() - 16), "</body>\n</html>\n");
    // The CSV opens as UTF-8 in a spreadsheet.
    EXPECT_EQ(Csv.rfind("\xEF\xBB\xBF", 0), 0u);
}

// The moment a report says it was produced is the process clock's.
TEST_F(ReportLibrary, TheReportIsStampedWithTheProcessClock) {
    // ScopedClock fixes the process clock for this scope, and the stamp below is that moment in
    // YYYYMMDD HH:MM:SS form.
    const rt::ScopedClock clock(rt::TDateTime(rt::EncodeDate(2031, 2, 3) + rt::EncodeTime(4, 5, 6, 0)));
    Conditions c;
    c.Factory = "01";
    const RunResult r = Run(Job12(c.Build()));
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_NE(Html.find("20310203 04:05:06"), std::string::npos);
}

// The job names its installation's user-interface code page: the report's own words are in that
// language, in both files (the database's values and the client's condition texts stay as they are).
TEST_F(ReportLibrary, TheReportIsWrittenInTheLanguageOfTheJobsInstallation) {
    const struct {
        const char* CodePage;
        const char* Lang;
        std::vector<const char*> Html; // title, a condition, a head, the total, the footer's title
        std::vector<const char*> Csv;
    } cases[] = {
        {"936",
         "zh-CN",
         {"<h1>生产入库明细表</h1>", "<span>工厂编号: 01</span>", "<th>入库数量</th>",
          ">合计 3 张入库单, 8 笔<", ">页脚 F1<"},
         {"\"生产入库明细表\"", "\"审核状态\",\"全部\"", "\"工厂名称\"", "\"合计\",\"3 张入库单\",\"8 笔\"",
          "\"页脚\",\"line one\""}},
        {"950",
         "zh-TW",
         {"<h1>生產入庫明細表</h1>", "<span>工廠編號: 01</span>", "<th>入庫數量</th>",
          ">合計 3 張入庫單, 8 筆<", ">頁腳 F1<"},
         {"\"生產入庫明細表\"", "\"審核狀態\",\"全部\"", "\"工廠名稱\"", "\"合計\",\"3 張入庫單\",\"8 筆\"",
          "\"頁腳\",\"line one\""}},
        {"437",
         "en",
         {"<h1>Production Receipt Details</h1>", "<span>Factory: 01</span>", "<th>Quantity</th>",
          ">Total 3 receipts, 8 lines<", ">Footer F1<"},
         {"\"Production Receipt Details\"", "\"Approval\",\"All\"", "\"Factory name\"",
          "\"Total\",\"3 receipts\",\"8 lines\"", "\"Footer\",\"line one\""}},
        // Another code page, or none, is the simplified-Chinese installation's.
        {"1252",
         "zh-CN",
         {"<h1>生产入库明细表</h1>", ">合计 3 张入库单, 8 笔<"},
         {"\"合计\",\"3 张入库单\""}},
    };
    // Code pages 936, 950 and 437 choose simplified Chinese, traditional Chinese and English. Any
    // other, such as 1252, falls back to simplified Chinese. The footer text "line one" stays as
    // given in every language.
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.CodePage);
        Conditions c;
        c.Factory = "01";
        c.ReportOptions = true;
        c.Footer = {"F1", "line one", "", ""};
        const RunResult r = Run(Job12(c.Build(), "", "", tc.CodePage));
        ASSERT_TRUE(r.Ok) << r.Error;
        // The HTML's lang attribute follows the same choice as the words.
        EXPECT_NE(Html.find(std::string("<html lang=\"") + tc.Lang + "\">"), std::string::npos);
        for (const char* text : tc.Html) EXPECT_NE(Html.find(text), std::string::npos) << text;
        for (const char* text : tc.Csv) EXPECT_NE(Csv.find(text), std::string::npos) << text;
    }
}

} // namespace
