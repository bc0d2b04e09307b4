// kvx-appserver producing jobs as an administrator runs it: killed with -9 in the middle of a
// production and started again, and its subcommands.
#include "MailText.h"
#include "Producer.h"
#include "ReportCounter.h"
#include "Scheduler.h"
#include "TestSupport.h"
#include "common/HttpGet.h"
#include "common/SmtpSink.h"

#include "data/SocketConnection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace appsrv;
using namespace appsrv_test;
using rt::Variant;

namespace {

// kvx-appserver with these arguments, its output into files; Wait gives its exit status.
class TServer {
public:
    // Forks at once. The child sends its standard output and error into the two files and drops
    // KVX_APPSERVER_KEY, so the server gets a key only from its arguments. It then replaces itself
    // with the kvx-appserver binary and these arguments. If execv fails, the child ends with
    // status 127, which Wait reports. The parent only keeps the pid.
    TServer(const std::vector<std::string>& args, const std::string& out, const std::string& err) {
        FPid = ::fork();
        if (FPid == 0) {
            // O_TRUNC empties a file left by an earlier server or command, so a later Slurp of it
            // reads only this process's output.
            const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(o, STDOUT_FILENO);
            ::dup2(e, STDERR_FILENO);
            ::unsetenv("KVX_APPSERVER_KEY");
            // execv does not search PATH, so the first argument is the binary's full path under
            // KVX_BIN_DIR; the caller's arguments follow it.
            std::vector<std::string> all{std::string(KVX_BIN_DIR) + "/kvx-appserver"};
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            // The char pointers point into the strings of all, which stay alive until execv
            // replaces the process image.
            for (auto& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    // A test that stops on a failed ASSERT still kills and reaps its server here. After a Wait,
    // FPid is -1, so a server already waited for is neither signalled nor waited for again.
    ~TServer() {
        if (FPid > 0) {
            ::kill(FPid, SIGKILL);
            Wait();
        }
    }
    // Sends the signal and returns at once; the tests call Wait afterwards to collect the outcome.
    void Signal(int sig) const { ::kill(FPid, sig); }
    // Blocks until the child ends, then returns its exit code, or 128 plus the signal number when
    // a signal ended it. For example, SIGKILL (9) gives 137. Once FPid is -1, no waitpid happens
    // and status stays 0, so the result is 0.
    int Wait() {
        int status = 0;
        if (FPid > 0) ::waitpid(FPid, &status, 0);
        FPid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    // -1 means there is no child to signal or wait for.
    pid_t FPid = -1;
};

// Each test gets its own temporary folder with a database file and a report folder. The test opens
// the store and the report module in its own process on the same database the spawned server uses.
// It submits jobs and reads run records directly while the child produces them.
class ProductionDaemon : public ::testing::Test {
protected:
    void SetUp() override {
        store = std::make_shared<TStore>(db);
        ModuleOptions mo;
        // The clock reads the fixture's now each time it is asked, so the module's time is
        // whatever now holds at the call.
        mo.Clock = [this] { return rt::TDateTime(now); };
        module = std::make_shared<TReportCounter>(store, mo);
    }
    // Calls the module's Request method with the job as its only argument. The result, as text, is
    // the request number that the other commands and store lookups take.
    std::string Submit(const Variant& job) {
        std::vector<Variant> args{job};
        return rt::VarToStr(module->Invoke("Request", rt::DispatchKind::Method, args));
    }
    // Appends the options every invocation shares after the subcommand's own arguments. For
    // example, Args({"runs"}) gives runs --db <db> --library-dir ... --report-dir <reports>
    // --worker-name testd --clock <fixture moment>. A --clock given by the caller is kept, and the
    // fixture's clock is then left out.
    std::vector<std::string> Args(std::vector<std::string> more) const {
        std::vector<std::string> args = std::move(more);
        for (const char* a : {"--db", db.c_str(), "--library-dir", KVX_TEST_LIB_DIR, "--report-dir",
                              reports.c_str(), "--worker-name", "testd"})
            args.push_back(a);
        if (std::find(args.begin(), args.end(), "--clock") == args.end()) {
            args.push_back("--clock");
            args.push_back("2026-12-11 10:30");
        }
        return args;
    }
    // Runs a subcommand to its end; its exit status and standard output.
    std::pair<int, std::string> Command(std::vector<std::string> args) {
        // The output files are truncated on each call, so out holds only this command's standard
        // output. The destructor does nothing more because Wait already reaped the child.
        TServer cmd(Args(std::move(args)), dir.File("cmd.out"), dir.File("cmd.err"));
        const int status = cmd.Wait();
        return {status, Slurp(dir.File("cmd.out"))};
    }
    // Returns the rest of every line of runs.log in the report folder that begins with what;
    // rfind(what, 0) == 0 is a starts-with test. For example, with "end " a line "end R" gives
    // "R".
    std::vector<std::string> Noted(const char* what) {
        std::vector<std::string> out;
        for (const std::string& l : Lines(Slurp(reports + "/runs.log")))
            if (l.rfind(what, 0) == 0) out.push_back(l.substr(std::string(what).size()));
        return out;
    }

    // dir is declared before db and reports, and members are initialized in declaration order, so
    // dir.File already has its folder when these are set.
    TempDir dir;
    std::string db = dir.File("server.db"), reports = dir.File("Report");
    double now = ParseMoment("2026-12-11 10:30")->Val;
    std::shared_ptr<TStore> store;
    std::shared_ptr<TReportCounter> module;
};

// Kills the daemon with SIGKILL while a run is being produced, starts it again, and checks that
// every job ended exactly once and that only the interrupted run was attempted twice.
TEST_F(ProductionDaemon, KilledInTheMiddleOfAProductionItResumesWithNothingLostOrDoubled) {
    constexpr int kJobs = 5;
    std::set<std::string> requests;
    for (int i = 0; i < kJobs; ++i) requests.insert(Submit(QueuedJob(u"sleep:300", now)));
    // A set of five confirms the module gave five distinct request numbers.
    ASSERT_EQ(requests.size(), static_cast<size_t>(kJobs));

    // One worker produces the runs one at a time, so a last log line beginning with "start " means
    // exactly one run is in progress. Port 0 lets the system choose a free port.
    const auto serve = Args({"serve", "--port", "0", "--workers", "1"});
    {
        TServer daemon(serve, dir.File("1.out"), dir.File("1.err"));
        // Kill it once two runs are recorded and the third is being produced.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        bool killed = false;
        // Polls runs.log every 5 ms for up to 30 seconds. The kill comes once two end lines exist
        // and the last line is a start, which means the third run has started and not ended.
        while (!killed && std::chrono::steady_clock::now() < deadline) {
            const auto lines = Lines(Slurp(reports + "/runs.log"));
            if (Noted("end ").size() >= 2 && !lines.empty() && lines.back().rfind("start ", 0) == 0) {
                daemon.Signal(SIGKILL);
                killed = true;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        ASSERT_TRUE(killed) << Slurp(dir.File("1.err"));
        // Reaps the killed daemon before the store is read, so nothing of it still runs during the
        // checks.
        daemon.Wait();
    }
    size_t running = 0;
    // The comparison adds 1 for each run whose status is running and 0 for each other run.
    for (const RunRecord& r : store->Runs()) running += r.Status == "running";
    ASSERT_EQ(running, 1u); // the interrupted run, still claimed by the dead daemon

    // A second daemon on the same database and arguments has to take back the run the dead daemon
    // left claimed.
    TServer daemon(serve, dir.File("2.out"), dir.File("2.err"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    size_t done = 0;
    // done is counted afresh on each pass every 20 ms. The loop stops when all five runs are done
    // or the 30 seconds are up.
    while (std::chrono::steady_clock::now() < deadline) {
        done = 0;
        for (const RunRecord& r : store->Runs()) done += r.Status == "done";
        if (done == static_cast<size_t>(kJobs)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // SIGTERM asks for an orderly stop, and exit status 0 confirms it. A daemon that died of the
    // signal would give 143.
    daemon.Signal(SIGTERM);
    EXPECT_EQ(daemon.Wait(), 0);
    // The count is checked only after the daemon has stopped, and a failure shows the second
    // daemon's standard error.
    ASSERT_EQ(done, static_cast<size_t>(kJobs)) << Slurp(dir.File("2.err"));

    // Every job produced to its end exactly once; only the interrupted run was started twice.
    const auto runs = store->Runs();
    // Exactly one run record per job means the restart added no duplicate run.
    ASSERT_EQ(runs.size(), static_cast<size_t>(kJobs));
    int attempts = 0;
    for (const RunRecord& r : runs) {
        attempts += r.Attempts;
        EXPECT_EQ(store->FindJob(r.RequestNo)->Status, "done");
    }
    // Four runs took one attempt each and the interrupted run took two, so 4 + 2 = 6 = kJobs + 1.
    EXPECT_EQ(attempts, kJobs + 1);
    const auto ended = Noted("end ");
    EXPECT_EQ(ended.size(), static_cast<size_t>(kJobs));
    // Five distinct end suffixes mean no run was logged as ended twice.
    EXPECT_EQ(std::set<std::string>(ended.begin(), ended.end()).size(), static_cast<size_t>(kJobs));
    // Six start lines: each run started once, plus the interrupted run's second start.
    EXPECT_EQ(Noted("start ").size(), static_cast<size_t>(kJobs + 1));
    EXPECT_NE(Slurp(dir.File("2.err")).find("took back 1 run"), std::string::npos);
}

// A client submits over TCP to a running daemon: the real-time job is produced while the daemon runs.
TEST_F(ProductionDaemon, AJobSubmittedToTheRunningDaemonIsProduced) {
    // A daemon with one worker on a port the system picks; its standard output is read below to
    // learn that port.
    TServer daemon(Args({"serve", "--port", "0", "--workers", "1"}), dir.File("d.out"), dir.File("d.err"));
    int port = 0;
    // Up to 400 tries 25 ms apart, about ten seconds. The port is the number after the last colon
    // before ", database". For example, "...host:40123, database ..." gives 40123, because stoi
    // stops at the comma.
    for (int i = 0; i < 400 && port == 0; ++i) {
        const std::string line = Slurp(dir.File("d.out"));
        const auto comma = line.find(", database");
        const auto colon = line.rfind(':', comma);
        if (comma != std::string::npos && colon != std::string::npos)
            port = std::stoi(line.substr(colon + 1));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // A zero port means the daemon never announced itself, and its standard error is shown.
    ASSERT_NE(port, 0) << Slurp(dir.File("d.err"));
    rt::TOwnedPtr<rt::TSocketConnection> connOwner{rt::New<rt::TSocketConnection>()};
    rt::TSocketConnection& conn = *connOwner;
    conn.SetAddress("127.0.0.1");
    conn.SetPort(port);
    conn.SetServerName(kProgId);
    conn.Open();
    const std::string request =
        rt::VarToStr(rt::OleCall(conn.AppServer(), "Request", {QueuedJob(u"over the wire", now, 1)}));
    // A request number is expected to be 14 characters long; a different answer is shown as it
    // came.
    ASSERT_EQ(request.size(), 14u) << request;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Waits up to 20 seconds for the first end line, which means the submitted job's run has been
    // produced.
    while (Noted("end ").empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    daemon.Signal(SIGTERM);
    EXPECT_EQ(daemon.Wait(), 0);
    const auto runs = store->Runs(request);
    ASSERT_EQ(runs.size(), 1u) << Slurp(dir.File("d.err"));
    EXPECT_EQ(runs[0].Status, "done");
    // The report file's name joins the report folder, "KTEST1", the request number and the run's
    // job key; its content is the job's text followed by a newline.
    EXPECT_EQ(Slurp(reports + "/KTEST1" + request + RunJobKey(request, 1) + ".csv"), "over the wire\n");
    EXPECT_NE(Slurp(dir.File("d.err")).find(request + " run 1 done in "), std::string::npos);
}

TEST_F(ProductionDaemon, AdministrationCommands) {
    // queued is due now; later is submitted with an extra moment that puts its first run after the
    // fixture's clock.
    const std::string queued = Submit(QueuedJob(u"x", now));
    const std::string later = Submit(QueuedJob(u"y", now, 2, ParseMoment("2026-12-11 12:00")->Val));

    // Only the run that is due at the clock is produced, so the output counts one.
    auto [status, out] = Command({"produce", "--until-idle"});
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("1 run(s) produced"), std::string::npos) << out;

    // The runs list has a head line, then the produced run, then later's run with its scheduled
    // moment and status due.
    std::tie(status, out) = Command({"runs"});
    EXPECT_EQ(status, 0);
    ASSERT_EQ(Lines(out).size(), 3u) << out; // the head and one line per run
    EXPECT_NE(Lines(out)[1].find(queued), std::string::npos);
    EXPECT_NE(Lines(out)[1].find("done"), std::string::npos);
    EXPECT_NE(Lines(out)[2].find("2026-12-11 12:00:00"), std::string::npos);
    EXPECT_NE(Lines(out)[2].find("due"), std::string::npos);
    // An unknown request number makes the command exit with 1.
    EXPECT_EQ(Command({"runs", "20261211999999"}).first, 1);

    // jobs without a user lists only jobs that have not ended, so the head line and later remain.
    std::tie(status, out) = Command({"jobs"});
    ASSERT_EQ(Lines(out).size(), 2u) << out;
    EXPECT_NE(Lines(out)[1].find(later), std::string::npos);

    EXPECT_NE(Lines(out)[1].find(" active "), std::string::npos) << out;

    // Pausing, resuming and a run at once, as the jobs' administrator; a refusal gives the reason.
    std::tie(status, out) = Command({"pause", later});
    // In order: pausing succeeds; run-now on a paused job is refused with 1; resume succeeds;
    // run-now then adds an on-demand run shown as *1; a second run-now is refused while that run
    // still waits.
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "kvx-appserver: " + later + " paused\n");
    EXPECT_NE(Lines(Command({"jobs"}).second).at(1).find(" paused "), std::string::npos);
    EXPECT_EQ(Command({"run-now", later}).first, 1);
    EXPECT_EQ(Command({"resume", later}).first, 0);
    std::tie(status, out) = Command({"run-now", later});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "kvx-appserver: " + later + " run *1 due now\n");
    EXPECT_EQ(Command({"run-now", later}).first, 1); // one waits already
    // Pausing an unknown request is refused with 1, like the other commands.
    EXPECT_EQ(Command({"pause", "20261211999999"}).first, 1);
    // With a user name, ended jobs are listed too, so queued appears as done after later.
    std::tie(status, out) = Command({"jobs", "DS"}); // the user's jobs, the ended one too
    ASSERT_EQ(Lines(out).size(), 3u) << out;
    EXPECT_NE(Lines(out)[2].find(queued), std::string::npos);
    EXPECT_NE(Lines(out)[2].find(" done 2026-"), std::string::npos) << out;
    // A user with no jobs gets only the head line.
    EXPECT_EQ(Lines(Command({"jobs", "ZHANG"}).second).size(), 1u);

    // The first cancel succeeds; the second finds the job already ended and exits 1.
    EXPECT_EQ(Command({"cancel", later}).first, 0);
    EXPECT_EQ(Command({"cancel", later}).first, 1);
    EXPECT_EQ(Lines(Command({"jobs"}).second).size(), 1u);
    // At the later clock nothing is produced, because the cancelled job's runs no longer count as
    // due.
    EXPECT_EQ(Command({"produce", "--until-idle", "--clock", "2026-12-11 12:00"}).second,
              "kvx-appserver: 0 run(s) produced\n");
    // A clock that cannot be parsed is a usage error with exit status 2, unlike the refusals above
    // that exit with 1.
    EXPECT_EQ(Command({"produce", "--until-idle", "--clock", "noon"}).first, 2);

    // Removing what is older than the age kept: the produced run with its file, the two cancelled runs
    // (the scheduled one and the one asked for at once), and both jobs, which ended as long ago.
    const std::string file = store->Runs(queued).at(0).ReportFile;
    ASSERT_TRUE(std::filesystem::exists(file));
    // Without --keep-days nothing is removed, even at a clock much later than every record.
    EXPECT_EQ(Command({"purge", "--clock", "2027-03-01 00:00"}).second,
              "kvx-appserver: removed 0 run(s), 0 report file(s) and 0 job(s); 0 file(s) left\n");
    // With 30 days kept, three runs, the produced run's report file and both jobs go.
    EXPECT_EQ(Command({"purge", "--keep-days", "30", "--clock", "2027-03-01 00:00"}).second,
              "kvx-appserver: removed 3 run(s), 1 report file(s) and 2 job(s); 0 file(s) left\n");
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(store->Runs().empty());
    EXPECT_FALSE(store->FindJob(queued));
}

// produce counts what it produced: a failed run, and a failed attempt that is tried again later, are told
// apart, each with its run and reason.
TEST_F(ProductionDaemon, ProduceCountsTheReportsProducedAndNamesWhatFailed) {
    // The text after "fail:" in a job becomes its run's failure reason, as the outputs below show.
    const std::string paper = Submit(QueuedJob(u"fail:no paper", now));
    const std::string ink = Submit(QueuedJob(u"fail:no ink", now));
    Submit(QueuedJob(u"fine", now));
    auto [status, out] = Command({"produce", "--until-idle"});
    EXPECT_EQ(status, 0);
    ASSERT_EQ(Lines(out).size(), 3u) << out;
    // The first line counts one produced run and two failures that will be tried again; each
    // failure follows on a line of its own, three lines in all.
    EXPECT_EQ(Lines(out)[0], "kvx-appserver: 1 run(s) produced, 2 failed to be tried again");
    // The next attempt is set five minutes after the clock, and this is attempt 1 of 3.
    EXPECT_NE(out.find("kvx-appserver: " + paper +
                       " run 1: attempt 1 of 3 failed; tried again at 2026-12-11 10:35:00: no paper\n"),
              std::string::npos)
        << out;
    // The runs list tells the waiting run's failed attempt and when the next one comes.
    std::tie(status, out) = Command({"runs", ink});
    // A run waiting for its retry still lists as due, with its last error and the time of its next
    // attempt.
    EXPECT_NE(out.find(" due "), std::string::npos) << out;
    EXPECT_NE(out.find("failed: no ink; next attempt 2026-12-11 10:35:00"), std::string::npos) << out;

    // With --attempts 1 and a clock past the retry time, both waiting runs fail for good: none are
    // produced and two failed.
    std::tie(status, out) =
        Command({"produce", "--until-idle", "--attempts", "1", "--clock", "2026-12-11 11:00"});
    EXPECT_EQ(status, 0);
    ASSERT_EQ(Lines(out).size(), 3u) << out;
    EXPECT_EQ(Lines(out)[0], "kvx-appserver: 0 run(s) produced, 2 failed");
    EXPECT_NE(out.find("kvx-appserver: " + ink + " run 1 failed: "), std::string::npos) << out;

    // A run recorded as missed tells why in the runs list.
    const std::string late = Submit(QueuedJob(u"late", now));
    // Plans runs for the newly submitted job, so that ClaimDueRuns below has one run to claim.
    TScheduler(store, [this] { return rt::TDateTime(now); }).PlanNewJobs();
    // Claims the single due run as worker w, so that FinishRun below is accepted for it.
    ASSERT_EQ(store->ClaimDueRuns(now, "w", 0.01, 1).size(), 1u);
    RunFinish missed;
    missed.RequestNo = late;
    missed.RunIndex = 1;
    missed.Worker = "w";
    missed.FinishedAt = now;
    missed.Missed = true;
    missed.ErrorText = "逾期未产生 (补产方式 skip)";
    ASSERT_TRUE(store->FinishRun(missed));
    std::tie(status, out) = Command({"runs", late});
    ASSERT_EQ(Lines(out).size(), 2u) << out;
    EXPECT_NE(Lines(out)[1].find(" missed "), std::string::npos) << out;
    // substr counts bytes. The error text is nine three-byte characters and eight single-byte
    // ones, 35 bytes in all, so the runs line ends with exactly that text.
    EXPECT_EQ(Lines(out)[1].substr(Lines(out)[1].size() - 35), "逾期未产生 (补产方式 skip)") << out;

    // A message about a run on demand names it as the lists do.
    const std::string asked = Submit(QueuedJob(u"asked", now));
    TScheduler(store, [this] { return rt::TDateTime(now); }).PlanNewJobs();
    int64_t onDemand = 0;
    // AddRunOnDemand fills onDemand with the new run's index, which the finish record and the
    // message below use.
    ASSERT_EQ(store->AddRunOnDemand(asked, now, onDemand), StoreResult::Ok);
    // Two runs are claimed: the job's scheduled run and the one asked for on demand.
    ASSERT_EQ(store->ClaimDueRuns(now, "w", 0.01, 2).size(), 2u);
    RunFinish told;
    told.RequestNo = asked;
    told.RunIndex = onDemand;
    told.Worker = "w";
    told.Ok = true;
    told.FinishedAt = now;
    told.Messages.push_back({"DS", "DS", "subject", "body", asked, onDemand, now, {}, 0});
    ASSERT_TRUE(store->FinishRun(told));
    std::tie(status, out) = Command({"messages", "DS"});
    // The message is labelled with the request number and the on-demand run shown as *1, the same
    // form the runs list and run-now use.
    EXPECT_NE(out.find("(" + asked + " run *1)"), std::string::npos) << out;
}

// An administrator keeps the daemon's settings in a file: the database (here the SQLite file; a
// PostgreSQL address the same way), the folders and the worker's name.
TEST_F(ProductionDaemon, TheSettingsMayComeFromAConfigurationFile) {
    const std::string request = Submit(QueuedJob(u"from the file", now));
    // The file mixes a comment line, quoted values and one unquoted value, worker-name.
    const std::string config = dir.Write("appserver.ini", "# the production server\n"
                                                          "db = \"" +
                                                              db +
                                                              "\"\n"
                                                              "library-dir = \"" KVX_TEST_LIB_DIR "\"\n"
                                                              "report-dir = \"" +
                                                              reports +
                                                              "\"\n"
                                                              "worker-name = fromfile\n"
                                                              "clock = \"2026-12-11 10:30\"\n");
    // Standard output and error are joined, because a success reports on one and a failure on the
    // other.
    const auto run = [&](const std::vector<std::string>& args) {
        TServer cmd(args, dir.File("cfg.out"), dir.File("cfg.err"));
        const int status = cmd.Wait();
        return std::make_pair(status, Slurp(dir.File("cfg.out")) + Slurp(dir.File("cfg.err")));
    };
    // Only --config is passed, so the database, folders, worker name and clock all come from the
    // file.
    auto [status, out] = run({"--config", config, "produce", "--until-idle"});
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("1 run(s) produced"), std::string::npos) << out;
    EXPECT_EQ(Slurp(reports + "/KTEST1" + request + RunJobKey(request, 1) + ".csv"), "from the file\n");
    ASSERT_EQ(store->Runs(request).size(), 1u);
    // ClaimedBy begins with the worker name from the file, which shows that the file's worker-name
    // was used.
    EXPECT_EQ(store->Runs(request)[0].ClaimedBy.rfind("fromfile", 0), 0u)
        << store->Runs(request)[0].ClaimedBy;

    // A file that cannot be read, or that names no option of the program, stops it with the reason.
    std::tie(status, out) = run({"--config", dir.File("missing.ini"), "jobs"});
    EXPECT_EQ(status, 2);
    EXPECT_NE(out.find("missing.ini"), std::string::npos) << out;
    // An unknown key ends the program the same way, and the unknown key's name appears in the
    // output.
    std::tie(status, out) = run({"--config", dir.Write("typo.ini", "databse = x.db\n"), "jobs"});
    EXPECT_EQ(status, 2);
    EXPECT_NE(out.find("databse"), std::string::npos) << out;
}

// What an administrator watches: the metrics after a few runs, the health page, the log lines of
// connections, refusals, sessions and runs (the file let go and opened again on SIGHUP), and a mail
// notice that goes out through the relay.
TEST_F(ProductionDaemon, TheServerIsWatchedThroughItsLogMetricsAndHealthPage) {
    // A local SMTP receiver; the daemon is pointed at it through --smtp-relay.
    kvxtest::SmtpSink relay;
    ASSERT_GT(relay.Port(), 0);
    const std::u16string list = uR"(<?xml version="1.0" encoding="UTF-8"?><Root><R1 ID="ZHANGW" Name="张伟" )"
                                uR"(Mail="zhangwei@example.com" Type="1" Msg="NNY"/></Root>)";
    // Of the four jobs, three are due now: one with a mail recipient list, a plain one and one
    // that fails. The fourth is scheduled later and stays pending.
    const std::string mailed = Submit(QueuedJob(u"有通知", now, 0, 0, list));
    const std::string plain = Submit(QueuedJob(u"x", now));
    const std::string failing = Submit(QueuedJob(u"fail:没有资料", now));
    Submit(QueuedJob(u"later", now, 2, ParseMoment("2026-12-11 12:00")->Val));
    std::ofstream(dir.File("key")) << "s3cret\n";

    const std::string log = dir.File("appserver.log");
    // The failing run is recorded at its first failure: its metrics are what is watched here.
    TServer daemon(
        Args({"serve", "--port", "0", "--workers", "1", "--key-file", dir.File("key"), "--metrics",
              "127.0.0.1:0", "--smtp-relay", relay.Url(), "--log-file", log, "--retry-delay", "0"}),
        dir.File("d.out"), dir.File("d.err"));
    int port = 0, pages = 0;
    // Both the RPC port and the metrics port are taken from the daemon's standard output.
    const std::regex serving("serving [^ ]+ on [^:]+:([0-9]+), database"),
        metrics("metrics on http://127.0.0.1:([0-9]+)/");
    // The loop ends once the metrics port is known, after at most about ten seconds.
    for (int i = 0; i < 400 && pages == 0; ++i) {
        const std::string out = Slurp(dir.File("d.out"));
        std::smatch m;
        if (std::regex_search(out, m, serving)) port = std::stoi(m[1]);
        if (std::regex_search(out, m, metrics)) pages = std::stoi(m[1]);
        if (pages == 0) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_NE(pages, 0) << Slurp(dir.File("d.out")) << Slurp(dir.File("d.err"));
    const std::string base = "http://127.0.0.1:" + std::to_string(pages);

    // A workstation with a wrong key, then one with the right key.
    const auto connect = [&](const char* key) {
        // Opens a new connection with the given key and makes one call. A refused key throws from
        // Open or from the call.
        rt::TOwnedPtr<rt::TSocketConnection> owner{rt::New<rt::TSocketConnection>()};
        owner->SetAddress("127.0.0.1");
        owner->SetPort(port);
        owner->SetServerName(kProgId);
        owner->SetKey(key);
        owner->Open();
        return rt::VarToStr(rt::OleCall(owner->AppServer(), "SQLType"));
    };
    EXPECT_ANY_THROW(connect("guess"));
    EXPECT_EQ(connect("s3cret"), "0");

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Counts runs that reached an outcome, done or failed. With --retry-delay 0 the failing run
    // counts as failed after its first attempt.
    const auto recorded = [&] {
        size_t n = 0;
        for (const RunRecord& r : store->Runs()) n += r.Status == "done" || r.Status == "failed";
        return n;
    };
    // Waits for the three runs due now; the later job has no run due.
    while (recorded() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(recorded(), 3u) << Slurp(dir.File("d.err"));

    const auto [status, text] = kvxtest::HttpGet(base + "/metrics");
    ASSERT_EQ(status, 200);
    // Escapes the regex characters in the sample name. For example, x{le="+Inf"} becomes
    // x\{le=\"\+Inf\"\}. It then looks for the name at the start of a line, followed by a space,
    // and returns the rest of that line, or "missing".
    const auto value = [&text = text](const std::string& sample) {
        std::smatch m;
        const std::string escaped = std::regex_replace(sample, std::regex(R"([{}\\"+.])"), "\\$&");
        if (!std::regex_search(text, m, std::regex("\n" + escaped + " ([^\n]+)\n")))
            return std::string("missing");
        return m[1].str();
    };
    // Two runs produced and one failed; all three appear in the duration count and in its +Inf
    // bucket.
    EXPECT_EQ(value("kvx_appserver_runs_total{outcome=\"produced\"}"), "2") << text;
    EXPECT_EQ(value("kvx_appserver_runs_total{outcome=\"failed\"}"), "1");
    EXPECT_EQ(value("kvx_appserver_run_duration_seconds_count"), "3");
    EXPECT_EQ(value("kvx_appserver_run_duration_seconds_bucket{le=\"+Inf\"}"), "3");
    EXPECT_EQ(value("kvx_appserver_jobs_due"), "0");
    EXPECT_EQ(value("kvx_appserver_jobs_scheduled"), "1"); // the job at 12:00
    EXPECT_EQ(value("kvx_appserver_store_up"), "1");
    // Two connections, the wrong key's and the right key's; only the right key opened a session.
    EXPECT_EQ(value("kvx_appserver_connections_total"), "2");
    EXPECT_EQ(value("kvx_appserver_sessions_opened_total"), "1");
    EXPECT_EQ(value("kvx_appserver_refusals_total{reason=\"wrong_key\"}"), "1");
    EXPECT_EQ(value("kvx_appserver_refusals_total{reason=\"busy\"}"), "0");
    EXPECT_GE(std::stoi(value("kvx_appserver_requests_total")), 3); // two opens and a call at least
    EXPECT_EQ(kvxtest::HttpGet(base + "/health"), std::make_pair(200, std::string("ok\n")));

    // The mail notice went out through the relay, whole.
    const auto mails = relay.Messages(1);
    // Only the job with the recipient list sends mail, so exactly one message reaches the relay.
    ASSERT_EQ(mails.size(), 1u) << Slurp(dir.File("d.err"));
    EXPECT_EQ(mails[0].Recipients, std::vector<std::string>{"zhangwei@example.com"});
    const appsrv_test::TMail mail = appsrv_test::ParseMail(mails[0].Data);
    EXPECT_EQ(appsrv_test::DecodeHeader(mail.Header("To")), "张伟 <zhangwei@example.com>");
    EXPECT_NE(appsrv_test::DecodeHeader(mail.Header("Subject")).find(mailed), std::string::npos);
    EXPECT_NE(mail.Body.find("请求编号: " + mailed), std::string::npos) << mail.Body;
    // No Maildir/new folder means the mail was not kept back.
    EXPECT_FALSE(std::filesystem::exists(dir.File("Maildir/new"))); // nothing kept back

    // Every line of the log: the moment with its zone, the level, the component.
    const std::regex line(
        "^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}[+-][0-9]{2}:[0-9]{2} "
        "(DEBUG|INFO|WARN|ERROR) [a-z]+: .");
    const std::string before = Slurp(log);
    // Every log line starts with a millisecond timestamp and its zone offset, then the level, then
    // a lowercase component name and a colon.
    for (const std::string& l : Lines(before)) EXPECT_TRUE(std::regex_search(l, line)) << l;
    // Standard error starts with the log file's exact contents, so the same lines go to both.
    EXPECT_EQ(Slurp(dir.File("d.err")).rfind(before, 0), 0u); // the same lines on standard error
    for (const std::string& event :
         {std::string(" INFO rpc: Connection from 127.0.0.1"),
          std::string(" WARN rpc: Wrong key from 127.0.0.1"),
          std::string(" INFO rpc: Session of 127.0.0.1 opened on ") + kProgId,
          " INFO producer: " + plain + " run 1 started", " INFO producer: " + plain + " run 1 done in ",
          " WARN producer: " + failing + " run 1 failed after ",
          " INFO producer: " + mailed + " run 1 done in "})
        EXPECT_NE(before.find(event), std::string::npos) << event << "\n" << before;

    // Rotation: the file is renamed, SIGHUP, and the next lines go to a new file of the old name.
    std::filesystem::rename(log, log + ".1");
    // After the rename, the daemon is still writing to the renamed file; SIGHUP makes it open a
    // new file under the old name.
    daemon.Signal(SIGHUP);
    // Waits up to about ten seconds for the reopen notice to appear in the new file.
    for (int i = 0; i < 400 && Slurp(log).find("log file reopened") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    // A new connection logs a connection line, which has to land in the new file.
    EXPECT_EQ(connect("s3cret"), "0");
    daemon.Signal(SIGTERM);
    EXPECT_EQ(daemon.Wait(), 0);
    const std::string after = Slurp(log);
    EXPECT_NE(after.find(" INFO log: log file reopened"), std::string::npos) << after;
    EXPECT_NE(after.find(" INFO rpc: Connection from 127.0.0.1"), std::string::npos) << after;
    EXPECT_NE(after.find(" INFO main: SIGTERM received, stopping"), std::string::npos) << after;
    // The renamed file still begins with everything logged before the rotation.
    EXPECT_EQ(Slurp(log + ".1").rfind(before, 0), 0u);
    // The new file has no producer lines, because all the runs ended before the rotation.
    EXPECT_EQ(after.find(" INFO producer: "), std::string::npos); // nothing of before in the new file
}

} // namespace
