// The report's core without the library: condition texts only ever travel as bound values, dates in
// the five styles, quantities, and CSV cells a spreadsheet cannot take for formulas.
#include "ReceiptQuery.h"
#include "ReportFixture.h"

namespace {

namespace rq = kvx::report;

// Each hostile text goes into a condition that reaches the statement, so any one of them showing
// up in the SQL text would fail the test.
TEST(ReceiptQuery, ConditionTextsAreBoundNeverPartOfTheStatement) {
    const std::string hostile = "01' OR '1'='1";
    rq::ReceiptConditions c;
    c.Factory = hostile;
    c.NumberRange = {hostile + "a", hostile + "b"};
    c.ReceiptDate = {"20240101", "20240131"};
    // Approval 2 and item kind 1 add the last two binds, "N" and "E", after the factory.
    c.Approval = 2;
    c.ItemKind = 1;
    const rq::SqlStatement q = rq::BuildReceiptQuery(c);
    EXPECT_EQ(q.Text.find(hostile), std::string::npos) << q.Text;
    // Binds come in a fixed order: the number range's two ends, the two receipt dates, the
    // factory, then the approval and item-kind codes. Changing the order of the conditions in the
    // builder breaks this expectation.
    EXPECT_EQ(q.Binds, (std::vector<std::string>{hostile + "a", hostile + "b", "20240101", "20240131",
                                                 hostile, "N", "E"}));

    // A list travels as one JSON array, however many receipts and whatever they hold.
    c = {};
    // Resetting with {} drops every earlier condition, so the single bind below can only come from
    // the list.
    c.Numbers = rq::ReceiptConditions::NumberMode::List;
    c.NumberList = {"a\"b", "c\\d", "e')--"};
    const rq::SqlStatement l = rq::BuildReceiptQuery(c);
    ASSERT_EQ(l.Binds.size(), 1u);
    // Inside the JSON array the double quote and the backslash are escaped with a backslash. The
    // single quote and the parentheses stay as they are, because the array travels as a value and
    // is never spliced into the SQL.
    EXPECT_EQ(l.Binds[0], R"(["a\"b","c\\d","e')--"])");
    EXPECT_EQ(l.Text.find("e')"), std::string::npos);
}

TEST(ReceiptQuery, AQuotedReceiptInAListSelectsNothing) {
    kvxtest::TempDir dir("receipt-query");
    const std::string db = kvxtest::report::SeedDatabase(dir.File("erp.db"));
    rq::ReceiptConditions c;
    c.Numbers = rq::ReceiptConditions::NumberMode::List;
    // One list entry that holds quotes and an OR. It matches no receipt number as a whole value,
    // so the list selects nothing instead of every row.
    c.NumberList = {"580120240105001') OR ('1'='1"};
    EXPECT_TRUE(rq::FetchReceipts(db, c).empty());
    c.NumberList.push_back("580120240105002");
    // Adding one real number brings back exactly that receipt's lines, so the quoted entry still
    // adds none.
    ASSERT_EQ(rq::FetchReceipts(db, c).size(), 3u); // the one real receipt, its three lines
}

TEST(ReceiptQuery, DatesFollowTheFiveStyles) {
    struct Case {
        std::string Ymd;
        int Style;
        std::string Expected;
    };
    // Styles 4 and 5 subtract 1911 from the year: 2024 gives 113 and 1950 gives 39. Style 5 pads
    // the year to three digits (039). A year before 1912 keeps the Gregorian form with slashes.
    // Empty or malformed input, such as "2024-1-5" or month 13, is returned unchanged.
    for (const Case& tc :
         {Case{"20240105", 1, "2024/01/05"}, Case{"20240105", 2, "01/05/2024"},
          Case{"20240105", 3, "05/01/2024"}, Case{"20240105", 4, "113/01/05"},
          Case{"19500301", 4, "39/03/01"}, Case{"19500301", 5, "039/03/01"},
          Case{"19000101", 4, "1900/01/01"}, // before the era: the Gregorian form
          Case{"", 1, ""}, Case{"2024-1-5", 2, "2024-1-5"}, Case{"20241340", 1, "20241340"}}) {
        EXPECT_EQ(rq::FormatReportDate(tc.Ymd, tc.Style), tc.Expected) << tc.Ymd << " style " << tc.Style;
    }
}

TEST(ReceiptQuery, QuantitiesKeepTheirDecimalsOnly) {
    EXPECT_EQ(rq::FormatQuantity(2), "2");
    EXPECT_EQ(rq::FormatQuantity(15.5), "15.5");
    EXPECT_EQ(rq::FormatQuantity(1.0 / 3), "0.333");
    EXPECT_EQ(rq::FormatQuantity(-0.0001), "0");
    EXPECT_EQ(rq::FormatQuantity(-12.25), "-12.25");
}

// Text cells that start with =, @ or - get a leading apostrophe and are quoted, and inner quotes
// are doubled. The quantity -3 is written as a plain number with no apostrophe.
TEST(ReceiptQuery, CsvCellsAreNeverFormulas) {
    rq::ReceiptLine l;
    l.Type = "5801";
    l.Number = "1";
    l.Remark = "=HYPERLINK(\"http://x\")";
    l.LineRemark = "@SUM(A1)";
    l.Item = "-10-GB";
    l.Quantity = -3;
    l.HasLine = true;
    std::string csv;
    rq::WriteCsv(csv, {}, {}, {l});
    EXPECT_NE(csv.find("\"'=HYPERLINK(\"\"http://x\"\")\""), std::string::npos) << csv;
    EXPECT_NE(csv.find("\"'@SUM(A1)\""), std::string::npos);
    EXPECT_NE(csv.find("\"'-10-GB\""), std::string::npos);
    EXPECT_NE(csv.find("\"-3\""), std::string::npos); // a negative number stays a number
}

TEST(ReceiptQuery, PrintableTextIsValidUtf8WithoutControlCharacters) {
    const struct {
        std::string In, Out;
    } cases[] = {
        {"生产 plain", "生产 plain"},
        {"a\tb\rc\x01", "a b c "},
        {"keeps\nbreaks", "keeps\nbreaks"},
        {"bad\xFF byte", "bad\xEF\xBF\xBD byte"},
        {"cut \xE7\x94", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"overlong \xC0\xAF", "overlong \xEF\xBF\xBD\xEF\xBF\xBD"},
        {std::string("nul\0in", 6), "nul in"},
    };
    // Tab, CR, other control bytes and NUL become one space each, and newlines stay. Each byte of
    // a truncated or overlong sequence becomes its own replacement sequence: "cut \xE7\x94" ends
    // in two of them.
    for (const auto& tc : cases) EXPECT_EQ(rq::PrintableText(tc.In), tc.Out) << tc.In;
}

} // namespace
