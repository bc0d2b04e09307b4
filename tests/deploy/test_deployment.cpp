// The three-tier deployment, set up by the deployment guide's own commands (docs/deploy-postgresql.md,
// its "step" blocks run as they stand): the store, application servers on 127.0.0.2 and 127.0.0.3, the
// web side on the same store, and a workstation installation that names the servers and holds the key.
// The registry of the workstation names no server module, so every call of the report form, the queue
// manager and the host goes over TCP. On PostgreSQL two servers share the store and the workstation
// passes to the second when the first stops; on SQLite one server.
#include "HostProcess.h"
#include "OpenStore.h"
#include "PgTestDatabase.h"
#include "common/HttpGet.h"
#include "common/PgCluster.h"
#include "common/TestEnv.h"
#include "kvx/Edition.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <regex>
#include <sstream>
#include <sys/socket.h>
#include <thread>

namespace {

using namespace kvx::host::test;
using Clock = std::chrono::steady_clock;

// The commands of one step of the guide: the shell block below its "<!-- step: NAME -->" line, without
// the indentation of its list item.
std::string GuideStep(const std::string& name) {
    const std::string doc = ReadFile(SourceRoot() / "docs/deploy-postgresql.md");
    const size_t marker = doc.find("<!-- step: " + name + " -->");
    const size_t fence = doc.find("```sh\n", marker);
    if (marker == std::string::npos || fence == std::string::npos) return {};
    const size_t lineStart = doc.rfind('\n', fence) + 1;
    const size_t indent = fence - lineStart;
    const size_t end = doc.find("```", fence + 6);
    std::istringstream block(doc.substr(fence + 6, end - fence - 6));
    std::string commands;
    for (std::string line; std::getline(block, line);)
        commands +=
            (line.compare(0, indent, std::string(indent, ' ')) == 0 ? line.substr(indent) : line) + "\n";
    return commands;
}

using kvxtest::HttpGet;

// A step that keeps running (a server): bash on the step's commands, its output into <tag>.out and
// <tag>.err of the folder; stopped with SIGTERM when the object goes.
class StepProcess {
public:
    StepProcess(const std::filesystem::path& dir, const std::string& tag, const std::string& commands)
        : FDir(dir), FTag(tag) {
        FPid = fork();
        if (FPid == 0) {
            // A group of its own, so that stopping it stops the shell and what it started.
            setpgid(0, 0);
            const int o = open((dir / (tag + ".out")).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = open((dir / (tag + ".err")).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(o, 1);
            dup2(e, 2);
            execl("/bin/bash", "bash", "-c", commands.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        setpgid(FPid, FPid);
        // The start-up line: "... serving ... on ADDRESS:PORT, ..." (the web side: "serving on
        // ADDRESS:PORT").
        const std::regex serving("serving [^\n]*?([0-9.]+):([0-9]+)");
        for (const auto until = Clock::now() + std::chrono::seconds(30); Clock::now() < until;) {
            std::smatch m;
            const std::string out = Out();
            if (std::regex_search(out, m, serving)) {
                FPort = std::stoi(m[2]);
                return;
            }
            if (waitpid(FPid, nullptr, WNOHANG) == FPid) {
                FPid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~StepProcess() { Stop(); }
    void Stop() {
        if (FPid <= 0) return;
        kill(-FPid, SIGTERM);
        waitpid(FPid, nullptr, 0);
        // The shell is gone; the server it started may still be closing its store.
        for (int i = 0; i < 200 && kill(-FPid, 0) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        FPid = -1;
    }
    int Port() const { return FPort; }
    std::string Out() const { return ReadFile(FDir / (FTag + ".out")); }
    std::string Err() const { return ReadFile(FDir / (FTag + ".err")); }

private:
    std::filesystem::path FDir;
    std::string FTag;
    pid_t FPid;
    int FPort = 0;
};

// The parameter: whether the store is PostgreSQL (two servers) or SQLite (one).
class Deployment : public ::testing::TestWithParam<bool> {
protected:
    Deployment()
        : Dir(MakeTempDir("deploy")), Db((Dir / "host.db").string()), Install(Dir / "client"),
          Path("PATH", BinDir() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")),
          Registry("KVX_REGISTRY", (Install / "registry.reg").string()),
          NoServerDb("KVX_APPSERVER_DB", std::nullopt), NoKey("KVX_APPSERVER_KEY", std::nullopt),
          Erp("KVX_ERP_DB", Db), Reports("KVX_REPORT_DIR", (Dir / "workstation-reports").string()) {}
    ~Deployment() override {
        Servers.clear();
        Web.reset();
        std::error_code ignored;
        std::filesystem::remove_all(Dir, ignored);
    }

    void SetUp() override {
        if (GetParam()) {
            std::string why;
            kvxtest::PgCluster* cluster = kvxtest::SharedPgCluster(&why);
            if (!cluster) GTEST_SKIP() << "PostgreSQL cannot run here: " << why;
            Store = cluster->Url(kvxtest::FreshPgDatabase(*cluster, "kvx_deploy"));
        } else {
            Store = (Dir / "server.db").string();
        }
        const SessionRun seeded =
            Finish(Dir, "seed",
                   Start(Dir, "seed", BinDir() + "/kvx-host",
                         {"--db", Db, "--seed", (SourceRoot() / "outside/host/sql/demo.sql").string()}));
        ASSERT_EQ(seeded.Status, 0) << seeded.Err;

        // The workstation's installation: the report library for direct query, the queue manager, the
        // configuration's code page; no server module.
        std::filesystem::create_directories(Install / "S_PKG");
        std::filesystem::create_symlink(BinDir() + "/KTVR08S.so", Install / "S_PKG/KTVR08S.so");
        std::ofstream(Install / "MarshalC.ini") << "[CodePage]\r\nUICodePage=936\r\n";
        std::ofstream(Install / "registry.reg")
            << "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\KVX\\Marshal]\r\n"
               "\"ClientPath\"=\""
            << Install.string() << "\"\r\n\"ServerPath\"=\"" << Install.string()
            << "\"\r\n\r\n[HKEY_CLASSES_ROOT\\QueueManagerC.Class1]\r\n@=\"" << BinDir()
            << "/QueueManagerC.so\"\r\n";

        // The site's settings, as the guide's table names them.
        Settings = {{"KVX_STORE", Store},
                    {"KVX_KEY_FILE", (Dir / "key").string()},
                    {"KVX_PORT", std::to_string(kvxtest::ClosedPort())},
                    {"KVX_LIBRARIES", BinDir()},
                    {"KVX_REPORTS", (Dir / "server-reports").string()},
                    {"KVX_WEB_PORT", "0"},
                    {"KVX_SERVERS", GetParam() ? "127.0.0.2;127.0.0.3" : "127.0.0.2"},
                    {"KVX_CLIENT", Install.string()}};
        ASSERT_EQ(RunStep("key").Status, 0);
        const SessionRun store = RunStep("store");
        ASSERT_EQ(store.Status, 0) << store.Out << store.Err;
        ASSERT_EQ(RunStep("workstation").Status, 0);
    }

    // Runs a step of the guide to its end with the site's settings and these.
    SessionRun RunStep(const std::string& step, const std::map<std::string, std::string>& more = {}) {
        return Finish(Dir, step, Start(Dir, step, "/bin/bash", {"-c", Exports(more) + GuideStep(step)}));
    }
    std::string Exports(const std::map<std::string, std::string>& more) const {
        std::map<std::string, std::string> all = Settings;
        for (const auto& [k, v] : more) all[k] = v;
        std::string text;
        for (const auto& [k, v] : all) text += "export " + k + "='" + v + "'\n";
        return text;
    }

    StepProcess& StartServer(const std::string& worker, const std::string& address) {
        Servers[worker] = std::make_unique<StepProcess>(
            Dir, worker, Exports({{"KVX_WORKER", worker}, {"KVX_ADDRESS", address}}) + GuideStep("serve"));
        EXPECT_GT(Servers[worker]->Port(), 0) << Servers[worker]->Err();
        return *Servers[worker];
    }

    // A session of the report form in kvx-host on the workstation: body inside the modal form, after
    // once it is gone.
    SessionRun Session(const std::string& body, const std::string& after = "expect code 1\n") {
        const auto script = Dir / "session.kvs";
        std::ofstream(script) << "load \"KTVR08C.so\"\nparams \"DS\" \"KVX001\" \"KVX001\" 0 \"\"\n"
                                 "call CreateForm\nexpect return 0\nmodal\n"
                              << body << "end\nprocess\n"
                              << after;
        return Finish(Dir, "host",
                      Start(Dir, "host", BinDir() + "/kvx-host", {"--db", Db, "--script", script.string()}));
    }
    // Submits a job from the system page with the generation mode chosen by choose; its request number.
    std::string Submit(const std::string& choose) {
        const SessionRun r =
            Session("  key frmKtvr08/pgOption Ctrl+Tab\n  type frmKtvr08/edPrintDate \"20261201\"\n" +
                    choose + "  click frmKtvr08/btnOk\n");
        EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
        std::smatch m;
        EXPECT_TRUE(std::regex_search(r.Out, m, std::regex("result code 1 data \"([0-9]{14})\""))) << r.Out;
        return m.empty() ? std::string() : m[1].str();
    }

    // The run of a request once a server has produced it (or failed it), waiting up to a minute.
    std::optional<appsrv::RunRecord> Produced(const std::string& request) {
        const auto store = appsrv::OpenStore(Store);
        for (const auto until = Clock::now() + std::chrono::seconds(60); Clock::now() < until;) {
            for (const appsrv::RunRecord& r : store->Runs(request))
                if (r.Status == "done" || r.Status == "failed") return r;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return std::nullopt;
    }
    void ExpectProducedBy(const std::string& request, const std::string& worker) {
        const auto run = Produced(request);
        ASSERT_TRUE(run) << request << " was not produced";
        EXPECT_EQ(run->Status, "done") << run->ErrorText;
        EXPECT_EQ(run->ClaimedBy.rfind(worker, 0), 0u) << run->ClaimedBy;
    }

    static std::vector<std::string> Opened(const std::string& out) {
        std::vector<std::string> files;
        const std::regex line("shell open \"([^\"]*)\"");
        for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
            files.push_back((*it)[1]);
        return files;
    }

    std::filesystem::path Dir;
    std::string Db;
    std::filesystem::path Install;
    kvxtest::ScopedEnv Path, Registry, NoServerDb, NoKey, Erp, Reports;
    std::string Store;
    std::map<std::string, std::string> Settings;
    std::map<std::string, std::unique_ptr<StepProcess>> Servers;
    std::unique_ptr<StepProcess> Web;
};

TEST_P(Deployment, EveryPathOfTheWorkstationWorksRemote) {
    StartServer("app1", "127.0.0.2");
    ASSERT_GT(Servers["app1"]->Port(), 0);

    // Jobs: queued with a system message to the user, at once, periodic.
    const std::string tell = kvx::edition::Notification ? "  check frmKtvr08/chkNotify true\n"
                                                        : "  check frmKtvr08/chkAlarm true\n";
    const std::string queued = Submit("  click frmKtvr08/rdoQueue\n" + tell);
    const std::string atOnce = Submit("  click frmKtvr08/rdoRealTime\n");
    ExpectProducedBy(queued, "app1");
    ExpectProducedBy(atOnce, "app1");
    if (GetParam()) StartServer("app2", "127.0.0.3");
    {
        const SessionRun r =
            Session("  key frmKtvr08/pgOption Ctrl+Tab\n  type frmKtvr08/edPrintDate \"20261201\"\n"
                    "  click frmKtvr08/btnPeriod\n  set frmKtvr08/meStartDate \"2026/12/09\"\n"
                    "  set frmKtvr08/sePeriodHour \"8\"\n  set frmKtvr08/sePeriodMin \"5\"\n"
                    "  click frmKtvr08/btnOk\n");
        ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.Out, m, std::regex("result code 1 data \"([0-9]{14})\""))) << r.Out;
        const auto job = appsrv::OpenStore(Store)->FindJob(m[1]);
        ASSERT_TRUE(job);
        EXPECT_TRUE(job->Summary.Periodic);
    }

    // The notification message of the queued job, read by the host through the server.
    {
        const SessionRun r =
            Finish(Dir, "messages",
                   Start(Dir, "messages", BinDir() + "/kvx-host", {"--db", Db, "--messages", "DS"}));
        EXPECT_EQ(r.Status, 0) << r.Err;
        EXPECT_NE(r.Out.find("messages \"DS\" -> 1"), std::string::npos) << r.Out << r.Err;
        EXPECT_NE(r.Out.find(queued), std::string::npos) << r.Out;
    }

    // Direct query: the report library on the workstation registers its request with the server.
    {
        const SessionRun r = Session("  type frmKtvr08/sp01/BeginEdit \"5801-20240105001\"\n"
                                     "  type frmKtvr08/sp01/FinalEdit \"5801-20240112001\"\n"
                                     "  click frmKtvr08/btnQuery\n  close frmKtvr08\n",
                                     "");
        ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
        const auto opened = Opened(r.Out);
        ASSERT_EQ(opened.size(), 1u) << r.Out;
        EXPECT_NE(ReadFile(opened[0]).find("20240105001"), std::string::npos);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(opened[0], m, std::regex("/KTVR08([0-9]{14})"))) << opened[0];
        EXPECT_EQ(appsrv::OpenStore(Store)->FindJob(m[1])->Origin, "Request1");
    }

    // Report design: the queue manager asks the server for the registered request.
    {
        const SessionRun r =
            Session("  key frmKtvr08/pgOption Ctrl+Tab\n  key frmKtvr08/pgOption Ctrl+Tab\n"
                    "  choose frmKtvr08/rdg06 1\n  click frmKtvr08/btnDesign\n  close frmKtvr08\n");
        ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.Out, m, std::regex("result code 1 data \"([0-9]{14})\""))) << r.Out;
        const auto opened = Opened(r.Out);
        ASSERT_EQ(opened.size(), 1u) << r.Out << r.Err;
        EXPECT_NE(opened[0].find("-design.html"), std::string::npos) << opened[0];
        EXPECT_NE(ReadFile(opened[0]).find(m[1].str()), std::string::npos);
    }

    // Web report: the web side renders the request from the same store.
    if constexpr (kvx::edition::WebReport) {
        Web = std::make_unique<StepProcess>(Dir, "web",
                                            Exports({{"KVX_ADDRESS", "127.0.0.1"}}) + GuideStep("web"));
        ASSERT_GT(Web->Port(), 0) << Web->Err();
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(Db.c_str(), &db), SQLITE_OK);
        const std::string site = "UPDATE CMSMA SET MA002 = 'http://127.0.0.1:" + std::to_string(Web->Port()) +
                                 "' WHERE MA001 = 'WebReportSite'";
        EXPECT_EQ(sqlite3_exec(db, site.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        const SessionRun r = Session("  click frmKtvr08/btnWebDesign\n  close frmKtvr08\n");
        ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.Out, m, std::regex("result code 1 data \"([0-9]{14})\""))) << r.Out;
        const auto opened = Opened(r.Out);
        ASSERT_EQ(opened.size(), 1u) << r.Out;
        const auto [status, page] = HttpGet(opened[0]);
        EXPECT_EQ(status, 200) << page;
        EXPECT_NE(page.find(m[1].str()), std::string::npos) << page;
    }

    if (GetParam()) {
        // The first server stops: the workstation passes to the second, which produces the job.
        Servers["app1"]->Stop();
        ExpectProducedBy(Submit("  click frmKtvr08/rdoRealTime\n"), "app2");
    }

    // A workstation with a wrong key is told so, and the server logs the refusal with its address.
    {
        std::string ini = ReadFile(Install / "MarshalC.ini");
        ini = std::regex_replace(ini, std::regex("ServerKey=[^\n]*"), "ServerKey=not-the-key");
        std::ofstream(Install / "MarshalC.ini", std::ios::trunc) << ini;
        const SessionRun r = Session("", "");
        EXPECT_NE(r.Out.find("应用服务器拒绝了本工作站的密钥"), std::string::npos) << r.Out << r.Err;
        StepProcess& serving = *Servers[GetParam() ? "app2" : "app1"];
        EXPECT_TRUE(std::regex_search(
            serving.Err(),
            std::regex("[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}[+-][0-9:]{5} WARN rpc: Wrong key from 127\\.")))
            << serving.Err();
    }
}

INSTANTIATE_TEST_SUITE_P(Store, Deployment, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "PostgreSQL" : "SQLite"; });

} // namespace
