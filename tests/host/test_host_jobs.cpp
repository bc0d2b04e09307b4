// The user's own jobs in the host: listed with their report, conditions, mode, next run, last result and
// state in each job's zone, a job's runs, and pausing, resuming, running at once and cancelling them,
// from a session script and from kvx-host --jobs; the server in the host's process (parameter false) or
// a kvx-appserver over TCP (true), on a server in Shanghai. A user reaches only its own jobs.
#include "HostJobs.h"
#include "ServerSessionTest.h"
#include "Store.h"
#include "common/TestEnv.h"
#include "core/DateTime.h"
#include "data/WireCodec.h"
#include "support/Job.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace kvx::host::test;
using rt::Variant;

// A moment of the server's clock (and of the test's).
double At(int y, int mo, int d, int h, int mi) {
    return rt::ComposeDateTime(rt::EncodeDate(y, mo, d), rt::EncodeTime(h, mi, 0, 0)).Val;
}

class JobsSession : public ServerSessionTest {
protected:
    JobsSession() : ServerSessionTest("jobs") {
        if (GetParam()) StartServer({"--workers", "0"});
    }

    // A job of user composed in Berlin, produced at a moment, with a range and a choice among its
    // conditions; nothing planned yet.
    std::string BerlinJob(const std::string& user) {
        kvx::TJob job;
        job.ProgramId = "KTVR08";
        job.EnvCount = kvx::jobenv::kScheduleCount;
        job.ConditionCount = 3;
        job.CompanyId = job.DbName = "KVX001";
        job.UserId = user;
        job.ComposedAt = At(2024, 3, 30, 10, 0);
        job.ServerProgId = "KTVR08S.Class1";
        job.ReportKind = "R";
        job.GenMode = 2;
        job.RunAt = At(2024, 4, 1, 20, 0);
        job.Recipients = "N";
        job.CodePage = "936";
        job.TimeZone = "Europe/Berlin";
        using rt::VarArrayOf;
        job.Texts = rt::VarArrayCreate({1, 3});
        job.Texts[1] = VarArrayOf({Variant(u"入库单号:"), Variant(u"sp01")});
        job.Texts[2] = VarArrayOf({Variant(u"入库日期："), Variant(u"sp02")});
        job.Texts[3] = VarArrayOf({Variant(u"审核状态"), Variant(u"cbo04")});
        job.Values = rt::VarArrayCreate({1, 3});
        job.Values[1] = VarArrayOf({Variant(u"\x04"), Variant(u""), Variant(u"")});
        job.Values[2] = VarArrayOf({Variant(u"\x04"), Variant(u"20240301"), Variant(u"20240331")});
        job.Values[3] = VarArrayOf({Variant(2), Variant(u"已审核")});
        appsrv::TStore store(ServerDb());
        appsrv::JobRecord j;
        j.Origin = "Request";
        j.Status = "scheduled";
        j.Summary.ProgramId = "KTVR08";
        j.Summary.UserId = user;
        j.Summary.DbName = "KVX001";
        j.Summary.GenMode = 2;
        j.ParamsText = rt::wire::EncodeVariant(kvx::WriteJob(job));
        return store.AddJob(j, "20240330");
    }

    kvxtest::ScopedEnv ServerZone{"TZ", "Asia/Shanghai"};

    // A weekly job of user stored as the server stores one, its first run planned for 2099-01-05 08:05.
    std::string StoredJob(const std::string& user) {
        appsrv::TStore store(ServerDb());
        appsrv::JobRecord j;
        j.Origin = "Request";
        j.Status = "scheduled";
        j.Summary.ProgramId = "KTVR08";
        j.Summary.UserId = user;
        j.Summary.DbName = "KVX001";
        j.Summary.GenMode = 2;
        j.Summary.Periodic = true;
        j.Summary.CycleKind = 1;
        j.ParamsText = "[]";
        const std::string no = store.AddJob(j, "20261211");
        EXPECT_TRUE(store.PlanFirstRun(no, appsrv::PlannedRun{1, 72690.33680555556, 1}));
        return no;
    }

    SessionRun Host(const std::vector<std::string>& args) {
        return Finish(Dir, "host", Start(Dir, "host", BinDir() + "/kvx-host", args));
    }
};

TEST_P(JobsSession, AUserListsPausesResumesRunsNowAndCancelsOwnJobsOnly) {
    const std::string own = StoredJob("DS");
    const std::string other = StoredJob("ZHANG");
    const SessionRun r = RunScript("jobs DS\n"
                                   "job pause DS " +
                                   own +
                                   "\n"
                                   "job run-now DS " +
                                   own +
                                   "\n"
                                   "expect error \"恢复后才能立即执行\"\n"
                                   "job resume \"DS\" " +
                                   own +
                                   "\n"
                                   "job run-now DS " +
                                   own +
                                   "\n"
                                   "job-runs DS " +
                                   own +
                                   "\n"
                                   "job pause DS " +
                                   other +
                                   "\n"
                                   "expect error \"不存在\"\n"
                                   "jobs DS all\n"
                                   "expect error \"没有管理所有作业的权限\"\n"
                                   "job cancel DS " +
                                   own +
                                   "\n"
                                   "jobs DS\n");
    EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
    const std::string head = "job " + own + " KTVR08 \"生产入库单报表\" weekly ";
    const std::string expected =
        "jobs \"DS\" -> 1\n" + head +
        "scheduled active zone Asia/Shanghai next 1 2099-01-05 08:05:00 last - conditions \"\"\n" +
        "job pause \"DS\" " + own + " -> ok\n" + "job run-now \"DS\" " + own +
        " raised \"the application server refused RunJobNow: 作业 \\\"" + own +
        "\\\" 已暂停, 恢复后才能立即执行\"\n" + "job resume \"DS\" " + own + " -> ok\n" +
        "job run-now \"DS\" " + own + " -> run *1\n" + "runs \"DS\" " + own + " -> 2 zone Asia/Shanghai\n";
    ASSERT_EQ(r.Out.substr(0, expected.size()), expected) << r.Out;
    // The run asked for is due now (the clock's moment), ahead of the scheduled one.
    EXPECT_NE(r.Out.find("\nrun *1 due "), std::string::npos) << r.Out;
    EXPECT_NE(
        r.Out.find(" due tries 0 ended - \"\"\nrun 1 due 2099-01-05 08:05:00 due tries 0 ended - \"\"\n"),
        std::string::npos)
        << r.Out;
    EXPECT_NE(r.Out.find("job pause \"DS\" " + other +
                         " raised \"the application server refused PauseJob: 作业 \\\"" + other +
                         "\\\" 不存在\"\n"),
              std::string::npos)
        << r.Out;
    EXPECT_NE(r.Out.find("job cancel \"DS\" " + own + " -> ok\njobs \"DS\" -> 1\n" + head +
                         "cancelled active zone Asia/Shanghai next - last - conditions \"\"\n"),
              std::string::npos)
        << r.Out;
    {
        appsrv::TStore store(ServerDb());
        EXPECT_EQ(store.FindJob(other)->State, "active"); // untouched
        EXPECT_EQ(store.Runs(own).at(0).Status, "cancelled");
    }

    // kvx-host --jobs prints the same list; another user's list holds that user's job alone.
    const SessionRun listed = Host({"--db", Db, "--jobs", "ZHANG"});
    EXPECT_EQ(listed.Status, 0) << listed.Err;
    EXPECT_EQ(listed.Out, "jobs \"ZHANG\" -> 1\njob " + other +
                              " KTVR08 \"生产入库单报表\" weekly scheduled active zone Asia/Shanghai next 1 "
                              "2099-01-05 08:05:00 last - conditions \"\"\n");

    // The jobs window, saved as a picture.
    if (!GetParam() && std::filesystem::exists(BinDir() + "/libkvx_host_gui.so")) {
        kvxtest::ScopedEnv offscreen("QT_QPA_PLATFORM", "offscreen");
        const auto picture = Dir / "jobs.png";
        const SessionRun shown =
            Host({"--db", Db, "--gui", "--jobs", "ZHANG", "--screenshot", picture.string()});
        EXPECT_EQ(shown.Status, 0) << shown.Err;
        EXPECT_GT(std::filesystem::exists(picture) ? std::filesystem::file_size(picture) : 0u, 1000u);
    }

    if (!GetParam()) return;
    // The server gone: an error line, not a crash.
    Install.emplace("localhost", Server->Port());
    Server.reset();
    const SessionRun down = Host({"--db", Db, "--jobs", "DS"});
    EXPECT_EQ(down.Status, 1);
    EXPECT_EQ(down.Out, "");
    EXPECT_NE(down.Err.find("kvx-host: jobs \"DS\": the application server localhost:"), std::string::npos)
        << down.Err;
}

// A Berlin user of a Shanghai server reads its jobs' moments on its own clock, told which; the list names
// the report and its main conditions, and a job's runs tell why a run was missed and when a failed
// attempt is tried again.
TEST_P(JobsSession, MomentsAreTheJobZonesAndRunsTellWhyTheyDidNotProduce) {
    const std::string evening = BerlinJob("DS");
    const std::string failing = BerlinJob("DS");
    {
        appsrv::TStore store(ServerDb());
        // Run 1 missed, run 2 failed once and waits to be tried again.
        ASSERT_TRUE(store.PlanFirstRun(failing, appsrv::PlannedRun{1, At(2024, 4, 8, 14, 0), 1}));
        const double now = At(2024, 4, 10, 12, 0);
        for (int run = 1; run <= 2; ++run) {
            const auto claims = store.ClaimDueRuns(now, "w", 0.01, 1);
            ASSERT_EQ(claims.size(), 1u);
            ASSERT_EQ(claims[0].Run.RequestNo, failing);
            ASSERT_EQ(claims[0].Run.RunIndex, run);
            appsrv::RunFinish finish;
            finish.RequestNo = failing;
            finish.RunIndex = run;
            finish.Worker = "w";
            finish.FinishedAt = now;
            if (run == 1) {
                finish.Missed = true;
                finish.ErrorText = "逾期未产生 (补产方式 skip)";
                finish.Next = appsrv::PlannedRun{2, At(2024, 4, 9, 14, 0), 1};
            } else {
                finish.ErrorText = "打印机缺纸";
                finish.RetryAt = At(2024, 4, 10, 12, 5);
            }
            ASSERT_TRUE(store.FinishRun(finish));
        }
        // 20:00 in Berlin (summer time) is 02:00 the next day in Shanghai.
        ASSERT_TRUE(store.PlanFirstRun(evening, appsrv::PlannedRun{1, At(2024, 4, 2, 2, 0), 1}));
    }
    const SessionRun r = RunScript("jobs DS\njob-runs DS " + failing + "\n");
    EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
    const std::string conditions = " conditions \"入库日期: 20240301 ~ 20240331; 审核状态: 已审核\"\n";
    EXPECT_NE(r.Out.find("job " + evening +
                         " KTVR08 \"生产入库单报表\" moment scheduled active zone Europe/Berlin next 1 "
                         "2024-04-01 20:00:00 last -" +
                         conditions),
              std::string::npos)
        << r.Out;
    EXPECT_NE(
        r.Out.find("job " + failing +
                   " KTVR08 \"生产入库单报表\" moment scheduled active zone Europe/Berlin next 2 "
                   "2024-04-09 08:00:00 last 2 due 2024-04-10 06:00:00 \"failed: 打印机缺纸; next attempt "
                   "2024-04-10 06:05:00\"" +
                   conditions),
        std::string::npos)
        << r.Out;
    EXPECT_NE(r.Out.find("runs \"DS\" " + failing +
                         " -> 2 zone Europe/Berlin\n"
                         "run 1 due 2024-04-08 08:00:00 missed tries 1 ended 2024-04-10 06:00:00 "
                         "\"逾期未产生 (补产方式 skip)\"\n"
                         "run 2 due 2024-04-09 08:00:00 due tries 1 ended 2024-04-10 06:00:00 "
                         "\"failed: 打印机缺纸; next attempt 2024-04-10 06:05:00\"\n"),
              std::string::npos)
        << r.Out;
}

// A host asks for the job zone's moments with a third argument; a server that takes two says so in words
// the host recognises, and is asked again without it. (Four arguments stand in for such a server here.)
TEST_P(JobsSession, AServerTakingFewerArgumentsSaysSoInWordsTheHostKnows) {
    kvx::host::THostServer server;
    for (const char* method : {"ListJobs", "JobRuns"}) {
        try {
            server.Call(method, {Variant(u"DS"), Variant(u"1"), Variant(true), Variant(1)});
            ADD_FAILURE() << method;
        } catch (const kvx::host::HostServerError& e) {
            EXPECT_NE(std::string(e.what()).find(std::string(method) + " expects 2 argument"),
                      std::string::npos)
                << e.what();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Server, JobsSession, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "OverTcp" : "InProcess"; });

// What the server answers is outside input: rows of another shape are refused naming the row.
TEST(JobsAnswer, MalformedRowsAreRefusedWithTheirNumber) {
    using rt::VarArrayOf;
    const Variant job =
        VarArrayOf({Variant(u"20261211000001"), Variant(u"KTVR08"), Variant(u"KVX001"), Variant(u"KVX001"),
                    Variant(u"DS"), Variant(u"weekly"), Variant(u"scheduled"), Variant(u"active"), Variant(1),
                    Variant(rt::TDateTime(46370.5)), Variant::Null(), Variant(0), Variant(u""),
                    Variant::Null(), Variant(u"")});
    const auto jobs = kvx::host::ReadJobRows(VarArrayOf({job}));
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].Mode, "weekly");
    EXPECT_FALSE(jobs[0].Received);
    EXPECT_EQ(jobs[0].Zone, ""); // a server that does not tell the zone
    Variant zoned = job;
    rt::VarArrayRedim(zoned, 17);
    zoned[15] = Variant(u"Europe/Berlin");
    zoned[16] = Variant(u"入库日期: 20240301 ~ 20240331");
    zoned[17] = Variant::Null();
    EXPECT_EQ(kvx::host::ReadJobRows(VarArrayOf({zoned})).at(0).Zone, "Europe/Berlin");
    Variant partial = zoned; // neither shape
    rt::VarArrayRedim(partial, 15);
    const Variant run = VarArrayOf({Variant(-1), Variant(rt::TDateTime(46370.5)), Variant(u"due"), Variant(0),
                                    Variant::Null(), Variant::Null(), Variant(u""), Variant(u"")});
    EXPECT_EQ(kvx::host::ReadRunRows(VarArrayOf({run})).at(0).Index, -1);

    const auto with = [](const Variant& row, int field, const Variant& value) {
        Variant changed = row;
        changed[field] = value;
        return VarArrayOf({row, changed});
    };
    const struct {
        bool Jobs;
        Variant Answer;
        const char* Reason;
    } cases[] = {
        {true, Variant(u"ERROR"), "no list of jobs"},
        {true, VarArrayOf({Variant(1)}), "job 1"},
        {true, with(job, 8, Variant(1.5)), "job 2"},
        {true, with(job, 9, Variant(u"2026-12-14")), "job 2"},
        {true, with(job, 0, Variant::Null()), "job 2"},
        {false, Variant(), "no list of runs"},
        {false, with(run, 1, Variant::Null()), "run 2"},
        {false, with(run, 3, Variant(u"0")), "run 2"},
        {false, VarArrayOf({run, VarArrayOf({run})}), "run 2"},
        {true, VarArrayOf({job, partial}), "job 2"},
        {true, with(zoned, 15, Variant(3)), "job 2"},
    };
    for (const auto& c : cases) {
        try {
            if (c.Jobs)
                kvx::host::ReadJobRows(c.Answer);
            else
                kvx::host::ReadRunRows(c.Answer);
            ADD_FAILURE() << c.Reason;
        } catch (const kvx::host::HostServerError& e) {
            EXPECT_NE(std::string(e.what()).find(c.Reason), std::string::npos) << e.what();
        }
    }
}

} // namespace
