// The module's preview of a periodic job's runs, in this process and through a TCP session.
#include "ReportCounter.h"
#include "RpcServer.h"
#include "TestSupport.h"

#include "core/DateTime.h"
#include "data/SocketConnection.h"

#include <gtest/gtest.h>

using namespace rt;
using namespace appsrv_test;

namespace {

enum class Reach { InProcess, Tcp };

// Each test runs twice, once per Reach value, against the same assertions.
class PreviewRunsTest : public ::testing::TestWithParam<Reach> {
protected:
    // The store is built before either path because both module factories capture it, and the
    // tests read it directly afterwards.
    void SetUp() override {
        store = std::make_shared<appsrv::TStore>(dir.File("server.db"));
        conn.SetServerName(appsrv::kProgId);
        conn.SetAddress("127.0.0.1");
        if (GetParam() == Reach::InProcess) {
            // In process the module object is handed straight to the connection, and no socket is
            // opened.
            conn.SetAppServer(Variant(DispatchPtr(std::make_shared<appsrv::TReportCounter>(store))));
        } else {
            appsrv::RpcServerOptions o;
            // Port 0 lets the system pick a free port. The real port is read back only after
            // Start, so Start must come before SetPort and Open.
            o.Port = 0;
            server = std::make_unique<appsrv::TRpcServer>(
                o,
                std::map<std::string, appsrv::ModuleFactory>{
                    {appsrv::kProgId, [this] { return std::make_shared<appsrv::TReportCounter>(store); }}});
            server->Start();
            conn.SetPort(server->Port());
            conn.Open();
        }
        app = conn.AppServer();
        // An assertion failing in SetUp ends the test before its body runs.
        ASSERT_EQ(app.VarType(), varDispatch);
    }

    // Answers an array [runs, warnings] on success and the string "ERROR" on refusal. The reason
    // for a refusal is then read with ErrorDescript.
    Variant Preview(const Variant& job, const Variant& count) {
        return OleCall(app, "PreviewRuns", {job, count});
    }

    // Declared first so that it is built before SetUp names the store's file inside it.
    TempDir dir;
    std::shared_ptr<appsrv::TStore> store;
    // Stays null in the in-process case.
    std::unique_ptr<appsrv::TRpcServer> server;
    TOwnedPtr<TSocketConnection> connOwner{New<TSocketConnection>()};
    // Bound to connOwner, which must be declared above it so the object exists when the reference
    // is initialised.
    TSocketConnection& conn = *connOwner;
    Variant app;
};

// The sample job made weekly on Fridays from 2026-12-09 at 08:05, its receipt dates (condition 2,
// "入库日期") moved by Rule; the first run as the form computes it.
Variant WeeklyJob(const std::u16string& rule) {
    Variant job = SampleJob(true);
    // Sets the cycle that the comment above describes as weekly on Fridays.
    job[3][2] = VarArrayOf({Variant(1), VarArrayOf({Variant(u"1"), Variant(5)})});
    job[3][3] = VarArrayOf({Variant(u"20261209"), Variant(0)});
    // 2026-12-09 is a Wednesday, so the first run is the Friday two days later, at 08:05.
    job[0][11] = Variant(TDateTime(EncodeDate(2026, 12, 11) + EncodeTime(8, 5, 0, 0)));
    // An empty rule sends [0], a job without dynamic rules; otherwise [1, rule].
    job[4] = rule.empty() ? VarArrayOf({Variant(0)}) : VarArrayOf({Variant(1), Variant(rule)});
    return job;
}

// Going by the first test's expectations, a run on Friday 2026-12-11 gets 2026/11/29 (Sunday) to
// 2026/12/05 (Saturday).
const std::u16string kWeekBefore = u"0\x03sp02\x03Y\x03-1\x03"
                                   u"0\x03"
                                   u"1\x03"
                                   u"0\x03Y\x03-1\x03"
                                   u"0\x03"
                                   u"2\x03"
                                   u"0\x03"
                                   u"D\x03"
                                   u"2";
// Going by the second test's expectations, every December run gets 2026/12/01 to 2026/12/31.
const std::u16string kRunMonth = u"0\x03sp02\x03Y\x03"
                                 u"0\x03"
                                 u"1\x03"
                                 u"1\x03"
                                 u"0\x03Y\x03"
                                 u"0\x03"
                                 u"1\x03"
                                 u"2\x03"
                                 u"0\x03"
                                 u"D\x03"
                                 u"2";

TEST_P(PreviewRunsTest, AnswersEachRunWithItsRuleTextsAndNoWarningsForContiguousWeeks) {
    const Variant answer = Preview(WeeklyJob(kWeekBefore), Variant(3));
    ASSERT_TRUE(answer.IsArray()) << VarToStr(answer);
    // Each run is [moment, rule texts, overlap flag].
    const Variant& runs = answer[0];
    ASSERT_EQ(runs.ElementCount(), 3);
    const char* const expected[][2] = {{"2026-12-11 08:05", "入库日期: 2026/11/29 - 2026/12/05"},
                                       {"2026-12-18 08:05", "入库日期: 2026/12/06 - 2026/12/12"},
                                       {"2026-12-25 08:05", "入库日期: 2026/12/13 - 2026/12/19"}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", runs[i][0].AsDateTime()), expected[i][0]);
        ASSERT_EQ(runs[i][1].ElementCount(), 1);
        EXPECT_EQ(runs[i][1][0].AsString(), expected[i][1]);
        EXPECT_FALSE(runs[i][2].AsBoolean());
    }
    // Consecutive weeks share no day, so no warning is raised.
    EXPECT_EQ(answer[1].ElementCount(), 0);
}

TEST_P(PreviewRunsTest, FlagsOverlapsWithCaptionsAndRunNumbers) {
    // The four Fridays are 12-11, 12-18, 12-25 and 2027-01-01.
    const Variant answer = Preview(WeeklyJob(kRunMonth), Variant(4));
    ASSERT_TRUE(answer.IsArray()) << VarToStr(answer);
    const Variant& warnings = answer[1];
    // Runs 1-3 fall in December and cover it three times; run 4 (1 January) starts a new month.
    ASSERT_EQ(warnings.ElementCount(), 2);
    // A warning's fields are kind, condition caption, two run numbers, and the overlapping range's
    // start and end.
    const Variant& w = warnings[0];
    EXPECT_EQ(w[0].AsString(), "OVERLAP");
    EXPECT_EQ(w[1].AsString(), "入库日期");
    EXPECT_EQ(w[2].AsInteger(), 1);
    EXPECT_EQ(w[3].AsInteger(), 2);
    EXPECT_EQ(w[4].AsString(), "2026/12/01");
    EXPECT_EQ(w[5].AsString(), "2026/12/31");
    EXPECT_EQ(warnings[1][3].AsInteger(), 3);
    // A job without rules: runs with no texts.
    const Variant plain = Preview(WeeklyJob(u""), Variant(2));
    ASSERT_TRUE(plain.IsArray());
    EXPECT_EQ(plain[0].ElementCount(), 2);
    // The second run's text list is empty.
    EXPECT_EQ(plain[0][1][1].ElementCount(), 0);
}

TEST_P(PreviewRunsTest, RefusesWhatItCannotPreviewWithAReason) {
    const struct {
        Variant Job, Count;
        const char* Reason;
    } cases[] = {
        {SampleJob(false), Variant(3), "周期性"},
        {WeeklyJob(kWeekBefore), Variant(0), "预览次数"},
        {WeeklyJob(kWeekBefore), Variant(101), "预览次数"},
        {WeeklyJob(kWeekBefore), Variant(u"3"), "预览次数"},
        {WeeklyJob(kWeekBefore), Variant(2.5), "预览次数"},
        {Variant(u"job"), Variant(3), "作业"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VarToStr(Preview(c.Job, c.Count)), "ERROR");
        const std::string reason = VarToStr(OleCall(app, "ErrorDescript"));
        EXPECT_NE(reason.find(c.Reason), std::string::npos) << reason;
    }
    // A missing count argument raises an exception instead of answering "ERROR".
    EXPECT_THROW(OleCall(app, "PreviewRuns", {WeeklyJob(kWeekBefore)}), EOleSysError);
    // None of the previews above stored a job.
    EXPECT_TRUE(store->FindJob("20261211000001") == std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Reach, PreviewRunsTest, ::testing::Values(Reach::InProcess, Reach::Tcp),
                         [](const auto& info) {
                             return info.param == Reach::InProcess ? "InProcess" : "Tcp";
                         });

} // namespace
