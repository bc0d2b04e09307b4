// The host automation object and its three services, called late-bound as the module calls them.
#include "HostDbFixture.h"
#include "HostServices.h"
#include "ValueText.h"
#include "common/ServerInstall.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <optional>

using namespace kvx::host;
using kvx::host::test::HostDbFixture;
using rt::OleArg;
using rt::OleCall;
using rt::OleGet;
using rt::OleSet;
using rt::Variant;

namespace {

// Members are built in declaration order, and App's constructor needs both Fixture's database and
// Journal for its logging callback. So Fixture and Journal must stay declared above App, and Host,
// which wraps App as a dispatch variant for the late-bound calls, must stay below it.
class HostServicesTest : public ::testing::Test {
protected:
    HostServicesTest()
        : App(std::make_shared<HostApp>(Fixture.Db(),
                                        [this](const std::string& line) { Journal.push_back(line); })),
          Host(rt::DispatchPtr(App)) {}

    // Each service is fetched afresh as a property of the host object, just as the module reaches
    // it.
    Variant Counter() { return OleGet(Host, "Com_Counter"); }
    Variant Validator() { return OleGet(Host, "Com_Validator"); }
    Variant F2Window() { return OleGet(Host, "Com_F2Window"); }

    HostDbFixture Fixture;
    std::vector<std::string> Journal;
    std::shared_ptr<HostApp> App;
    Variant Host;
};

// GetMessage returns the stored text, or for an unknown id the text "消息 type;id 未定义". GetFileList
// finds the lowercase name ktvr08s.so although the answer shows KTVR08S.so, and it gives an empty
// string for a name it lacks. CallHelp records one entry in HelpCalls and writes the same text to
// the journal.
TEST_F(HostServicesTest, HostObjectAnswersItsFactsAndServices) {
    EXPECT_EQ(OleGet(Host, "VersionType").AsInteger(), 2);
    EXPECT_EQ(OleGet(Host, "ProductID").AsInteger(), 5);
    for (const char* name : {"Com_Counter", "Com_Validator", "Com_F2Window"})
        EXPECT_EQ(OleGet(Host, name).VarType(), rt::varDispatch) << name;
    EXPECT_EQ(OleCall(Host, "GetMessage", {"E", "000038"}).AsString(), "参数不足");
    EXPECT_EQ(OleCall(Host, "GetMessage", {"E", "999999"}).AsString(), "消息 E;999999 未定义");
    EXPECT_EQ(OleCall(Host, "GetFileList", {rt::VarArrayOf({"ktvr08s.so"})}).AsString(),
              "<Modify>2024-01-15 08:30</Modify><Path>\\\\srv\\bin\\KTVR08S.so</Path>");
    EXPECT_EQ(OleCall(Host, "GetFileList", {rt::VarArrayOf({"other.so"})}).AsString(), "");
    OleCall(Host, "CallHelp", {rt::VarArrayOf({"KTV", "12080000"})});
    ASSERT_EQ(App->HelpCalls().size(), 1u);
    EXPECT_EQ(App->HelpCalls()[0], "help \"KTV\" \"12080000\"");
    EXPECT_EQ(Journal.back(), App->HelpCalls()[0]);
}

// The first dimension holds names at index 0 and values at index 1. The second dimension holds one
// entry per system value, three here. A key that does not exist answers Empty rather than an empty
// array.
TEST_F(HostServicesTest, SysInfoIsATwoDimensionalArrayOfNamesAndValues) {
    Variant info = OleCall(Counter(), "GetSysInfo", {"C1"});
    ASSERT_EQ(info.DimCount(), 2);
    EXPECT_EQ(info.LowBound(1), 0);
    EXPECT_EQ(info.HighBound(1), 1);
    EXPECT_EQ(info.LowBound(2), 0);
    ASSERT_EQ(info.HighBound(2), 2);
    std::map<std::string, std::string> values;
    for (int i = 0; i <= info.HighBound(2); ++i) values[info(0, i).AsString()] = info(1, i).AsString();
    EXPECT_EQ(values["Sys001"], "4");
    EXPECT_EQ(values["Sys002"], "-");
    EXPECT_EQ(values["KVX002"], "测试公司");
    EXPECT_TRUE(OleCall(Counter(), "GetSysInfo", {"NOPE"}).IsEmpty());
}

// The operation name is matched without regard to case. The second argument is a pair: the
// statement, then the field names joined by semicolons. Each row's columns follow that field list,
// not the SELECT order, which is why MB001 comes before MB002 here. No row gives Empty, a named
// field missing from the result throws EHostError, and so does an unknown operation.
TEST_F(HostServicesTest, SimpleSqlAnswersRowsOfTheNamedFields) {
    Variant pair = rt::VarArrayOf({"C1", "DB1"});
    Variant rows =
        OleCall(Counter(), "GetCounter",
                {"SIMPLESQL",
                 rt::VarArrayOf({"SELECT MA003 FROM KVXINTMA WHERE MA001='StartupPortal' ", "MA003"}), pair});
    EXPECT_EQ(FormatValue(rows), "[[\"Y\"]]");
    rows = OleCall(Counter(), "GetCounter",
                   {"SimpleSQL",
                    rt::VarArrayOf({"SELECT MB002, MB001 FROM CMSMB ORDER BY MB001", "MB001;MB002"}), pair});
    EXPECT_EQ(FormatValue(rows), "[[\"01\", \"一厂\"], [\"02\", \"二厂\"], [\"11\", \"十一厂\"]]");
    EXPECT_TRUE(
        OleCall(Counter(), "GetCounter",
                {"SimpleSQL", rt::VarArrayOf({"SELECT MA003 FROM KVXINTMA WHERE MA001='x'", "MA003"}), pair})
            .IsEmpty());
    EXPECT_THROW(
        OleCall(Counter(), "GetCounter", {"SimpleSQL", rt::VarArrayOf({"SELECT 1 AS A", "B"}), pair}),
        EHostError);
    EXPECT_THROW(OleCall(Counter(), "GetCounter", {"NextNumber", "x", pair}), EHostError);
}

TEST_F(HostServicesTest, SimpleSqlRefusesEverythingButReading) {
    // With MaxRows 2, selecting all three CMSMB rows is refused. The recursive count is refused by
    // the 200,000-step bound.
    Fixture.Db()->SetLimits({.MaxRows = 2, .MaxSteps = 200'000});
    const char* refused[] = {
        "SELECT * FROM CMSMB",
        "INSERT INTO CMSMB VALUES ('99', 'x', '')",
        "DELETE FROM CMSMB",
        "UPDATE CMSMB SET MB002 = 'x'",
        "SELECT 1; DELETE FROM CMSMB",
        "DROP TABLE CMSMB",
        "CREATE TEMP TABLE T (A)",
        "ATTACH DATABASE ':memory:' AS other",
        "PRAGMA writable_schema = 1",
        "PRAGMA query_only = 0",
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(*) FROM n",
        "SELECT load_extension('x')",
        "",
        "   -- only a comment",
        "SELEC nonsense",
    };
    for (const char* sql : refused)
        EXPECT_THROW(OleCall(Counter(), "GetCounter", {"SimpleSQL", rt::VarArrayOf({sql, ""}), Variant()}),
                     rt::Exception)
            << sql;
    // A single reading statement passes even with a trailing semicolon and comment. It answers one
    // row within the two-row limit, with the count kept as a number.
    for (const char* sql : {"SELECT count(*) FROM CMSMB", "SELECT count(*) FROM CMSMB; -- the count\n  "}) {
        Variant rows = OleCall(Counter(), "GetCounter", {"SimpleSQL", rt::VarArrayOf({sql, ""}), Variant()});
        EXPECT_EQ(FormatValue(rows), "[[3]]") << sql;
    }
}

// Statements that would make huge values: the function is refused when the statement is prepared, or
// the value stops at the length limit with a clear error; nothing of the asked size is allocated.
TEST(HostDatabaseTest, StatementsCannotMakeHugeValues) {
    HostDbFixture fixture;
    const auto& db = *fixture.Db();
    // Refused cases must fail with "not authorized", TooBig cases with "too big", and Answers
    // cases must return exactly the given text.
    enum Outcome { Refused, TooBig, Answers };
    // 10 characters, each replaced by 10 per level: 10^7 characters after the seventh.
    const std::string blowUp =
        "replace(replace(replace(replace(replace(replace(replace('xxxxxxxxxx', 'x', 'xxxxxxxxxx'), 'x', "
        "'xxxxxxxxxx'), 'x', 'xxxxxxxxxx'), 'x', 'xxxxxxxxxx'), 'x', 'xxxxxxxxxx'), 'x', 'xxxxxxxxxx'), 'x', "
        "'xxxxxxxxxx')";
    // Even a harmless call such as length(zeroblob(10)) or hex(x'00') is refused. This shows those
    // functions are turned away whatever their size, not checked against it.
    const struct {
        std::string Sql;
        Outcome Expected;
        const char* Answer;
    } cases[] = {
        {"SELECT zeroblob(999999999)", Refused, ""},
        {"SELECT length(zeroblob(10))", Refused, ""},
        {"SELECT randomblob(999999999)", Refused, ""},
        {"SELECT printf('%.*c', 1e9, 'x')", Refused, ""},
        {"SELECT format('%.*c', 1e9, 'x')", Refused, ""},
        {"SELECT hex(x'00')", Refused, ""},
        {"SELECT load_extension('x')", Refused, ""},
        {"SELECT length(" + blowUp + ")", TooBig, ""},
        {"SELECT substr(" + blowUp + ", 1, 3)", TooBig, ""},
        {"WITH RECURSIVE r(s) AS (SELECT 'x' UNION ALL SELECT s || s FROM r WHERE length(s) < 1e9) "
         "SELECT max(length(s)) FROM r",
         TooBig, ""},
        {"WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 200000) "
         "SELECT length(group_concat('xxxxxxxxxx', '')) FROM c",
         TooBig, ""},
        // Values each below the limit, in a result beyond the bound on a result's bytes: 100 rows of two
        // 512 KiB texts.
        {"WITH RECURSIVE r(s) AS (SELECT 'x' UNION ALL SELECT s || s FROM r WHERE length(s) < 500000), "
         "c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 100) "
         "SELECT r.s, r.s FROM c, r WHERE length(r.s) > 500000",
         TooBig, ""},
        // Below the limit, and the ordinary functions, work.
        {"WITH RECURSIVE r(s) AS (SELECT 'x' UNION ALL SELECT s || s FROM r WHERE length(s) < 500000) "
         "SELECT max(length(s)) FROM r",
         Answers, "524288"},
        {"SELECT length(substr('abc', -9223372036854775807, 9223372036854775807))", Answers, "0"},
        {"SELECT substr('生产入库', 2, 2) || replace('a-b', '-', '+') || upper('x') || trim(' y ')", Answers,
         "产入a+bXy"},
        {"SELECT count(*) || max(MB001) || coalesce(NULL, 'z') FROM CMSMB", Answers, "311z"},
        {"SELECT date('2026-12-13', '+1 day')", Answers, "2026-12-14"},
    };
    for (const auto& c : cases) {
        try {
            // QueryText answers the first value of the first row as text, or the given default
            // "(no row)" when there is none.
            const std::string answer = db.QueryText(c.Sql, {}, "(no row)");
            // Compared, not printed: a failing case may have made a huge value.
            EXPECT_EQ(c.Expected, Answers) << c.Sql << " answered " << answer.size() << " bytes";
            EXPECT_TRUE(answer == c.Answer) << c.Sql << " answered " << answer.substr(0, 40);
        } catch (const EHostError& e) {
            const std::string message = e.what();
            EXPECT_NE(c.Expected, Answers) << c.Sql << ": " << message;
            // The message is chosen from the expected outcome, so an Answers case reaching here
            // has already failed on the line above.
            const char* expected = c.Expected == Refused ? "not authorized" : "too big";
            EXPECT_NE(message.find(expected), std::string::npos) << c.Sql << ": " << message;
        }
    }
    // A parameter longer than the limit is not bound.
    EXPECT_THROW(db.Query("SELECT length(?1)",
                          {Variant(std::string(HostDatabase::HostDatabase::kMaxValueLength + 1, 'x'))}),
                 EHostError);
    // A 1000-character parameter is far below kMaxValueLength and binds normally.
    EXPECT_EQ(db.QueryText("SELECT length(?1)", {Variant(std::string(1000, 'x'))}, ""), "1000");
    // SQLite's heap in this process is bounded.
    EXPECT_GT(sqlite3_hard_heap_limit64(-1), 0);
    EXPECT_LE(sqlite3_hard_heap_limit64(-1), HostDatabase::kHeapLimit);
}

// The arguments of CheckValue and QueryData are: definition, key, database, parameter array, and a
// by-reference result. A hit answers true and replaces the result with the record array, eight
// elements here. A miss answers false and sets the result to Empty, even though it held an array
// before.
TEST_F(HostServicesTest, ValidatorAnswersTheRecordThroughTheResultArgument) {
    Variant validator = Validator();
    OleSet(validator, "ProductID", 5);
    OleSet(validator, "BaseLimited", Variant(u"限制"));
    EXPECT_EQ(OleGet(validator, "ProductID").AsInteger(), 5);
    EXPECT_EQ(App->Validator()->BaseLimited(), u"限制");

    Variant record = "untouched";
    Variant found = OleCall(validator, "CheckValue",
                            {"ADMMB", "01", "DB1", rt::VarArrayOf({"ktvr08"}), OleArg::ByRef(record)});
    ASSERT_TRUE(found.AsBoolean());
    ASSERT_TRUE(record.IsArray());
    EXPECT_EQ(record[0].AsString(), "生产入库单报表");
    EXPECT_EQ(record[4].AsString(), "Y");
    EXPECT_EQ(record.HighBound(), 7);
    EXPECT_EQ(record[7].AsString(), "Production Receipt Report");

    found = OleCall(validator, "QueryData",
                    {"CMSMB", "01", "DB1", rt::VarArrayOf({"02"}), OleArg::ByRef(record)});
    EXPECT_TRUE(found.AsBoolean());
    EXPECT_EQ(record[1].AsString(), "二厂");

    found = OleCall(validator, "CheckValue",
                    {"CMSMB", "01", "DB1", rt::VarArrayOf({"77"}), OleArg::ByRef(record)});
    EXPECT_FALSE(found.AsBoolean());
    EXPECT_TRUE(record.IsEmpty());

    // An unknown definition and a wrong parameter count throw EHostError from the validator. Too
    // few call arguments fails earlier, in the dispatch layer, with rt::EOleError.
    EXPECT_THROW(OleCall(validator, "CheckValue",
                         {"XXXXX", "01", "DB1", rt::VarArrayOf({"1"}), OleArg::ByRef(record)}),
                 EHostError);
    // A definition that takes three parameters, given one.
    EXPECT_THROW(OleCall(validator, "CheckValue",
                         {"GENES", "01", "DB1", rt::VarArrayOf({"x"}), OleArg::ByRef(record)}),
                 EHostError);
    EXPECT_THROW(OleCall(validator, "CheckValue", {"CMSMB", "01"}), rt::EOleError);
}

TEST_F(HostServicesTest, LookupWindowAnswersQueuedAnswersFirstThenTheFirstMatchingRows) {
    // A request is a 19-element array. Index 0 holds the table, 1 the key, 2 the parameter array,
    // 3 whether several rows may be picked, and 4 the filter; the remaining elements stay Empty.
    auto request = [](const char* table, const char* key, Variant params, bool multi, const char* filter) {
        Variant r = rt::VarArrayCreate({0, 18});
        r[0] = table;
        r[1] = key;
        r[2] = params;
        r[3] = multi;
        r[4] = filter;
        return r;
    };
    Variant f2 = F2Window();
    // With no presenter and nothing queued, a single selection answers the first row. With several
    // allowed, filter "1" keeps only code 11, "0" keeps 01 and 02, and "9" matches nothing, which
    // answers Empty.
    EXPECT_EQ(
        FormatValue(OleCall(f2, "F2GetData", {request("CMSMB", "01", rt::VarArrayOf({""}), false, "")})),
        "[[\"01\", \"一厂\", \"\"]]");
    EXPECT_EQ(
        FormatValue(OleCall(f2, "F2GetData", {request("CMSMB", "01", rt::VarArrayOf({""}), true, "1")})),
        "[[\"11\", \"十一厂\", \"\"]]");
    EXPECT_EQ(
        FormatValue(OleCall(f2, "F2GetData", {request("CMSMB", "01", rt::VarArrayOf({""}), true, "0")})),
        "[[\"01\", \"一厂\", \"\"], [\"02\", \"二厂\", \"\"]]");
    EXPECT_TRUE(
        OleCall(f2, "F2GetData", {request("CMSMB", "01", rt::VarArrayOf({""}), true, "9")}).IsEmpty());
    // Each lookup is journalled with the method, table/key and the answer it gave.
    EXPECT_EQ(Journal.front(), "lookup F2GetData CMSMB/01 -> [[\"01\", \"一厂\", \"\"]]");

    // Queued answers are taken in order, whatever the method. The first answers the F2GetData call
    // and the second the first ShowInputDay call. Once the queue is empty, ShowInputDay answers
    // the date it was offered, and GetPhrase answers the user's first phrase, or "" for a user
    // with none.
    App->F2Window()->QueueAnswer(rt::VarArrayOf({rt::VarArrayOf({"02"})}));
    App->F2Window()->QueueAnswer("20240301");
    EXPECT_EQ(
        FormatValue(OleCall(f2, "F2GetData", {request("CMSMB", "01", rt::VarArrayOf({""}), false, "")})),
        "[[\"02\"]]");
    EXPECT_EQ(OleCall(f2, "ShowInputDay", {rt::VarArrayOf({false, "20240115", "DB1"})}).AsString(),
              "20240301");
    EXPECT_EQ(OleCall(f2, "ShowInputDay", {rt::VarArrayOf({false, "20240115", "DB1"})}).AsString(),
              "20240115");
    EXPECT_EQ(OleCall(f2, "GetPhrase", {"U1", "DB1", 0}).AsString(), "第一句");
    EXPECT_EQ(OleCall(f2, "GetPhrase", {"U2", "DB1", 0}).AsString(), "");

    // A request that is not an array, is too short, or is Empty throws EHostError instead of
    // answering.
    EXPECT_THROW(OleCall(f2, "F2GetData", {"CMSMB"}), EHostError);
    EXPECT_THROW(OleCall(f2, "F2GetData", {rt::VarArrayOf({"CMSMB", "01"})}), EHostError);
    EXPECT_THROW(OleCall(f2, "ShowInputDay", {Variant()}), EHostError);
}

// A presenter standing for the user at a window: records what it was shown and answers set picks.
struct RecordingPresenter : kvx::host::TLookupPresenter {
    // The last request shown; Rows, Date and Phrase are the picks to give back, where an unset
    // optional means the user cancelled.
    kvx::host::TLookupRequest Shown;
    std::vector<std::string> Phrases;
    std::string OfferedDate;
    std::vector<size_t> Rows;
    std::optional<std::string> Date;
    std::optional<size_t> Phrase;
    std::vector<size_t> PickRows(const kvx::host::TLookupRequest& request) override {
        Shown = request;
        return Rows;
    }
    std::optional<std::string> PickDate(const std::string& offered) override {
        OfferedDate = offered;
        return Date;
    }
    std::optional<size_t> PickPhrase(const std::vector<std::string>& phrases) override {
        Phrases = phrases;
        return Phrase;
    }
};

// The picks {2, 0} are answered in the order they were picked, so row 11 comes before row 01. The
// presenter is shown all three rows and the filter with its spaces trimmed.
TEST_F(HostServicesTest, AnInstalledPresenterSeesEveryRowAndItsPicksAreAnswered) {
    auto presenter = std::make_shared<RecordingPresenter>();
    App->F2Window()->SetPresenter(presenter);
    Variant request = rt::VarArrayCreate({0, 18});
    request[0] = "CMSMB";
    request[1] = "01";
    request[2] = rt::VarArrayOf({""});
    request[3] = true;
    request[4] = " 1 ";
    Variant f2 = F2Window();

    presenter->Rows = {2, 0};
    EXPECT_EQ(FormatValue(OleCall(f2, "F2GetData", {request})),
              "[[\"11\", \"十一厂\", \"\"], [\"01\", \"一厂\", \"\"]]");
    EXPECT_EQ(presenter->Shown.Rows.size(), 3u); // unfiltered: the window filters as the user types
    EXPECT_EQ(presenter->Shown.Rows[1], (std::vector<std::string>{"02", "二厂", ""}));
    EXPECT_EQ(presenter->Shown.Columns.size(), 3u);
    EXPECT_EQ(presenter->Shown.Filter, "1");
    EXPECT_TRUE(presenter->Shown.Multiple);

    // A single selection answers one row; a cancelled window, or only stray indexes, answers nothing.
    request[3] = false;
    // With a single selection and the picks still {2, 0}, only the first pick, row 11, is
    // answered.
    EXPECT_EQ(FormatValue(OleCall(f2, "F2GetData", {request})), "[[\"11\", \"十一厂\", \"\"]]");
    for (const std::vector<size_t>& picks : {std::vector<size_t>{}, std::vector<size_t>{3, 99}}) {
        // With no picks, or with picks that are all past the three rows, the answer is Empty.
        presenter->Rows = picks;
        EXPECT_TRUE(OleCall(f2, "F2GetData", {request}).IsEmpty());
    }

    presenter->Date = "20240229";
    EXPECT_EQ(OleCall(f2, "ShowInputDay", {rt::VarArrayOf({false, "20240115", "DB1"})}).AsString(),
              "20240229");
    // The presenter is offered the date from index 1 of the request array, and an unset Date
    // answers Empty.
    EXPECT_EQ(presenter->OfferedDate, "20240115");
    presenter->Date.reset();
    EXPECT_TRUE(OleCall(f2, "ShowInputDay", {rt::VarArrayOf({false, "20240115", "DB1"})}).IsEmpty());

    // Phrase 1 answers the second of U1's two phrases; an index past the end answers "".
    presenter->Phrase = 1;
    EXPECT_EQ(OleCall(f2, "GetPhrase", {"U1", "DB1", 0}).AsString(), "第二句");
    EXPECT_EQ(presenter->Phrases, (std::vector<std::string>{"第一句", "第二句"}));
    presenter->Phrase = 5;
    EXPECT_EQ(OleCall(f2, "GetPhrase", {"U1", "DB1", 0}).AsString(), "");

    // A queued answer still comes first, and removing the presenter restores the scripted answers.
    App->F2Window()->QueueAnswer("20240301");
    EXPECT_EQ(OleCall(f2, "ShowInputDay", {rt::VarArrayOf({false, "20240115", "DB1"})}).AsString(),
              "20240301");
    App->F2Window()->SetPresenter(nullptr);
    EXPECT_EQ(OleCall(f2, "GetPhrase", {"U1", "DB1", 0}).AsString(), "第一句");
}

// A missing file and a text file that is not a database both fail to open read-only. Create with a
// seed that fails throws and leaves no file behind.
TEST(HostDatabaseTest, OpeningSomethingThatIsNoDatabaseFailsClearly) {
    auto dir = kvx::host::test::MakeTempDir("notadb");
    EXPECT_THROW(HostDatabase::OpenReadOnly((dir / "missing.db").string()), EHostError);
    {
        std::ofstream out(dir / "text.db");
        out << "this is not a database file, just some text long enough to look like a header";
    }
    EXPECT_THROW(HostDatabase::OpenReadOnly((dir / "text.db").string()), EHostError);
    EXPECT_THROW(HostDatabase::Create((dir / "bad.db").string(), "INSERT INTO NOSUCH VALUES (1)"),
                 EHostError);
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.db"));
    std::filesystem::remove_all(dir);
}

// The demo seed is read from the source tree. Every lookup definition the module uses must find
// its sample key, and the CMSMT record holds twelve elements (0 through 11).
TEST(HostDatabaseTest, DemoSeedBuildsAndAnswersTheModulesLookups) {
    const std::string seed =
        kvx::host::test::ReadFile(kvx::host::test::SourceRoot() / "outside/host/sql/demo.sql");
    ASSERT_FALSE(seed.empty());
    HostDbFixture demo(seed);
    HostApp app(demo.Db());
    Variant record;
    for (auto [table, key, params] : std::vector<std::tuple<const char*, const char*, Variant>>{
             {"ADMMB", "01", rt::VarArrayOf({"KTVR08"})},
             {"ADMMB", "11", rt::VarArrayOf({"KTVR08"})},
             {"CMSMT", "01", rt::VarArrayOf({"KTVR08"})},
             {"CMSMS", "01", rt::VarArrayOf({"1", "F01"})},
             {"CMSMA", "02", rt::VarArrayOf({""})},
             {"CMSMB", "01", rt::VarArrayOf({"01"})},
             {"GENES", "01", rt::VarArrayOf({"本月入库", "DS", "KTVR08"})}})
        EXPECT_TRUE(app.Validator()->CheckValue(table, key, params, record)) << table << "/" << key;
    app.Validator()->CheckValue("CMSMT", "01", rt::VarArrayOf({"KTVR08"}), record);
    EXPECT_EQ(record.HighBound(), 11);
    // find_first_not_of(' ') finding something means the message contains at least one non-space
    // character.
    for (const char* id : {"000001", "000005", "000006", "000013", "000030", "000036", "000037", "000038"})
        EXPECT_NE(app.GetMessage("E", id).find_first_not_of(' '), std::string::npos) << id;
    EXPECT_EQ(app.GetMessage("W", "000002"), "%s的数量不符：应为 %d 项，实为 %d 项！");
}

TEST(HostDatabaseTest, DemoMessagesAnswerInTheHostsLanguage) {
    const std::string seed =
        kvx::host::test::ReadFile(kvx::host::test::SourceRoot() / "outside/host/sql/demo.sql");
    // Every message of the demo has its traditional-Chinese and English text.
    HostDbFixture chs(seed);
    // The count of messages lacking a translation in the given language must be zero.
    for (const char* lang : {"CHT", "ENG"})
        EXPECT_EQ(chs.Db()->QueryText(
                      "SELECT count(*) FROM MESSAGES m WHERE NOT EXISTS (SELECT 1 FROM MESSAGELANG l "
                      "WHERE l.MSGTYPE = m.MSGTYPE AND l.MSGNO = m.MSGNO AND l.LANG = ?1)",
                      {Variant(lang)}, "?"),
                  "0")
            << lang;
    // The language the database names wins; without one the client installation's counts (its
    // user-interface code page), and without an installation simplified Chinese.
    const struct {
        const char* Lang;         // HOSTINFO 'Language'; null: no row
        const char* Installation; // UICodePage of the client installation; null: none
        const char* Text;
    } cases[] = {
        {"CHS", "437", "主程序传入的参数不足，无法执行！"},
        {"cht", nullptr, "主程式傳入的參數不足，無法執行！"},
        {"ENG", "950", "The main program passed too few parameters; cannot run!"},
        {"JPN", nullptr, "主程序传入的参数不足，无法执行！"}, // no such language: the simplified-Chinese text
        {nullptr, "437", "The main program passed too few parameters; cannot run!"},
        {nullptr, "950", "主程式傳入的參數不足，無法執行！"},
        {nullptr, "936", "主程序传入的参数不足，无法执行！"},
        {"", "437", "The main program passed too few parameters; cannot run!"},
        {nullptr, nullptr, "主程序传入的参数不足，无法执行！"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Lang ? c.Lang : "(none)") + " / " +
                     (c.Installation ? c.Installation : "(no installation)"));
        // Each case has either a client installation with the case's code page, or KVX_REGISTRY
        // pointed at a path that does not exist, so no installation is found.
        std::optional<kvxtest::ServerInstall> install;
        std::optional<kvxtest::ScopedEnv> noInstall;
        if (c.Installation)
            install.emplace("127.0.0.1", 7311, c.Installation);
        else
            noInstall.emplace("KVX_REGISTRY", "/nonexistent/registry.reg");
        // INSERT OR REPLACE sets the Language row whether or not the seed already has one.
        HostDbFixture demo(
            seed +
            (c.Lang ? std::string("INSERT OR REPLACE INTO HOSTINFO VALUES ('Language', '") + c.Lang + "');"
                    : std::string()));
        HostApp app(demo.Db());
        // The message type is matched without regard to case, and the text for an undefined
        // message is the same in every language.
        EXPECT_EQ(app.GetMessage("e", "000038"), c.Text);
        EXPECT_EQ(app.GetMessage("E", "999999"), "消息 E;999999 未定义");
    }
}

// The look-up window is shown the definition's caption and column captions in the host's language, those
// of simplified Chinese when that language has none; a definition without captions, or a database made
// before there were captions, shows the table and key and the column names (the request has none).
TEST(HostLookupCaptions, TheWindowGetsTheCaptionsInTheHostsLanguage) {
    using Captions = std::vector<std::string>;
    const Captions chs{"工厂编号", "工厂名称", "地址"};
    struct Case {
        const char* Seed;
        std::string Title;
        Captions Columns;
    };
    // The cases show that the language name is trimmed and matched without regard to case, and
    // that English falls back to simplified captions when its rows are deleted. COLCAPS is split
    // at each |, with every piece trimmed, so ' 编号 ||' gives three captions. An empty COLCAPS
    // gives none, and a definition without caption rows, or no caption table at all, gives an
    // empty title.
    const Case cases[] = {
        {"", "工厂", chs},
        {"INSERT INTO HOSTINFO VALUES ('Language', 'CHT');", "工廠", {"工廠編號", "工廠名稱", "地址"}},
        {"INSERT INTO HOSTINFO VALUES ('Language', ' eng ');", "Factories", {"Factory", "Name", "Address"}},
        {"INSERT INTO HOSTINFO VALUES ('Language', 'ENG'); DELETE FROM LOOKUPCAPTION WHERE LANG = 'ENG';",
         "工厂", chs},
        {"UPDATE LOOKUPCAPTION SET COLCAPS = ' 编号 ||' WHERE LTABLE = 'CMSMB' AND LANG = 'CHS';",
         "工厂",
         {"编号", "", ""}},
        {"UPDATE LOOKUPCAPTION SET COLCAPS = '' WHERE LTABLE = 'CMSMB' AND LANG = 'CHS';", "工厂", {}},
        {"DELETE FROM LOOKUPCAPTION WHERE LTABLE = 'CMSMB';", "", {}},
        {"DROP TABLE LOOKUPCAPTION;", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Seed);
        // Each case builds a new database from the small seed plus its own statements, so no
        // change carries over.
        HostDbFixture fixture(std::string(kvx::host::test::kSmallSeed) + c.Seed);
        auto app = std::make_shared<HostApp>(fixture.Db(), [](const std::string&) {});
        auto presenter = std::make_shared<RecordingPresenter>();
        app->F2Window()->SetPresenter(presenter);
        Variant request = rt::VarArrayCreate({0, 18});
        // The lowercase table name still finds the CMSMB definition.
        request[0] = "cmsmb";
        request[1] = "01";
        request[2] = rt::VarArrayOf({""});
        request[3] = false;
        request[4] = "";
        OleCall(OleGet(rt::DispatchPtr(app), "Com_F2Window"), "F2GetData", {request});
        EXPECT_EQ(presenter->Shown.Title, c.Title);
        EXPECT_EQ(presenter->Shown.ColumnCaptions, c.Columns);
        // The column names come from the definition whatever the captions are.
        EXPECT_EQ(presenter->Shown.Columns, (Captions{"MB001", "MB002", "MB003"}));
        // The presenter is removed so the next case's app starts without it.
        app->F2Window()->SetPresenter(nullptr);
    }
}

} // namespace
