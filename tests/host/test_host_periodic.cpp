// Periodic jobs of the report module in the host program: the user switches the periodic mode on,
// chooses a weekly or a monthly cycle and a range, and the application server stores the period array
// and the first run moment the form composed. Against the real server in the client's process and over
// TCP.
#include "HostProcess.h"
#include "Store.h"
#include "common/ServerInstall.h"
#include "core/DateTime.h"
#include "core/SysUtils.h"
#include "data/WireCodec.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <regex>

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

class PeriodicSession : public ::testing::TestWithParam<bool> {
protected:
    PeriodicSession() : Dir(MakeTempDir("periodic")), Db((Dir / "host.db").string()) {
        const SessionRun seeded =
            Finish(Dir, "seed",
                   Start(Dir, "seed", BinDir() + "/kvx-host",
                         {"--db", Db, "--seed", (SourceRoot() / "outside/host/sql/demo.sql").string()}));
        EXPECT_EQ(seeded.Status, 0) << seeded.Err;
        if (GetParam()) {
            Server = std::make_unique<AppServer>(Dir);
            EXPECT_NE(Server->Port(), 0) << ReadFile(Dir / "appserver.err");
            Install.emplace("localhost", Server->Port());
        } else {
            Install.emplace();
        }
    }
    ~PeriodicSession() override {
        Install.reset();
        Server.reset();
        std::filesystem::remove_all(Dir);
    }

    // The user enters the print date on the system page, switches the periodic mode on, starts the
    // cycle on 2026-12-09 at 08:05, chooses it with Choose and clicks OK.
    SessionRun Session(const std::string& choose) {
        const auto script = Dir / "session.kvs";
        std::ofstream(script) << "load \"KTVR08C.so\"\nparams \"DS\" \"KVX001\" \"KVX001\" 0 \"\"\n"
                                 "call CreateForm\nexpect return 0\nmodal\n"
                                 "  key frmKtvr08/pgOption Ctrl+Tab\n"
                                 "  type frmKtvr08/edPrintDate \"20261201\"\n"
                                 "  click frmKtvr08/btnPeriod\n"
                                 "  set frmKtvr08/meStartDate \"2026/12/09\"\n"
                                 "  set frmKtvr08/sePeriodHour \"8\"\n"
                                 "  set frmKtvr08/sePeriodMin \"5\"\n"
                              << choose << "  click frmKtvr08/btnOk\nend\nprocess\nexpect code 1\n";
        return Finish(Dir, "host",
                      Start(Dir, "host", BinDir() + "/kvx-host", {"--db", Db, "--script", script.string()}));
    }

    // The job the server stored for the session's only answer, decoded.
    Variant StoredJob(const SessionRun& r) {
        const std::regex answer("作业已提交：([0-9]{14})");
        std::smatch m;
        if (!std::regex_search(r.Out, m, answer)) return Variant();
        appsrv::TStore store(GetParam() ? Server->DbPath().string() : Install->Path() + "/appserver.db");
        const auto job = store.FindJob(m[1]);
        return job ? rt::wire::DecodeVariant(job->ParamsText) : Variant();
    }

    std::filesystem::path Dir;
    std::string Db;
    std::unique_ptr<AppServer> Server;
    std::optional<kvxtest::ServerInstall> Install;
};

TEST_P(PeriodicSession, WeeklyAndMonthlyJobsStoreTheirPeriodAndFirstRun) {
    struct Case {
        const char* what;
        const char* choose;
        const char* period; // element 3 as stored
        int y, m, d;        // the first run, at 08:05
    };
    const Case cases[] = {
        {"every 2 weeks on Friday until 2027-06-30",
         "  click frmKtvr08/rdoEveryWeek\n  set frmKtvr08/meWeek \"2\"\n  choose frmKtvr08/cboDayofWeek 5\n"
         "  set frmKtvr08/meEndDate \"2027/06/30\"\n",
         R"(["Y","08:05",[1,["2",5]],["20261209",2,"20270630"]])", 2026, 12, 18},
        {"the last Friday of every month, 6 runs",
         "  click frmKtvr08/rdoEveryMonth\n  click frmKtvr08/rdomonth_2\n"
         "  choose frmKtvr08/cbo1Month_M2 4\n  choose frmKtvr08/cbo2Month_M2 5\n"
         "  set frmKtvr08/meCycleRang_2 \"6\"\n",
         R"(["Y","08:05",[2,[1,"1",4,5]],["20261209",1,"6"]])", 2026, 12, 25},
        {"day 31 of every month", "  click frmKtvr08/rdoEveryMonth\n  set frmKtvr08/meMonth_D \"31\"\n",
         R"(["Y","08:05",[2,[0,"1","31"]],["20261209",0]])", 2026, 12, 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SessionRun r = Session(c.choose);
        EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
        const Variant job = StoredJob(r);
        ASSERT_TRUE(job.IsArray()) << r.Out;
        ASSERT_EQ(job.HighBound(), 4);
        EXPECT_EQ(Show(job[3]), c.period);
        EXPECT_EQ(Show(job[4]), "[0]");
        EXPECT_EQ(rt::VarToStr(job[0][9]), "r");
        EXPECT_EQ(job[0][10].AsInteger(), 2);
        EXPECT_EQ(job[0][11].VarType(), rt::varDate);
        EXPECT_DOUBLE_EQ(job[0][11].AsDouble(),
                         rt::ComposeDateTime(rt::EncodeDate(c.y, c.m, c.d), rt::EncodeTime(8, 5, 0, 0)).Val);
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, PeriodicSession, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "OverTcp" : "InProcess"; });

} // namespace
