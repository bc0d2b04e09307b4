// Periodic jobs of the report module in the host program: the user switches the periodic mode on,
// chooses a weekly or a monthly cycle and a range, and the application server stores the period array
// and the first run moment the form composed. Against the real server in the client's process and over
// TCP.
#include "ServerSessionTest.h"
#include "Store.h"
#include "StoredJobs.h"
#include "core/DateTime.h"
#include "core/SysUtils.h"
#include "data/WireCodec.h"
#include "kvx/Edition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>

namespace {

using namespace kvx::host::test;
using rt::Variant;

// A value as compact text: arrays in brackets, texts in quotes, numbers bare.
std::string Show(const Variant& v) {
    if (v.IsArray()) {
        std::string s = "[";
        for (int i = v.LowBound(); i <= v.HighBound(); ++i) s += (i > v.LowBound() ? "," : "") + Show(v[i]);
        return s + "]";
    }
    if (v.IsText()) return "\"" + rt::VarToStr(v) + "\"";
    return rt::VarToStr(v);
}

class PeriodicSession : public ServerSessionTest {
protected:
    PeriodicSession() : ServerSessionTest("periodic") {}

    // The user enters the receipt dates 2026-12-01 to 2026-12-31 and the print date, switches the
    // periodic mode on, starts the cycle on 2026-12-09 at 08:05, chooses it with Choose and clicks OK.
    SessionRun Session(const std::string& choose) {
        std::ostringstream text;
        text << "load \"KTVR08C.so\"\nparams \"DS\" \"KVX001\" \"KVX001\" 0 \"\"\n"
                "call CreateForm\nexpect return 0\nmodal\n"
                "  type frmKtvr08/sp02/BeginEdit \"20261201\"\n"
                "  type frmKtvr08/sp02/FinalEdit \"20261231\"\n"
                "  key frmKtvr08/pgOption Ctrl+Tab\n"
                "  type frmKtvr08/edPrintDate \"20261201\"\n"
                "  click frmKtvr08/btnPeriod\n"
                "  set frmKtvr08/meStartDate \"2026/12/09\"\n"
                "  set frmKtvr08/sePeriodHour \"8\"\n"
                "  set frmKtvr08/sePeriodMin \"5\"\n"
             << choose << "  click frmKtvr08/btnOk\nend\nprocess\nexpect code 1\n";
        return RunScript(text.str());
    }

    // The job the server stored for the session's only answer, decoded.
    Variant StoredJob(const SessionRun& r) {
        const auto jobs = StoredJobs(ServerDb(), r.Out);
        return jobs.empty() ? Variant() : jobs.front();
    }
};

TEST_P(PeriodicSession, WeeklyAndMonthlyJobsStoreTheirPeriodAndFirstRun) {
    struct Case {
        const char* what;
        const char* choose;
        const char* period; // element 3 as stored
        int y, m, d;        // the first run, at 08:05
        const char* dates;  // the receipt dates (condition 2) as stored
        const char* rules;  // the date rules of the two date conditions (element 4), ETX shown as "|"
    };
    // No rule: the two date conditions with their inactive rules and condition indexes.
    const char* const noRules = R"([2,"0|sp02|N|0|0|0|0|N|0|0|0|0|D|2","0|sp05|N|0|0|0|0|N|0|0|0|0|D|3"])";
    const char* const entered = "[\"\x04\",\"20261201\",\"20261231\"]";
    const Case cases[] = {
        // The receipt dates follow each run: the week before the run's, Sunday to Saturday.
        {"every 2 weeks on Friday until 2027-06-30, covering the week before",
         "  click frmKtvr08/rdoEveryWeek\n  set frmKtvr08/meWeek \"2\"\n  choose frmKtvr08/cboDayofWeek 5\n"
         "  set frmKtvr08/meEndDate \"2027/06/30\"\n"
         "  choose frmKtvr08/cbocondition 0\n"
         "  click frmKtvr08/spChangeDate_B\n  focus frmKtvr08/seDay_B1\n  set frmKtvr08/seDay_B1 \"-1\"\n"
         "  choose frmKtvr08/cboDay_B2 1\n"
         "  click frmKtvr08/spChangeDate_E\n  focus frmKtvr08/seDay_E1\n  set frmKtvr08/seDay_E1 \"-1\"\n"
         "  choose frmKtvr08/cboDay_E2 2\n",
         R"(["Y","08:05",[1,["2",5]],["20261209",2,"20270630"]])", 2026, 12, 18,
         "[\"\x04\",\"20261206\",\"20261212\"]",
         R"([2,"0|sp02|Y|-1|0|1|0|Y|-1|0|2|0|D|2","0|sp05|N|0|0|0|0|N|0|0|0|0|D|3"])"},
        {"the last Friday of every month, 6 runs",
         "  click frmKtvr08/rdoEveryMonth\n  click frmKtvr08/rdomonth_2\n"
         "  choose frmKtvr08/cbo1Month_M2 4\n  choose frmKtvr08/cbo2Month_M2 5\n"
         "  set frmKtvr08/meCycleRang_2 \"6\"\n",
         R"(["Y","08:05",[2,[1,"1",4,5]],["20261209",1,"6"]])", 2026, 12, 25, entered, noRules},
        {"day 31 of every month", "  click frmKtvr08/rdoEveryMonth\n  set frmKtvr08/meMonth_D \"31\"\n",
         R"(["Y","08:05",[2,[0,"1","31"]],["20261209",0]])", 2026, 12, 31, entered, noRules},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SessionRun r = Session(c.choose);
        EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
        const Variant job = StoredJob(r);
        ASSERT_TRUE(job.IsArray()) << r.Out;
        ASSERT_EQ(job.HighBound(), 4);
        EXPECT_EQ(Show(job[3]), c.period);
        std::string rules = Show(job[4]);
        std::replace(rules.begin(), rules.end(), '\x03', '|');
        EXPECT_EQ(rules, c.rules);
        EXPECT_EQ(Show(job[2][2]), c.dates);
        EXPECT_EQ(rt::VarToStr(job[0][9]), "r");
        EXPECT_EQ(job[0][10].AsInteger(), 2);
        EXPECT_EQ(job[0][11].VarType(), rt::varDate);
        EXPECT_DOUBLE_EQ(job[0][11].AsDouble(),
                         rt::ComposeDateTime(rt::EncodeDate(c.y, c.m, c.d), rt::EncodeTime(8, 5, 0, 0)).Val);
    }
}

// The periodic page's choice of what the server does with the runs it misses travels as the job's
// policy; the first item leaves it to the server, and a job no longer periodic carries none.
TEST_P(PeriodicSession, TheMissedRunChoiceTravelsWithThePeriodicJobOnly) {
    if constexpr (!kvx::edition::ScheduleEntries) GTEST_SKIP() << "the earlier edition has no such choice";
    struct Case {
        const char* choose;
        const char* policy; // entry 17 as stored
        bool periodic;
    };
    const Case cases[] = {
        {"", "", true},
        {"  choose frmKtvr08/cboMissedRuns 1\n", "every", true},
        {"  choose frmKtvr08/cboMissedRuns 2\n", "catch-up", true},
        {"  choose frmKtvr08/cboMissedRuns 3\n", "skip", true},
        {"  choose frmKtvr08/cboMissedRuns 3\n  click frmKtvr08/btnPeriod\n", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choose);
        const SessionRun r = Session(c.choose);
        EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
        const Variant job = StoredJob(r);
        ASSERT_TRUE(job.IsArray()) << r.Out;
        ASSERT_EQ(job[0].HighBound(), 17);
        EXPECT_EQ(rt::VarToStr(job[0][17]), c.policy);
        EXPECT_EQ(job.HighBound(), c.periodic ? 4 : 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, PeriodicSession, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "OverTcp" : "InProcess"; });

} // namespace
