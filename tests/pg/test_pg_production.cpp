// Application servers producing the runs of one PostgreSQL database together: every due run is produced
// and recorded exactly once, and the runs of a server killed in the middle of a production are finished
// by the other one once their lease has run out. Missed runs and zones hold on it as on a file.
#include "PgStore.h"
#include "PgTestDatabase.h"
#include "Producer.h"
#include "ReportCounter.h"
#include "Scheduler.h"
#include "TestSupport.h"
#include "common/PgCluster.h"
#include "common/TestEnv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace appsrv;
using namespace appsrv_test;

namespace {

// kvx-appserver serving and producing on the shared database; killed when the object goes.
class TServer {
public:
    TServer(std::vector<std::string> args, const std::string& log) {
        FPid = ::fork();
        if (FPid == 0) {
            const int e = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(e, STDOUT_FILENO);
            ::dup2(e, STDERR_FILENO);
            args.insert(args.begin(), std::string(KVX_BIN_DIR) + "/kvx-appserver");
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~TServer() { Kill(SIGKILL); }
    void Kill(int sig) {
        if (FPid <= 0) return;
        ::kill(FPid, sig);
        int status = 0;
        ::waitpid(FPid, &status, 0);
        FPid = -1;
    }

private:
    pid_t FPid = -1;
};

class PgProduction : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        Cluster = kvxtest::SharedPgCluster(&why);
        if (!Cluster) GTEST_SKIP() << "PostgreSQL cannot run here: " << why;
        const std::string db = kvxtest::FreshPgDatabase(*Cluster, "kvx_prod");
        Url = Cluster->Url(db);
        Store = std::make_shared<pg::TPgStore>(Url);
        ModuleOptions mo;
        mo.Clock = [this] { return rt::TDateTime(Now); };
        Module = std::make_shared<TReportCounter>(Store, mo);
    }
    std::string Submit(const std::u16string& steer) {
        std::vector<rt::Variant> args{QueuedJob(steer, Now)};
        return rt::VarToStr(Module->Invoke("Request", rt::DispatchKind::Method, args));
    }
    // The servers keep the system clock: a lease runs out only as time goes on.
    std::vector<std::string> Serve(const std::string& name, const char* lease) const {
        return {"serve",
                "--port",
                "0",
                "--db",
                Url,
                "--workers",
                "2",
                "--library-dir",
                KVX_TEST_LIB_DIR,
                "--report-dir",
                Reports,
                "--worker-name",
                name,
                "--lease",
                lease};
    }
    // The runs.log lines the test library wrote, by kind ("start" or "end") and request.
    std::map<std::string, std::multiset<std::string>> Noted() const {
        std::map<std::string, std::multiset<std::string>> out;
        for (const std::string& l : Lines(Slurp(Reports + "/runs.log"))) {
            const auto space = l.find(' ');
            if (space != std::string::npos) out[l.substr(0, space)].insert(l.substr(space + 1));
        }
        return out;
    }
    // Waits until every run is done (at most a minute); the runs.
    std::vector<RunRecord> WaitForAllDone(size_t expected) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            auto runs = Store->Runs();
            size_t done = 0;
            for (const RunRecord& r : runs) done += r.Status == "done";
            if ((done == expected && runs.size() == expected) || std::chrono::steady_clock::now() > deadline)
                return runs;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    kvxtest::PgCluster* Cluster = nullptr;
    TempDir Dir;
    std::string Url, Reports = Dir.File("Report");
    double Now = ParseMoment("2026-12-11 10:30")->Val;
    std::shared_ptr<pg::TPgStore> Store;
    std::shared_ptr<TReportCounter> Module;
};

TEST_F(PgProduction, TwoServersProduceEachOfAThousandRunsOnce) {
    constexpr size_t kJobs = 1000;
    std::set<std::string> requests;
    for (size_t i = 0; i < kJobs; ++i) requests.insert(Submit(u"run " + rt::Utf8ToUtf16(std::to_string(i))));
    ASSERT_EQ(requests.size(), kJobs);
    {
        TServer a(Serve("a", "300"), Dir.File("a.log")), b(Serve("b", "300"), Dir.File("b.log"));
        const auto runs = WaitForAllDone(kJobs);
        ASSERT_EQ(runs.size(), kJobs) << Slurp(Dir.File("a.log"));
        std::map<std::string, size_t> byServer;
        for (const RunRecord& r : runs) {
            EXPECT_EQ(r.Status, "done") << r.RequestNo;
            EXPECT_EQ(r.Attempts, 1) << r.RequestNo;
            ++byServer[r.ClaimedBy.substr(0, 1)];
        }
        EXPECT_GT(byServer["a"], 0u);
        EXPECT_GT(byServer["b"], 0u);
    }
    // The library ran once for every run: a start and an end each, no request twice.
    const auto noted = Noted();
    ASSERT_EQ(noted.at("end").size(), kJobs);
    EXPECT_EQ(noted.at("start").size(), kJobs);
    EXPECT_EQ(std::set<std::string>(noted.at("end").begin(), noted.at("end").end()).size(), kJobs);
}

TEST_F(PgProduction, TheRunsOfAKilledServerAreFinishedByTheOtherAfterTheLease) {
    constexpr size_t kJobs = 6;
    for (size_t i = 0; i < kJobs; ++i) Submit(u"sleep:400");
    TServer b(Serve("b", "2"), Dir.File("b.log")); // started later, see below
    std::unique_ptr<TServer> a = std::make_unique<TServer>(Serve("a", "2"), Dir.File("a.log"));
    // Kill a as soon as it is producing a run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool killed = false;
    while (!killed && std::chrono::steady_clock::now() < deadline) {
        for (const RunRecord& r : Store->Runs())
            if (r.Status == "running" && r.ClaimedBy.rfind("a", 0) == 0) killed = true;
        if (!killed) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(killed) << Slurp(Dir.File("a.log"));
    a->Kill(SIGKILL);

    const auto runs = WaitForAllDone(kJobs);
    ASSERT_EQ(runs.size(), kJobs) << Slurp(Dir.File("b.log"));
    int attempts = 0;
    for (const RunRecord& r : runs) {
        EXPECT_EQ(r.Status, "done") << r.RequestNo;
        attempts += r.Attempts;
    }
    EXPECT_GT(attempts, static_cast<int>(kJobs)); // the killed server's runs were claimed again
    const auto noted = Noted();
    // Every run ended exactly once, whoever started it.
    EXPECT_EQ(noted.at("end").size(), kJobs);
    EXPECT_EQ(std::set<std::string>(noted.at("end").begin(), noted.at("end").end()).size(), kJobs);
}

} // namespace

// A daily job at 08:00 from a workstation in Berlin, produced in-process on the shared database by a
// server on UTC whose clock the test moves: the run moments are the server's 07:00, and after a
// downtime the default policy records runs 2 to 5 as missed and produces one catch-up run.
TEST_F(PgProduction, MissedRunsOfAJobInAnotherZoneAreRecordedOnTheSharedDatabase) {
    const kvxtest::ScopedZone utc("UTC");
    const auto at = [](const char* text) { return ParseMoment(text)->Val; };
    rt::Variant job = QueuedJob(u"daily", at("2026-12-13 12:00"), 2, at("2026-12-14 08:00"));
    rt::Variant env = job[0];
    rt::VarArrayRedim(env, 17);
    env[2] = rt::Variant(17);
    env[9] = rt::Variant(u"r");
    env[15] = rt::Variant(u"936");
    env[16] = rt::Variant(u"Europe/Berlin");
    env[17] = rt::Variant(u"");
    const rt::Variant period = rt::VarArrayOf({rt::Variant(u"Y"), rt::Variant(u"08:00"),
                                               rt::VarArrayOf({rt::Variant(0), rt::Variant(u"1")}),
                                               rt::VarArrayOf({rt::Variant(u"20261214"), rt::Variant(0)})});
    std::vector<rt::Variant> args{
        rt::VarArrayOf({env, job[1], job[2], period, rt::VarArrayOf({rt::Variant(0)})})};
    const std::string request = rt::VarToStr(Module->Invoke("Request", rt::DispatchKind::Method, args));
    ASSERT_EQ(request.size(), 14u) << request;

    // The report library in the test's process writes where the daemon would tell it to.
    const kvxtest::ScopedEnv reportDir("KVX_REPORT_DIR", Reports);
    ProducerOptions o;
    o.LibraryDirs = {KVX_TEST_LIB_DIR};
    o.ReportDir = Reports;
    o.WorkerName = "pg";
    o.Log = [](const std::string&) {};
    TProducer producer(
        Store, [this] { return rt::TDateTime(Now); }, o);
    Now = at("2026-12-14 06:59");
    EXPECT_EQ(producer.ProduceUntilIdle(), 0u);
    Now = at("2026-12-14 07:00");
    EXPECT_EQ(producer.ProduceUntilIdle(), 1u);
    Now = at("2026-12-19 09:00");
    producer.ProduceUntilIdle();
    const auto runs = Store->Runs(request);
    std::string statuses;
    for (const RunRecord& r : runs) statuses += r.Status == "done" ? 'd' : r.Status == "missed" ? 'm' : '.';
    EXPECT_EQ(statuses, "dmmmmd.");
    ASSERT_EQ(runs.size(), 7u);
    EXPECT_DOUBLE_EQ(runs[1].DueAt, at("2026-12-15 07:00"));
    EXPECT_DOUBLE_EQ(runs[5].DueAt, at("2026-12-19 07:00"));
    EXPECT_DOUBLE_EQ(*Store->FindJob(request)->NextRun, at("2026-12-20 07:00"));
    // The produced runs name their reports in the report folder.
    for (size_t i : {size_t{0}, size_t{5}})
        EXPECT_EQ(runs[i].ReportFile.rfind(Reports + "/", 0), 0u) << i << ": " << runs[i].ReportFile;
}
