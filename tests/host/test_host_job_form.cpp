// The job form of the report module in the host program: the user submits the job in each generation
// mode, and the server stores exactly the job parameter array the form composed; the required fields
// follow the mode, the OK menu decides whether the form stays, Cancel and refusals. Against the real
// application server in the client's process and over TCP.
#include "ServerSessionTest.h"
#include "Store.h"
#include "StoredJobs.h"
#include "core/Clock.h"
#include "core/DateTime.h"
#include "core/SysUtils.h"
#include "core/TimeZone.h"
#include "data/WireCodec.h"
#include "kvx/Edition.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace {

using namespace kvx::host::test;
using rt::Variant;

class JobFormSession : public ServerSessionTest {
protected:
    JobFormSession() : ServerSessionTest("jobform") {}

    SessionRun Session(const std::string& body) {
        Before = rt::Now();
        SessionRun r = RunScript("load \"KTVR08C.so\"\nparams \"DS\" \"KVX001\" \"KVX001\" 0 \"\"\n"
                                 "call CreateForm\nexpect return 0\n" +
                                 body);
        After = rt::Now();
        return r;
    }

    // The job the server stored under number, decoded.
    Variant StoredJob(const std::string& number) { return kvx::host::test::StoredJob(ServerDb(), number); }
    size_t StoredJobCount() {
        appsrv::TStore store(ServerDb());
        return store.JobsWithStatus("queued").size() + store.JobsWithStatus("scheduled").size();
    }

    // The array the form composes for this session's conditions (print date 2026-12-01), in generation
    // mode mode with the run moment runAt; the moments of composition are taken from the stored job once
    // they are checked to lie within the session.
    static constexpr int kConditions = kvx::edition::ItemTypeCondition ? 11 : 10;
    Variant ExpectedJob(int mode, double runAt) {
        const int envCount = kvx::edition::ScheduleEntries ? 17 : 15;
        Variant env = rt::VarArrayCreate({1, envCount});
        env[1] = Variant(u"KTVR08");
        env[2] = Variant(envCount);
        env[3] = Variant(kConditions);
        env[4] = Variant(u"KVX001");
        env[5] = Variant(u"DS");
        env[6] = Variant(u"KVX001");
        env[7] = Variant(rt::TDateTime(0));
        env[8] = Variant(u"KTVR08S.Class1");
        env[9] = Variant(u"R");
        env[10] = Variant(mode);
        env[11] = Variant(rt::TDateTime(runAt));
        // The recipient list (none chosen), or the earlier edition's alert kind (no alert).
        env[12] = kvx::edition::Notification ? Variant(u"") : Variant(1);
        // The report options: the report file only, the layout by receipt date.
        env[13] = Variant(1);
        env[14] = Variant(u"");
        // The installation's user-interface code page: the language of the report and its notices.
        env[15] = Variant(u"936");
        // The current edition's: the workstation's zone, and no missed-run policy (the server's).
        if (envCount == 17) {
            env[16] = Variant(rt::LocalTimeZoneName());
            env[17] = Variant(u"");
        }
        // The report's conditions as the form starts, then the report options' entries (the program's
        // sign-off and footer, the date style) and the print date.
        Variant texts = rt::VarArrayCreate({1, kConditions});
        Variant values = rt::VarArrayCreate({1, kConditions});
        const auto text = [](const char16_t* caption, const char16_t* name) {
            return rt::VarArrayOf({Variant(caption), Variant(name)});
        };
        const auto choice = [](int index, const char16_t* item) {
            return rt::VarArrayOf({Variant(index), Variant(item)});
        };
        const Variant emptyRange = rt::VarArrayOf({Variant(u"\x04"), Variant(u""), Variant(u"")});
        texts[1] = text(u"选择入库单号", u"sp01");
        texts[2] = text(u"选择入库日期", u"sp02");
        texts[3] = text(u"选择单据日期 ", u"sp05");
        texts[4] = text(u"选择工厂编号", u"ed03");
        texts[5] = text(u"选择排序", u"rdg06");
        texts[6] = text(u"选择审核状态", u"cbo04");
        values[1] = emptyRange;
        values[2] = emptyRange;
        values[3] = emptyRange;
        values[4] = Variant(u"");
        values[5] = choice(1, u"入库日期");
        values[6] = choice(1, u"已审核");
        if constexpr (kvx::edition::ItemTypeCondition) {
            texts[7] = text(u"选择类型", u"cbo07");
            values[7] = choice(2, u"正式品号");
        }
        const auto block = [](const char16_t* every, const char16_t* code, const char16_t* l1,
                              const char16_t* l2, const char16_t* l3) {
            return rt::VarArrayOf(
                {Variant(every), Variant(false), Variant(code), Variant(l1), Variant(l2), Variant(l3)});
        };
        texts[kConditions - 3] = text(u"签核", u"grpSignIn");
        texts[kConditions - 2] = text(u"页脚", u"grpNote");
        texts[kConditions - 1] = text(u"日期类型", u"cboDateType");
        values[kConditions - 3] = block(u"每页打印签核", u"S01", u"经办人", u"部门主管", u"厂长");
        values[kConditions - 2] = block(u"每页打印页脚", u"F01", u"制表：", u"审核：", u"核准：");
        values[kConditions - 1] = choice(1, u"公历 YYYYMMDD");
        texts[kConditions] = text(u"制表日期", u"edPrintDate");
        values[kConditions] = Variant(u"20261201");
        return rt::VarArrayOf({env, texts, values});
    }

    // The stored job equals the expected one, moments of composition within the session.
    void ExpectJob(Variant stored, int mode, double runAt, bool runAtComposed) {
        ASSERT_TRUE(stored.IsArray());
        ASSERT_EQ(stored.HighBound(), 2);
        const auto inSession = [&](const Variant& v) {
            EXPECT_EQ(v.VarType(), rt::varDate);
            EXPECT_GE(v.AsDouble(), Before.Val - 1e-6);
            EXPECT_LE(v.AsDouble(), After.Val + 1e-6);
        };
        inSession(stored[0][7]);
        stored[0][7] = Variant(rt::TDateTime(0));
        if (runAtComposed) {
            inSession(stored[0][11]);
            stored[0][11] = Variant(rt::TDateTime(runAt));
        }
        EXPECT_EQ(rt::wire::EncodeVariant(stored), rt::wire::EncodeVariant(ExpectedJob(mode, runAt)));
    }

    rt::TDateTime Before, After;
};

// The user goes to the system page, enters the print date and chooses the mode.
const char* const kSystemPage = R"(  key frmKtvr08/pgOption Ctrl+Tab
  type frmKtvr08/edPrintDate "20261201"
)";

TEST_P(JobFormSession, EachGenerationModeStoresTheComposedJob) {
    struct Case {
        const char* name;
        const char* choose;
        int mode;
        double runAt; // at a moment: the moment entered
    };
    // 2026-12-09 09:05:07.
    const double moment = rt::ComposeDateTime(rt::EncodeDate(2026, 12, 9), rt::EncodeTime(9, 5, 7, 0)).Val;
    const Case cases[] = {
        {"queue", "  click frmKtvr08/rdoQueue\n", 0, 0},
        {"real time", "  click frmKtvr08/rdoRealTime\n", 1, 0},
        {"at a moment",
         "  click frmKtvr08/rdoExceptTime\n  type frmKtvr08/edDate \"20261209\"\n"
         "  set frmKtvr08/edHour \"9\"\n  set frmKtvr08/edMin \"5\"\n  set frmKtvr08/edSec \"7\"\n",
         2, moment},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SessionRun r = Session(std::string("modal\n") + kSystemPage + c.choose +
                                     "  click frmKtvr08/btnOk\nend\nprocess\nexpect event 256\n"
                                     "expect event 272\nexpect event 288\nexpect event 304\nexpect code 1\n");
        EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
        const auto numbers = SubmittedNumbers(r.Out);
        ASSERT_EQ(numbers.size(), 1u) << r.Out;
        // The answer is the form's result data.
        EXPECT_NE(r.Out.find("result code 1 data \"" + numbers[0] + "\""), std::string::npos) << r.Out;
        ExpectJob(StoredJob(numbers[0]), c.mode, c.runAt, c.mode != 2);
    }
}

TEST_P(JobFormSession, TheMomentsDateIsRequiredOnlyAtAMoment) {
    const SessionRun r = Session(std::string("modal\n") + kSystemPage + R"(  click frmKtvr08/rdoExceptTime
  click frmKtvr08/btnOk
  expect dialog "必须输入"
  click frmKtvr08/rdoQueue
  click frmKtvr08/btnOk
end
process
expect code 1
expect dialog "作业已提交"
expect dialog none
)");
    EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
    EXPECT_EQ(SubmittedNumbers(r.Out).size(), 1u) << r.Out;
    EXPECT_EQ(StoredJobCount(), 1u);
}

TEST_P(JobFormSession, AMomentThatIsNoDateSendsNothing) {
    const SessionRun r = Session(std::string("modal\n") + kSystemPage + R"(  click frmKtvr08/rdoExceptTime
  set frmKtvr08/edDate "2026/13/45"
  set frmKtvr08/edHour "9"
  click frmKtvr08/btnOk
  expect dialog "预约日期或时间格式不正确"
  click frmKtvr08/btnCancel
end
process
expect code 2
)");
    EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
    EXPECT_EQ(StoredJobCount(), 0u);
}

TEST_P(JobFormSession, TheOkMenuKeepsTheFormOpenOrClosesIt) {
    // Stay open: two jobs from one form, the result data is the second answer; then close after the third.
    const SessionRun r = Session(std::string("modal\n") + kSystemPage + R"(  click frmKtvr08/btnSpd
  click frmKtvr08/miOKNoExit
  click frmKtvr08/btnOk
  show frmKtvr08/btnOk
  click frmKtvr08/miOKExit
end
process
expect code 1
)");
    EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
    const auto numbers = SubmittedNumbers(r.Out);
    ASSERT_EQ(numbers.size(), 3u) << r.Out;
    EXPECT_LT(numbers[0], numbers[1]);
    EXPECT_NE(r.Out.find("result code 1 data \"" + numbers[2] + "\""), std::string::npos) << r.Out;
    for (const auto& n : numbers) ExpectJob(StoredJob(n), 0, 0, true);
}

TEST_P(JobFormSession, CancelGivesCodeTwoAndSendsNothing) {
    const SessionRun r = Session(R"(modal
  click frmKtvr08/btnCancel
end
process
expect code 2
expect data empty
)");
    EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
    EXPECT_EQ(StoredJobCount(), 0u);
}

TEST_P(JobFormSession, ARefusedJobIsReportedAndTheFormStaysOpen) {
    // A moment before the server's first date: the server refuses the job and says why.
    const SessionRun r = Session(std::string("modal\n") + kSystemPage + R"(  click frmKtvr08/rdoExceptTime
  set frmKtvr08/edDate "1700/01/01"
  click frmKtvr08/btnOk
  expect dialog "超出日期范围"
  expect text frmKtvr08/btnOk "后台处理"
  click frmKtvr08/btnCancel
end
process
expect code 2
)");
    EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
    EXPECT_EQ(StoredJobCount(), 0u);
}

// Entry 12: the recipient list of the current edition (empty while the notification is off; its first
// tick lists the user alone), or the earlier edition's alert kind from its two check boxes.
TEST_P(JobFormSession, EntryTwelveIsTheRecipientListOrTheAlertKind) {
    struct Case {
        bool first, second;
        Variant entry;
    };
    std::vector<Case> cases;
    std::string script = std::string("modal\n") + kSystemPage;
    if constexpr (kvx::edition::Notification) {
        cases = {{false, false, Variant(u"")},
                 {true, false,
                  Variant(u"<?xml version=\"1.0\" encoding=\"GB2312\"?><Root><R1 ID=\"DS\" Name=\"\" "
                          u"Type=\"5\" Msg=\"YNN\"/></Root>")}};
        for (const Case& c : cases)
            script += std::string("  check frmKtvr08/chkNotify ") + (c.first ? "true" : "false") +
                      "\n  click frmKtvr08/miOKNoExit\n";
    } else {
        cases = {{false, false, Variant(1)},
                 {true, false, Variant(2)},
                 {false, true, Variant(3)},
                 {true, true, Variant(4)}};
        for (const Case& c : cases)
            script += std::string("  check frmKtvr08/chkAlarm ") + (c.first ? "true" : "false") +
                      "\n  check frmKtvr08/chkQvPager " + (c.second ? "true" : "false") +
                      "\n  click frmKtvr08/miOKNoExit\n";
    }
    const SessionRun r = Session(script + "  click frmKtvr08/btnCancel\nend\nprocess\nexpect code 2\n");
    EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
    const auto numbers = SubmittedNumbers(r.Out);
    ASSERT_EQ(numbers.size(), cases.size()) << r.Out;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Variant job = StoredJob(numbers[i]);
        ASSERT_TRUE(job.IsArray());
        EXPECT_EQ(rt::wire::EncodeVariant(job[0][12]), rt::wire::EncodeVariant(cases[i].entry)) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, JobFormSession, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "OverTcp" : "InProcess"; });

} // namespace
