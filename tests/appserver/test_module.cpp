// The remote module's operations, each case run twice: with the module created in this process and
// attached to the connection (the local-address case), and through a TCP session with the server.
#include "ReportCounter.h"
#include "RpcServer.h"
#include "TestSupport.h"

#include "data/ClientDataSet.h"
#include "data/SocketConnection.h"
#include "data/WireCodec.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdio>
#include <tuple>

#include <thread>

using namespace rt;
using namespace appsrv_test;

namespace {

enum class Reach { InProcess, Tcp };

// 2026-12-11 10:30 local time.
constexpr double kToday = 46367.4375;

class ModuleTest : public ::testing::TestWithParam<Reach> {
protected:
    void SetUp() override {
        store = std::make_shared<appsrv::TStore>(dir.File("server.db"));
        options.Clock = [] { return TDateTime(kToday); };
        options.MaxSchemesPerProgram = 8;
        conn.SetServerName(appsrv::kProgId);
        if (GetParam() == Reach::InProcess) {
            conn.SetAddress("127.0.0.1");
            conn.SetAppServer(Variant(DispatchPtr(std::make_shared<appsrv::TReportCounter>(store, options))));
        } else {
            appsrv::RpcServerOptions o;
            o.Port = 0;
            server = std::make_unique<appsrv::TRpcServer>(
                o, std::map<std::string, appsrv::ModuleFactory>{
                       {appsrv::kProgId,
                        [this] { return std::make_shared<appsrv::TReportCounter>(store, options); }}});
            server->Start();
            conn.SetAddress("127.0.0.1");
            conn.SetPort(server->Port());
            conn.Open();
        }
        app = conn.AppServer();
        ASSERT_EQ(app.VarType(), varDispatch);
    }

    // Calls with every argument by reference, as the option form does.
    Variant Call(const std::string& name, std::vector<Variant> args = {}) {
        std::vector<OleArg> refs;
        for (auto& a : args) refs.push_back(OleArg::ByRef(a));
        return OleCallV(app, name, refs);
    }
    std::string Text(const std::string& name, std::vector<Variant> args = {}) {
        return VarToStr(Call(name, std::move(args)));
    }
    // The form's first call names the session's user.
    void Login(const std::string& user = "796") {
        Call("LoadTable", {VarArrayOf({Variant(Utf8ToUtf16(user)), Variant(u"KTVR08")})});
    }
    std::vector<std::string> SchemeNames(const std::string& user = "796") {
        Call("LoadTable", {VarArrayOf({Variant(Utf8ToUtf16(user)), Variant(u"KTVR08")})});
        TOwnedPtr<TClientDataSet> dsOwner{New<TClientDataSet>()};
        TClientDataSet& ds = *dsOwner;
        ds.SetRemoteServer(&conn);
        ds.SetProviderName("pvdConSave");
        ds.SetIndexFieldNames("NCONDITION;CREATOR;PROGRAMME");
        ds.Open();
        std::vector<std::string> names;
        for (ds.First(); !ds.Eof(); ds.Next()) names.push_back(ds.FieldByName("NCONDITION").AsString());
        return names;
    }

    TempDir dir;
    std::shared_ptr<appsrv::TStore> store;
    appsrv::ModuleOptions options;
    std::unique_ptr<appsrv::TRpcServer> server;
    TOwnedPtr<TSocketConnection> connOwner{New<TSocketConnection>()};
    TSocketConnection& conn = *connOwner;
    Variant app;
};

TEST_P(ModuleTest, SchemeInsertRefusesAnExistingNameUnlessReplaceIsSet) {
    EXPECT_EQ(Text("InsertConTable", {SchemeArray("月报", "796", false, "old")}), "");
    const std::string refused = Text("InsertConTable", {SchemeArray("月报", "796", false, "new")});
    EXPECT_NE(refused, "");
    EXPECT_EQ(Text("ErrorDescript"), refused);
    EXPECT_EQ(Text("InsertConTable", {SchemeArray("月报", "123", false)}), ""); // another user's name space

    Call("LoadTable", {VarArrayOf({Variant(u"796"), Variant(u"KTVR08")})});
    TOwnedPtr<TClientDataSet> dsOwner{New<TClientDataSet>()};
    TClientDataSet& ds = *dsOwner;
    ds.SetRemoteServer(&conn);
    ds.SetProviderName("pvdConSave");
    ds.SetIndexFieldNames("NCONDITION;CREATOR;PROGRAMME");
    ds.Open();
    ASSERT_EQ(ds.RecordCount(), 1);
    EXPECT_EQ(ds.FieldByName("VCONDITION").AsString(), "old");

    EXPECT_EQ(Text("InsertConTable", {SchemeArray("月报", "796", true, "new")}), "");
    ds.Close();
    ds.Open();
    ASSERT_TRUE(ds.FindKey({Variant(u"月报"), Variant(u"796"), Variant(u"KTVR08")}));
    EXPECT_EQ(ds.FieldByName("VCONDITION").AsString(), "new");
    EXPECT_EQ(ds.FieldByName("SCONDITION").AsString(), "sp01.style;sp01.text;");
    EXPECT_EQ(ds.FieldByName("CREATE_DATE").AsString(), "20261211");
    EXPECT_EQ(ds.FieldByName("PROGRAMME").AsString(), "KTVR08");
}

// A save replaces only the session user's own scheme of that name and program: a replacing save for
// another user, or before the session's user is known, is refused and changes nothing.
TEST_P(ModuleTest, AReplacingSaveNeverTouchesAnotherUsersScheme) {
    ASSERT_EQ(Text("InsertConTable", {SchemeArray("月报", "123", false, "theirs")}), "");
    EXPECT_NE(Text("InsertConTable", {SchemeArray("月报", "123", true, "mine")}), ""); // no user yet
    Login("796");
    EXPECT_NE(Text("InsertConTable", {SchemeArray("月报", "123", true, "mine")}), "");
    EXPECT_NE(Text("InsertConTable", {SchemeArray("季报", "123", false, "mine")}), "");
    EXPECT_EQ(Text("InsertConTable", {SchemeArray("月报", "796", true, "mine")}), "");
    const auto rows = store->ListSchemes("123", "KTVR08");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].VCondition, "theirs");
    ASSERT_EQ(store->ListSchemes("796", "KTVR08").size(), 1u);
    EXPECT_EQ(store->ListSchemes("796", "KTVR08")[0].VCondition, "mine");
}

TEST_P(ModuleTest, SchemeArraysOfTheWrongShapeGetAnErrorText) {
    Variant shortArray = VarArrayOf({Variant(u"a"), Variant(u"796")});
    Variant blankName = SchemeArray("  ", "796", false);
    Variant badDate = SchemeArray("x", "796", false);
    badDate[2] = Variant(u"20261301");
    for (Variant* bad : {&shortArray, &blankName, &badDate}) EXPECT_NE(Text("InsertConTable", {*bad}), "");
    EXPECT_TRUE(SchemeNames().empty());
}

// A name with a control character is refused whole: a NUL once cut "月报\0x" down to "月报", which then
// collided with the scheme of that name.
TEST_P(ModuleTest, SchemeNamesWithControlCharactersAreRefused) {
    Login();
    ASSERT_EQ(Text("InsertConTable", {SchemeArray("月报", "796", false, "old")}), "");
    for (const std::string& name : {std::string("月报\0x", 8), std::string("月\t报"), std::string("月报\n"),
                                    std::string("\x7F"), std::string("月\xC2\x85")}) {
        SCOPED_TRACE(::testing::PrintToString(name));
        for (const bool replace : {false, true}) {
            const std::string answer = Text("InsertConTable", {SchemeArray(name, "796", replace, "new")});
            EXPECT_NE(answer.find("控制字符"), std::string::npos) << answer;
            EXPECT_EQ(Text("ErrorDescript"), answer);
        }
        EXPECT_NE(Text("ChangeConName", {SchemeKey("月报"), SchemeKey(name)}).find("控制字符"),
                  std::string::npos);
    }
    const auto rows = store->ListSchemes("796", "KTVR08");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Key.Name, "月报");
    EXPECT_EQ(rows[0].VCondition, "old");
}

TEST_P(ModuleTest, RenameOntoAnExistingNameIsRefusedAndKeepsBoth) {
    ASSERT_EQ(Text("InsertConTable", {SchemeArray("甲", "796", false)}), "");
    ASSERT_EQ(Text("InsertConTable", {SchemeArray("乙", "796", false)}), "");
    EXPECT_NE(Text("ChangeConName", {SchemeKey("甲"), SchemeKey("乙")}), "");
    EXPECT_EQ(SchemeNames(), (std::vector<std::string>{"乙", "甲"}));
    EXPECT_NE(Text("ChangeConName", {SchemeKey("无"), SchemeKey("丙")}), "");
    EXPECT_EQ(Text("ChangeConName", {SchemeKey("甲"), SchemeKey("甲")}), "");
    EXPECT_EQ(Text("ChangeConName", {SchemeKey("甲"), SchemeKey("丙 ")}), ""); // trailing blank: a new name
    EXPECT_EQ(SchemeNames(), (std::vector<std::string>{"丙 ", "乙"}));
}

TEST_P(ModuleTest, DeletingAMissingSchemeGivesAnErrorText) {
    Login();
    ASSERT_EQ(Text("InsertConTable", {SchemeArray("甲", "796", false)}), "");
    const std::string missing = Text("DeleteConTable", {SchemeKey("乙")});
    EXPECT_NE(missing, "");
    EXPECT_EQ(Text("ErrorDescript"), missing);
    EXPECT_NE(Text("DeleteConTable", {SchemeKey("甲", "123")}), "");
    EXPECT_EQ(Text("DeleteConTable", {SchemeKey("甲")}), "");
    EXPECT_TRUE(SchemeNames().empty());
}

TEST_P(ModuleTest, ASessionDeletesAndRenamesOnlyItsOwnUsersSchemes) {
    ASSERT_EQ(Text("InsertConTable", {SchemeArray("甲", "796", false)}), "");
    ASSERT_EQ(Text("InsertConTable", {SchemeArray("甲", "123", false)}), "");
    EXPECT_NE(Text("DeleteConTable", {SchemeKey("甲")}), ""); // nobody logged in yet
    EXPECT_NE(Text("ChangeConName", {SchemeKey("甲"), SchemeKey("乙")}), "");

    Login("796");
    struct Case {
        const char* what;
        const char* method;
        std::vector<Variant> args;
    };
    const Case refused[] = {
        {"delete another's", "DeleteConTable", {SchemeKey("甲", "123")}},
        {"rename another's", "ChangeConName", {SchemeKey("甲", "123"), SchemeKey("乙", "123")}},
        {"take another's", "ChangeConName", {SchemeKey("甲", "123"), SchemeKey("乙", "796")}},
        {"give one away", "ChangeConName", {SchemeKey("甲", "796"), SchemeKey("乙", "123")}},
    };
    for (const auto& c : refused) {
        const std::string answer = Text(c.method, c.args);
        EXPECT_NE(answer, "") << c.what;
        EXPECT_EQ(Text("ErrorDescript"), answer) << c.what;
    }
    // Nor does a second login switch the session to another user.
    EXPECT_THROW(Call("LoadTable", {VarArrayOf({Variant(u"123"), Variant(u"KTVR08")})}), EOleError);
    EXPECT_NE(Text("DeleteConTable", {SchemeKey("甲", "123")}), "");
    ASSERT_EQ(store->ListSchemes("123", "KTVR08").size(), 1u);
    EXPECT_EQ(store->ListSchemes("123", "KTVR08")[0].Key.Name, "甲");

    EXPECT_EQ(Text("ChangeConName", {SchemeKey("甲"), SchemeKey("乙")}), "");
    EXPECT_EQ(Text("DeleteConTable", {SchemeKey("乙")}), "");
    EXPECT_TRUE(store->ListSchemes("796", "KTVR08").empty());
}

TEST_P(ModuleTest, PeriodicJobIsStoredWholeAndReadsBackExactly) {
    const Variant job = SampleJob(true);
    const std::string number = Text("Request", {job});
    ASSERT_EQ(number, "20261211000001");

    const auto stored = store->FindJob(number);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(wire::DecodeVariant(stored->ParamsText).Identical(job));
    EXPECT_EQ(stored->Origin, "Request");
    EXPECT_EQ(stored->Status, "scheduled");
    const appsrv::JobSummary& m = stored->Summary;
    EXPECT_TRUE(m.Periodic);
    EXPECT_EQ(m.ProgramId, "KTVR08");
    EXPECT_EQ(m.UserId, "796");
    EXPECT_EQ(m.ReportKind, "r");
    EXPECT_EQ(m.GenMode, 2);
    EXPECT_EQ(m.CycleKind, 2);
    EXPECT_EQ(m.RunTime, "08:05");
    EXPECT_EQ(m.StartDate, "20261214");
    EXPECT_EQ(m.RangeKind, 1);
    EXPECT_EQ(m.RepeatCount, 12);
    EXPECT_DOUBLE_EQ(m.RunAt, 46388.3368055556);

    EXPECT_EQ(Text("Request", {SampleJob(false)}), "20261211000002");
    EXPECT_EQ(store->FindJob("20261211000002")->Status, "queued");
}

TEST_P(ModuleTest, RefusedRequestsAnswerErrorWithAReasonAndStoreNothing) {
    Variant lowerKindWithoutPeriod = SampleJob(false);
    lowerKindWithoutPeriod[0][9] = Variant(u"r");
    Variant countMismatch = SampleJob(false);
    countMismatch[0][3] = Variant(5);
    Variant noCycle = SampleJob(true);
    noCycle[3][2][1] = Variant(); // the hours text did not convert on the client
    noCycle[3][2][0] = Variant(3);
    Variant badTime = SampleJob(true);
    badTime[3][1] = Variant(u"24:00");
    Variant endBeforeStart = SampleJob(true);
    endBeforeStart[3][3] = VarArrayOf({Variant(u"20261214"), Variant(2), Variant(u"20261213")});
    Variant valuesLost = SampleJob(true);
    valuesLost[2] = Variant(u""); // the client's dynamic dates failed
    const Variant cases[] = {Variant(u"job"),
                             VarArrayOf({Variant(1)}),
                             lowerKindWithoutPeriod,
                             countMismatch,
                             noCycle,
                             badTime,
                             endBeforeStart,
                             valuesLost};
    for (const Variant& job : cases) {
        EXPECT_EQ(Text("Request", {job}), "ERROR") << wire::EncodeVariant(job);
        EXPECT_NE(Text("ErrorDescript"), "");
    }
    EXPECT_TRUE(store->JobsWithStatus("queued").empty());
    EXPECT_TRUE(store->JobsWithStatus("scheduled").empty());
}

// What a client stores is bounded by sizes no form reaches: beyond them a scheme or a job is refused
// with a reason and nothing is stored; a status report's error text is cut instead, so that the report
// is kept.
TEST_P(ModuleTest, OversizedSchemesAndJobsAreRefusedWithAReason) {
    Login();
    const std::string longText(appsrv::kMaxSchemeText + 1, 'x');
    Variant longS = SchemeArray("甲", "796", false);
    longS[4] = Variant(Utf8ToUtf16(longText));
    const struct {
        const char* what;
        Variant scheme;
        const char* reason;
    } schemes[] = {
        {"a long name", SchemeArray(std::string(appsrv::kMaxSchemeName + 1, 'n'), "796", false),
         "方案名称过长"},
        {"a long program id",
         [] {
             Variant a = SchemeArray("甲", "796", false);
             a[3] = Variant(std::u16string(appsrv::kMaxSchemeId + 1, u'P'));
             return a;
         }(),
         "过长"},
        {"long properties", longS, "内容过长"},
        {"long values", SchemeArray("甲", "796", false, longText), "内容过长"},
    };
    for (const auto& c : schemes) {
        const std::string answer = Text("InsertConTable", {c.scheme});
        EXPECT_NE(answer.find(c.reason), std::string::npos) << c.what << ": " << answer;
    }
    EXPECT_TRUE(store->ListSchemes("796", "KTVR08").empty());
    // At the most a user may keep for a program, a new name is refused; saving over one is not.
    for (size_t i = 0; i < options.MaxSchemesPerProgram; ++i)
        ASSERT_EQ(Text("InsertConTable", {SchemeArray("方案" + std::to_string(i), "796", false)}), "");
    EXPECT_NE(Text("InsertConTable", {SchemeArray("再一个", "796", false)}).find("请先删除"),
              std::string::npos);
    EXPECT_EQ(Text("InsertConTable", {SchemeArray("方案7", "796", true, "new")}), "");
    EXPECT_EQ(store->CountSchemes("796", "KTVR08"), options.MaxSchemesPerProgram);

    Variant bigJob = SampleJob(false);
    bigJob[1][1] = VarArrayOf({Variant(std::u16string(appsrv::kMaxJobBytes / 2, u'条')), Variant(u"sp01")});
    EXPECT_EQ(Text("Request", {bigJob}), "ERROR");
    EXPECT_NE(Text("ErrorDescript").find("作业参数过大"), std::string::npos);
    EXPECT_EQ(
        Text("Request1", {SampleJob(false), Variant(std::u16string(appsrv::kMaxComputerName + 1, u'C'))}),
        "ERROR");
    EXPECT_TRUE(store->JobsWithStatus("queued").empty());
    EXPECT_TRUE(store->JobsWithStatus("registered").empty());

    const std::string number = Text("Request1", {SampleJob(false), Variant(u"PC-01")});
    const std::u16string error = u"x" + std::u16string(appsrv::kMaxStatusError, u'错');
    EXPECT_TRUE(
        Call("UpdateStatus1", {Variant(Utf8ToUtf16(number)), Variant(error), Variant(TDateTime(kToday))})
            .AsBoolean());
    const std::string stored = store->FindJob(number)->ErrorText;
    EXPECT_LE(stored.size(), appsrv::kMaxStatusError);
    EXPECT_EQ(stored, Utf16ToUtf8(error).substr(0, stored.size())); // cut at a character
    EXPECT_GT(stored.size(), appsrv::kMaxStatusError - 3);
}

TEST_P(ModuleTest, RegisteredRequestTakesItsStatusUpdate) {
    const std::string number = Text("Request1", {SampleJob(false), Variant(u"PC-01")});
    ASSERT_EQ(number.size(), 14u);
    EXPECT_EQ(number.substr(0, 8), "20261211");
    EXPECT_EQ(store->FindJob(number)->Status, "registered");
    EXPECT_EQ(store->FindJob(number)->Computer, "PC-01");

    EXPECT_TRUE(Call("UpdateStatus1", {Variant(Utf8ToUtf16(number)), Variant(u"打印机缺纸"),
                                       Variant(TDateTime(kToday + 0.01))})
                    .AsBoolean());
    const auto after = store->FindJob(number);
    EXPECT_EQ(after->Status, "failed");
    EXPECT_EQ(after->ErrorText, "打印机缺纸");
    EXPECT_DOUBLE_EQ(after->StatusAt, kToday + 0.01);
    EXPECT_FALSE(
        Call("UpdateStatus1", {Variant(u"ERROR"), Variant(u""), Variant(TDateTime(kToday))}).AsBoolean());
    EXPECT_EQ(Text("Request1", {Variant(u"x"), Variant(u"PC-01")}), "ERROR");
    const std::string job = Text("Request", {SampleJob(false)});
    EXPECT_FALSE(Call("UpdateStatus1", {Variant(Utf8ToUtf16(job)), Variant(u""), Variant(TDateTime(kToday))})
                     .AsBoolean());
    EXPECT_EQ(store->FindJob(job)->Status, "queued"); // a job is not marked done from outside
}

// The queue manager reads a registered request back through the server: the user's own requests only,
// another user's answered as an unknown one.
TEST_P(ModuleTest, ARequestsParametersGoToItsOwnUserOnly) {
    const Variant job = SampleJob(false);
    const std::string number = Text("Request1", {job, Variant(u"PC-01")});
    ASSERT_EQ(number.size(), 14u);
    EXPECT_TRUE(Call("RequestParams", {Variant(u"796"), Variant(Utf8ToUtf16(number))}).Identical(job));
    const struct {
        Variant User, Number;
        const char* Reason;
    } refused[] = {
        {Variant(u"DS"), Variant(Utf8ToUtf16(number)), "不存在"}, // another user's
        {Variant(u"796"), Variant(u"20261211999999"), "不存在"},
        {Variant(u"796"), Variant(42), "文字"},
        {Variant(42), Variant(Utf8ToUtf16(number)), "文字"},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(Text("RequestParams", {c.User, c.Number}), "ERROR") << VarToStr(c.User);
        EXPECT_NE(Text("ErrorDescript").find(c.Reason), std::string::npos) << Text("ErrorDescript");
    }
    // A session logged in as one user asks for that user's requests only.
    Login("DS");
    EXPECT_EQ(Text("RequestParams", {Variant(u"796"), Variant(Utf8ToUtf16(number))}), "ERROR");
    EXPECT_NE(Text("ErrorDescript").find("DS"), std::string::npos);
}

TEST_P(ModuleTest, RightsRecordHasTheShapeTheFormParses) {
    const Variant args = VarArrayOf({Variant(u"ERPDB01"), Variant(u"796"), Variant(u"KTVR08"), Variant(u"")});
    Variant r = Call("GetPower", {args});
    ASSERT_TRUE(r.IsArray());
    ASSERT_EQ(r.HighBound(), 5);
    const std::string fields = VarToStr(r[1]);
    EXPECT_EQ(std::count(fields.begin(), fields.end(), ','), 5);
    EXPECT_EQ(r[5][0].AsInteger(), 0);

    store->PutRights("*", "796", "*", {"Y,Y,Y,Y,YYYYYYNY,Y", "t2", "t3", "BASE", {"A01", "A02"}});
    r = Call("GetPower", {args});
    EXPECT_EQ(VarToStr(r[1]), "Y,Y,Y,Y,YYYYYYNY,Y");
    EXPECT_EQ(VarToStr(r[4]), "BASE");
    ASSERT_EQ(r[5].HighBound(), 2);
    EXPECT_EQ(r[5][0].AsInteger(), 2);
    EXPECT_EQ(VarToStr(r[5][2]), "A02");
    EXPECT_EQ(Call("SQLType").AsInteger(), 0);
}

// SQLType comes from the database's settings; without a usable row, from the server's option.
TEST_P(ModuleTest, SqlTypeIsTheDatabasesSetting) {
    EXPECT_EQ(Call("SQLType").AsInteger(), 0);
    const std::pair<const char*, int> cases[] = {{"2", 2},  {" 7 ", 7}, {"255", 255}, {"256", 0},
                                                 {"-1", 0}, {"x", 0},   {"", 0}};
    for (const auto& [stored, answer] : cases) {
        store->PutSetting("SQLType", stored);
        EXPECT_EQ(Call("SQLType").AsInteger(), answer) << stored;
    }
}

// PrinterName answers the printer the installation names (its presence enables the form's direct-printing
// box), and nothing when it names none.
TEST(ModulePrinter, PrinterNameIsThePrinterTheInstallationNames) {
    TempDir dir;
    auto store = std::make_shared<appsrv::TStore>(dir.File("server.db"));
    for (const char* printer : {"", "office", "前台打印机"}) {
        appsrv::ModuleOptions o;
        o.Printer = printer;
        appsrv::TReportCounter module(store, o);
        std::vector<Variant> none;
        EXPECT_EQ(VarToStr(module.Invoke("PrinterName", rt::DispatchKind::Method, none)), printer);
    }
}

TEST(ModuleRights, DenyModeGivesAUserWithoutARowNoRights) {
    TempDir dir;
    auto store = std::make_shared<appsrv::TStore>(dir.File("server.db"));
    store->PutRights("*", "796", "*", {"Y,Y,Y,Y,YYYYYYNY,Y", "", "", "", {}});
    const auto rightsOf = [&](bool deny, const char* user) {
        appsrv::ModuleOptions o;
        o.DenyWithoutRights = deny;
        const Variant app(DispatchPtr(std::make_shared<appsrv::TReportCounter>(store, o)));
        const Variant r = OleCall(app, "GetPower",
                                  {VarArrayOf({Variant(u"ERPDB01"), Variant(Utf8ToUtf16(user)),
                                               Variant(u"KTVR08"), Variant(u"")})});
        return VarToStr(r[1]);
    };
    EXPECT_EQ(rightsOf(false, "999"), "YYYYYYYY,YYYYYYYY,YYYYYYYY,YYYYYYYY,YYYYYYYY,YYYYYYYY");
    EXPECT_EQ(rightsOf(true, "999"), "NNNNNNNN,NNNNNNNN,NNNNNNNN,NNNNNNNN,NNNNNNNN,NNNNNNNN");
    EXPECT_EQ(rightsOf(true, "796"), "Y,Y,Y,Y,YYYYYYNY,Y"); // a row still counts
}

// Schemes full of control characters (six bytes each on the wire): every answer stays within its bound
// as encoded, a scheme larger than a part comes alone, the client reads them all in parts, and a client
// asking for everything at once is told so rather than sent an answer beyond the bound.
TEST_P(ModuleTest, SchemesAreAnsweredInPartsWithinTheirEncodedBound) {
    options.SchemePartBytes = 64 << 10;
    options.SchemeWholeBytes = 128 << 10;
    // A new session, made with these options.
    if (GetParam() == Reach::InProcess) {
        conn.SetAppServer(Variant(DispatchPtr(std::make_shared<appsrv::TReportCounter>(store, options))));
    } else {
        conn.Close();
        conn.Open();
    }
    app = conn.AppServer();
    Login();
    const std::string controls(8 << 10, '\x01');
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(Text("InsertConTable", {SchemeArray("s" + std::to_string(i), "796", false, controls)}), "");
    const std::string full(appsrv::kMaxSchemeText, '\x02');
    ASSERT_EQ(Text("InsertConTable",
                   {VarArrayOf({Variant(u"s3a"), Variant(u"796"), Variant(u"20261211"), Variant(u"KTVR08"),
                                Variant(Utf8ToUtf16(full)), Variant(Utf8ToUtf16(full)), Variant(false)})}),
              "");

    std::vector<int> rowsPerPart;
    Variant from = Variant::Null();
    for (int part = 0; part < 20; ++part) {
        const Variant answer = Call("AS_GetRecords", {Variant(u"pvdConSave"), from});
        ASSERT_EQ(answer.ElementCount(), 4);
        const int rows = answer[1].HighBound(1) - answer[1].LowBound(1) + 1;
        rowsPerPart.push_back(rows);
        if (rows > 1) {
            EXPECT_LE(wire::EncodedSize(answer[1]), options.SchemePartBytes + 1024);
        }
        from = answer[3];
        if (from.IsNull()) break;
    }
    // 8 KiB of controls: 48 KiB a scheme, one to a part; the scheme of 2 x 32 KiB alone in its own.
    EXPECT_EQ(rowsPerPart, (std::vector<int>{1, 1, 1, 1, 1, 1, 1}));

    const std::vector<std::string> names = SchemeNames();
    EXPECT_EQ(names, (std::vector<std::string>{"s0", "s1", "s2", "s3", "s3a", "s4", "s5"}));
    try {
        Call("AS_GetRecords", {Variant(u"pvdConSave")});
        ADD_FAILURE() << "an answer beyond the bound was built";
    } catch (const EOleError& e) {
        EXPECT_NE(std::string(e.what()).find("分段读取"), std::string::npos) << e.what();
    }
    // Within the bound the whole selection still comes at once.
    ASSERT_EQ(Text("DeleteConTable", {SchemeKey("s3a")}), "");
    for (const char* name : {"s0", "s1", "s2", "s3"})
        ASSERT_EQ(Text("DeleteConTable", {SchemeKey(name)}), "");
    const Variant whole = Call("AS_GetRecords", {Variant(u"pvdConSave")});
    ASSERT_EQ(whole.ElementCount(), 2);
    EXPECT_EQ(whole[1].HighBound(1) - whole[1].LowBound(1) + 1, 2);
    EXPECT_EQ(VarToStr(whole[1](0, 4)), controls);
}

TEST_P(ModuleTest, UnknownMembersAndWrongArgumentCountsRaise) {
    EXPECT_THROW(Call("NoSuchMethod"), EOleError);
    EXPECT_THROW(Call("LoadTable"), EOleError);
    EXPECT_THROW(Call("LoadTable", {Variant(u"796")}), EOleError);
    EXPECT_THROW(Call("GetPower", {Variant(1)}), EOleError);
    EXPECT_THROW(Call("AS_GetRecords", {Variant(u"pvdOther")}), EOleError);
    EXPECT_EQ(Text("SQLTYPE"), "0"); // names ignore case
}

// System messages put straight into the server's table, as production leaves them: [recipient, moment,
// subject] each, run i + 1 of the request.
void PutMessages(const std::string& path,
                 const std::vector<std::tuple<std::string, double, std::string>>& rows,
                 const std::string& request = "20261211000001") {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    std::string sql = "BEGIN;";
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& [who, at, subject] = rows[i];
        char moment[40];
        std::snprintf(moment, sizeof moment, "%.17g", at);
        sql +=
            "INSERT INTO messages (recipient, request_no, run_index, subject, body, created_at) VALUES ('" +
            who + "', '" + request + "', " + std::to_string(i + 1) + ", '" + subject + "', '正文\n" +
            subject + "', " + moment + ");";
    }
    sql += "COMMIT;";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

TEST_P(ModuleTest, UnreadMessagesComeOldestFirstAndMarkingReadShowsEachOnce) {
    PutMessages(dir.File("server.db"),
                {{"DS", kToday + 0.1, "后者"}, {"DS", kToday, "前者"}, {"ZHANG", kToday, "别人的"}});
    const Variant rows = Call("UnreadMessages", {Variant("DS")});
    ASSERT_TRUE(rows.IsArray());
    ASSERT_EQ(rows.ElementCount(), 2);
    const Variant& first = rows[0];
    ASSERT_EQ(first.ElementCount(), 6);
    EXPECT_EQ(first[1].VarType(), varDate);
    EXPECT_EQ(first[1].AsDouble(), kToday);
    EXPECT_EQ(VarToStr(first[2]), "20261211000001");
    EXPECT_EQ(first[3].AsInteger(), 2);
    EXPECT_EQ(VarToStr(first[4]), "前者");
    EXPECT_EQ(VarToStr(first[5]), "正文\n前者");
    EXPECT_EQ(VarToStr(rows[1][4]), "后者");
    const Variant zhang = store->UnreadMessages("ZHANG", 1).at(0).Id;

    const auto ids = [](std::initializer_list<Variant> v) { return VarArrayOf(v); };
    // Another user's id is not touched; a whole real number counts as an id.
    EXPECT_EQ(
        Call("MarkMessagesRead", {Variant("DS"), ids({first[0], Variant(rows[1][0].AsDouble()), zhang})})
            .AsInteger(),
        2);
    EXPECT_EQ(Call("MarkMessagesRead", {Variant("DS"), ids({first[0]})}).AsInteger(), 0);
    EXPECT_EQ(Call("UnreadMessages", {Variant("DS")}).ElementCount(), 0);
    EXPECT_EQ(store->UnreadMessages("ZHANG", 10).size(), 1u);
    EXPECT_EQ(store->Messages("DS").at(0).DoneAt, kToday); // marked at the server's moment

    // At most the latest 200 are answered, oldest first.
    std::vector<std::tuple<std::string, double, std::string>> many;
    for (int i = 0; i < 205; ++i) many.emplace_back("DS", kToday + 1 + i / 1000.0, "m" + std::to_string(i));
    PutMessages(dir.File("server.db"), many, "20261212000001");
    const Variant bounded = Call("UnreadMessages", {Variant("DS")});
    ASSERT_EQ(bounded.ElementCount(), static_cast<int>(appsrv::kMaxUnreadMessages));
    EXPECT_EQ(VarToStr(bounded[0][4]), "m5");
    EXPECT_EQ(VarToStr(bounded[199][4]), "m204");
}

TEST_P(ModuleTest, MalformedMessageArgumentsAreRefusedWithAReason) {
    PutMessages(dir.File("server.db"), {{"DS", kToday, "一则"}});
    const Variant id = Variant(static_cast<long long>(store->UnreadMessages("DS", 1).at(0).Id));
    Variant grid = VarArrayCreate({0, 0, 0, 0});
    grid(0, 0) = id;
    const Variant tooMany = VarArrayCreate({0, appsrv::kMaxMarkedIds});
    const struct {
        const char* Op;
        std::vector<Variant> Args;
        const char* Reason;
    } cases[] = {
        {"UnreadMessages", {Variant(42)}, "文字"},
        {"UnreadMessages", {Variant("")}, "1 到 64"},
        {"UnreadMessages", {Variant(std::string(65, 'A'))}, "1 到 64"},
        {"UnreadMessages", {VarArrayOf({Variant("DS")})}, "文字"},
        {"UnreadMessages", {Variant("D\x01S")}, "控制字符"},
        {"MarkMessagesRead", {Variant(), VarArrayOf({id})}, "文字"},
        {"MarkMessagesRead", {Variant("DS"), id}, "一维数组"},
        {"MarkMessagesRead", {Variant("DS"), grid}, "一维数组"},
        {"MarkMessagesRead", {Variant("DS"), VarArrayOf({id, Variant(1.5)})}, "第 2 个"},
        {"MarkMessagesRead", {Variant("DS"), VarArrayOf({Variant("1")})}, "整数"},
        {"MarkMessagesRead", {Variant("DS"), VarArrayOf({Variant::Null()})}, "整数"},
        {"MarkMessagesRead", {Variant("DS"), VarArrayOf({Variant(1e300)})}, "整数"},
        {"MarkMessagesRead", {Variant("DS"), tooMany}, "最多"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text(c.Op, c.Args), "ERROR") << c.Op << " " << wire::EncodeVariant(VarArrayOf(c.Args));
        EXPECT_NE(Text("ErrorDescript").find(c.Reason), std::string::npos) << Text("ErrorDescript");
    }
    EXPECT_EQ(store->UnreadMessages("DS", 10).size(), 1u); // nothing was marked

    // A session that logged in as a user reads and marks that user's messages only.
    Login("796");
    EXPECT_EQ(Text("UnreadMessages", {Variant("DS")}), "ERROR");
    EXPECT_EQ(Text("MarkMessagesRead", {Variant("DS"), VarArrayOf({id})}), "ERROR");
    EXPECT_NE(Text("ErrorDescript").find("796"), std::string::npos);
    EXPECT_EQ(Call("UnreadMessages", {Variant("796")}).ElementCount(), 0);
    EXPECT_EQ(store->UnreadMessages("DS", 10).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Reach, ModuleTest, ::testing::Values(Reach::InProcess, Reach::Tcp),
                         [](const auto& info) {
                             return info.param == Reach::InProcess ? "InProcess" : "Tcp";
                         });

// A session over TCP with the module of the server on port, opened naming codePage ("": none).
TOwnedPtr<TSocketConnection> OpenSession(int port, const std::string& codePage = "") {
    TOwnedPtr<TSocketConnection> conn{New<TSocketConnection>()};
    conn->SetAddress("127.0.0.1");
    conn->SetPort(port);
    conn->SetServerName(appsrv::kProgId);
    conn->SetCodePage(codePage);
    conn->Open();
    return conn;
}

// The reasons a job is refused with are worded in the language the client named when it opened the
// session; a client that names none gets them as always, in simplified Chinese.
TEST(ModuleLanguage, JobReasonsAreInTheLanguageTheSessionNamed) {
    TempDir dir;
    auto store = std::make_shared<appsrv::TStore>(dir.File("server.db"));
    appsrv::RpcServerOptions o;
    o.Port = 0;
    appsrv::TRpcServer server(
        o, {{appsrv::kProgId, [store] { return std::make_shared<appsrv::TReportCounter>(store); }}});
    server.Start();
    Variant userAsNumber = SampleJob(false);
    userAsNumber[0][5] = Variant(796);
    const struct {
        const char* CodePage;
        const char* Shape;
        const char* User;
        const char* Computer;
        const char* Exists;
        const char* Preview;
    } cases[] = {
        {"", "作业参数无效: 作业数组应有 3 个元素 (周期性作业 5 个), 下标从 0 开始",
         "作业参数无效: 环境项 5 (用户代号) 应为文字", "计算机名称应为文字", "条件方案 \"月报\" 已经存在",
         "预览只适用于周期性作业"},
        {"936", "作业参数无效: 作业数组应有 3 个元素 (周期性作业 5 个), 下标从 0 开始",
         "作业参数无效: 环境项 5 (用户代号) 应为文字", "计算机名称应为文字", "条件方案 \"月报\" 已经存在",
         "预览只适用于周期性作业"},
        {"950", "作業參數無效: 作業陣列應有 3 個元素 (週期性作業 5 個), 索引從 0 開始",
         "作業參數無效: 環境項 5 (使用者代號) 應為文字", "電腦名稱應為文字", "條件方案 \"月报\" 已經存在",
         "預覽只適用於週期性作業"},
        {"437",
         "Invalid job parameters: the job array should have 3 elements (a periodic job 5), indexed from 0",
         "Invalid job parameters: environment entry 5 (user id) should be a text",
         "The computer name should be a text", "The scheme \"月报\" exists already",
         "Only a periodic job's runs can be previewed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.CodePage);
        const auto conn = OpenSession(server.Port(), c.CodePage);
        const Variant app = conn->AppServer();
        EXPECT_EQ(VarToStr(OleCall(app, "Request", {VarArrayOf({Variant(1)})})), "ERROR");
        EXPECT_EQ(VarToStr(OleCall(app, "ErrorDescript")), c.Shape);
        EXPECT_EQ(VarToStr(OleCall(app, "Request", {userAsNumber})), "ERROR");
        EXPECT_EQ(VarToStr(OleCall(app, "ErrorDescript")), c.User);
        EXPECT_EQ(VarToStr(OleCall(app, "Request1", {SampleJob(false), Variant(1)})), "ERROR");
        EXPECT_EQ(VarToStr(OleCall(app, "ErrorDescript")), c.Computer);
        EXPECT_EQ(VarToStr(OleCall(app, "PreviewRuns", {SampleJob(false), Variant(1)})), "ERROR");
        EXPECT_EQ(VarToStr(OleCall(app, "ErrorDescript")), c.Preview);
        // The schemes' refusals too (each session its own user, so that each saves its scheme once).
        const std::string user = std::string("U") + c.CodePage;
        EXPECT_EQ(VarToStr(OleCall(app, "InsertConTable", {SchemeArray("月报", user, false)})), "");
        EXPECT_EQ(VarToStr(OleCall(app, "InsertConTable", {SchemeArray("月报", user, false)})), c.Exists);
    }
}

// A session's checks of the user it names, of requests and of jobs answer in the session's language.
TEST(ModuleLanguage, UserRequestAndJobRefusalsAreInTheSessionsLanguage) {
    TempDir dir;
    auto store = std::make_shared<appsrv::TStore>(dir.File("server.db"));
    appsrv::RpcServerOptions o;
    o.Port = 0;
    appsrv::TRpcServer server(
        o, {{appsrv::kProgId, [store] { return std::make_shared<appsrv::TReportCounter>(store); }}});
    server.Start();
    const struct {
        const char* CodePage;
        const char* UserNotText;
        const char* IdsShape;
        const char* NoAdmin;
        const char* JobMissing;
        const char* RequestMissing;
        const char* OthersJobs;
        const char* Switch;
    } cases[] = {
        {"", "用户代号应为文字", "讯息代号应为一维数组", "用户 \"796\" 没有管理所有作业的权限",
         "作业 \"R1\" 不存在", "请求 \"R1\" 不存在", "本连接属于用户 \"796\", 不能读取用户 \"DS\" 的作业",
         "本连接属于用户 \"796\", 不能改为用户 \"DS\""},
        {"950", "使用者代號應為文字", "訊息代號應為一維陣列", "使用者 \"796\" 沒有管理所有作業的權限",
         "作業 \"R1\" 不存在", "請求 \"R1\" 不存在", "本連線屬於使用者 \"796\", 不能讀取使用者 \"DS\" 的作業",
         "本連線屬於使用者 \"796\", 不能改為使用者 \"DS\""},
        {"437", "The user id should be a text", "The message ids should be a one-dimensional array",
         "The user \"796\" has no right to administer all jobs", "The job \"R1\" does not exist",
         "The request \"R1\" does not exist",
         "This session belongs to the user \"796\"; it cannot read the jobs of the user \"DS\"",
         "This session belongs to the user \"796\"; it cannot change to the user \"DS\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.CodePage);
        const auto conn = OpenSession(server.Port(), c.CodePage);
        const Variant app = conn->AppServer();
        const auto refusal = [&](const char* op, const Variant& user, const Variant& arg) {
            EXPECT_EQ(VarToStr(OleCall(app, op, {user, arg})), "ERROR") << op;
            return VarToStr(OleCall(app, "ErrorDescript"));
        };
        EXPECT_EQ(refusal("MarkMessagesRead", Variant(796), VarArrayOf({Variant(1)})), c.UserNotText);
        EXPECT_EQ(refusal("MarkMessagesRead", Variant("796"), Variant(1)), c.IdsShape);
        EXPECT_EQ(refusal("ListJobs", Variant("796"), Variant(true)), c.NoAdmin);
        EXPECT_EQ(refusal("PauseJob", Variant("796"), Variant("R1")), c.JobMissing);
        EXPECT_EQ(refusal("RequestParams", Variant("796"), Variant("R1")), c.RequestMissing);
        OleCall(app, "LoadTable", {VarArrayOf({Variant(u"796"), Variant(u"KTVR08")})});
        EXPECT_EQ(refusal("CancelJob", Variant("DS"), Variant("R1")), c.OthersJobs);
        try {
            OleCall(app, "LoadTable", {VarArrayOf({Variant(u"DS"), Variant(u"KTVR08")})});
            ADD_FAILURE() << "the session changed its user";
        } catch (const EOleError& e) {
            EXPECT_EQ(e.Message(), c.Switch);
        }
    }
}

TEST(ModuleConcurrency, ClientsWritingSchemesAtOnceLoseNothing) {
    TempDir dir;
    auto store = std::make_shared<appsrv::TStore>(dir.File("server.db"));
    appsrv::RpcServerOptions o;
    o.Port = 0;
    appsrv::TRpcServer server(
        o, {{appsrv::kProgId, [store] { return std::make_shared<appsrv::TReportCounter>(store); }}});
    server.Start();

    constexpr int kClients = 4, kSchemes = 25;
    std::vector<int> wins(kClients, 0);
    std::vector<std::string> failures(kClients);
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&, c] {
            try {
                const auto conn = OpenSession(server.Port());
                const Variant app = conn->AppServer();
                for (int i = 0; i < kSchemes; ++i) {
                    // Own names, and one name all clients try to take without replacing.
                    const std::string own = "c" + std::to_string(c) + "-" + std::to_string(i);
                    if (VarToStr(OleCall(app, "InsertConTable", {SchemeArray(own, "796", false)})) != "")
                        failures[c] = "own scheme refused";
                    const std::string shared = "shared-" + std::to_string(i);
                    if (VarToStr(OleCall(app, "InsertConTable", {SchemeArray(shared, "796", false)})).empty())
                        ++wins[c];
                }
            } catch (const std::exception& e) {
                failures[c] = e.what();
            }
        });
    for (auto& t : clients) t.join();
    for (const auto& f : failures) EXPECT_EQ(f, "");
    int totalWins = 0;
    for (int w : wins) totalWins += w;
    EXPECT_EQ(totalWins, kSchemes); // each shared name went to exactly one client
    EXPECT_EQ(store->ListSchemes("796", "KTVR08").size(),
              static_cast<size_t>(kClients * kSchemes + kSchemes));
}

} // namespace
