// The user's own jobs in the host: listed with their mode, next run, last result and state, a job's
// runs, and pausing, resuming, running at once and cancelling them, from a session script and from
// kvx-host --jobs; the server in the host's process (parameter false) or a kvx-appserver over TCP
// (true). A user reaches only its own jobs.
#include "HostJobs.h"
#include "ServerSessionTest.h"
#include "Store.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace kvx::host::test;
using rt::Variant;

class JobsSession : public ServerSessionTest {
protected:
    JobsSession() : ServerSessionTest("jobs") {
        if (GetParam()) StartServer({"--workers", "0"});
    }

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
    const std::string head = "job " + own + " KTVR08 weekly ";
    const std::string expected =
        "jobs \"DS\" -> 1\n" + head + "scheduled active next 1 2099-01-05 08:05:00 last -\n" +
        "job pause \"DS\" " + own + " -> ok\n" + "job run-now \"DS\" " + own +
        " raised \"the application server refused RunJobNow: 作业 \\\"" + own +
        "\\\" 已暂停, 恢复后才能立即执行\"\n" + "job resume \"DS\" " + own + " -> ok\n" +
        "job run-now \"DS\" " + own + " -> run *1\n" + "runs \"DS\" " + own + " -> 2\n";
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
                         "cancelled active next - last -\n"),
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
                              " KTVR08 weekly scheduled active next 1 2099-01-05 08:05:00 last -\n");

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
