// kvx-appserver: serves the remote module "ReportCounterS.dmReportCounter" to clients over TCP and
// produces the jobs they submit, until SIGINT or SIGTERM; its subcommands show and manage the jobs.
// Usage: docs/appserver.md.
#include "CommandLine.h"
#include "ConfigFile.h"
#include "HttpDaemon.h"
#include "JobControl.h"
#include "LogOptions.h"
#include "MailRelay.h"
#include "OpenStore.h"
#include "Printer.h"
#include "Producer.h"
#include "ReportCounter.h"
#include "Retention.h"
#include "RpcServer.h"
#include "Scheduler.h"
#include "ServerMetrics.h"
#include "ServiceLog.h"
#include "ServiceNotify.h"

#include "core/DateTime.h"
#include "data/WireSocket.h"

#include <CLI/CLI.hpp>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace {

// A moment of 0 is printed as "-", so runs that have not started or finished show a dash in the
// listings instead of formatting the zero value as a date.
std::string MomentText(double at) {
    if (at == 0) return "-";
    return rt::FormatDateTime("yyyy-mm-dd hh:nn:ss", rt::TDateTime(at));
}

// Periodic is tested first, so a periodic job shows its cycle whatever GenMode holds; a CycleKind
// that is missing or outside 0..3 prints "periodic ?". Otherwise GenMode 0 is "queue", 1 is "real
// time", and any other value is "at a moment".
std::string ModeText(const appsrv::JobSummary& m) {
    static const char* const kinds[] = {"daily", "weekly", "monthly", "hourly"};
    if (m.Periodic)
        return std::string("periodic ") +
               (m.CycleKind && *m.CycleKind >= 0 && *m.CycleKind <= 3 ? kinds[*m.CycleKind] : "?");
    return m.GenMode == 0 ? "queue" : m.GenMode == 1 ? "real time" : "at a moment";
}

// The folder of this program, for the report libraries beside it.
std::string ProgramDir() {
    // Reads the /proc/self/exe link. When it cannot be read, "." is returned and the current
    // folder stands in for the program's folder.
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}

// The latest ended run of a job: "done 2026-12-14 08:05:00", "failed ...", or "-".
std::string LastText(const std::optional<appsrv::RunRecord>& last) {
    // A missing run prints "-"; otherwise the run's status and its finishing moment, joined by a
    // space.
    if (!last) return "-";
    return last->Status + " " + MomentText(last->FinishedAt);
}

// Prints one row under the header of ListJobs; the widths of the two format strings must stay in
// step.
void PrintJob(const appsrv::JobRecord& j, const std::optional<appsrv::RunRecord>& last) {
    // The run column shows NextIndex only for a planned job that has a next run. A planned job
    // without one shows "none" as its next run. An unplanned job shows the due moment that
    // TScheduler::FirstRun computes for it, marked " (to plan)". The temporary strings whose
    // c_str() is passed live until printf returns.
    const bool pending = j.Planned && j.NextRun;
    std::printf("%-16s %-8s %-10s %-18s %-10s %-9s %-6s %-28s %s\n", j.RequestNo.c_str(),
                j.Summary.ProgramId.c_str(), j.Summary.UserId.c_str(), ModeText(j.Summary).c_str(),
                j.Status.c_str(), j.State.c_str(), pending ? std::to_string(j.NextIndex).c_str() : "-",
                j.Planned ? (j.NextRun ? MomentText(*j.NextRun).c_str() : "none")
                          : (MomentText(appsrv::TScheduler::FirstRun(j).DueAt) + " (to plan)").c_str(),
                LastText(last).c_str());
}

// The jobs that are not over; with a user, that user's jobs, ended ones included (the latest first).
int ListJobs(appsrv::IStore& store, const std::string& user) {
    std::printf("%-16s %-8s %-10s %-18s %-10s %-9s %-6s %-28s %s\n", "request", "program", "user", "mode",
                "status", "state", "run", "next run", "last run");
    // With a user, the store's own listing is used, capped at kMaxListedJobs. Each listing already
    // carries its last run.
    if (!user.empty()) {
        for (const appsrv::JobListing& l : store.ListJobs(user, "", appsrv::kMaxListedJobs))
            PrintJob(l.Job, l.LastRun);
        return 0;
    }
    // Without a user, only ActiveJobs are listed and the last run is worked out here.
    for (const appsrv::JobRecord& j : store.ActiveJobs()) {
        std::optional<appsrv::RunRecord> last;
        // A run counts as the last one only if it has finished (FinishedAt not 0) and was not
        // cancelled; the latest FinishedAt wins. Because the test is >=, a tie goes to the run
        // that comes later in Runs. Example: runs finished at 10, 0 and 12, the third of them
        // cancelled: the run finished at 10 is shown.
        for (const appsrv::RunRecord& r : store.Runs(j.RequestNo))
            if (r.FinishedAt != 0 && r.Status != "cancelled" && (!last || r.FinishedAt >= last->FinishedAt))
                last = r;
        PrintJob(j, last);
    }
    return 0;
}

// pause, resume, cancel and run-now as the server's administrator: on any job.
int ChangeJob(appsrv::IStore& store, const std::string& command, const std::string& request, double now) {
    // The Administrator actor lets these commands act on any user's job, unlike a client's own
    // requests.
    appsrv::TJobControl jobs(store, appsrv::TJobActor::Administrator());
    try {
        // run-now returns here with its own message. Otherwise the closing message below would
        // report it as "cancelled".
        if (command == "run-now") {
            const int64_t run = jobs.RunNow(request, now);
            std::printf("kvx-appserver: %s run %s due now\n", request.c_str(),
                        appsrv::RunNumberText(run).c_str());
            return 0;
        }
        // Exactly one of these three matches for the commands main passes in. The final message
        // maps pause and resume to their own words and anything else to "cancelled".
        if (command == "pause") jobs.Pause(request, now);
        if (command == "resume") jobs.Resume(request, now);
        if (command == "cancel") jobs.Cancel(request, now);
    } catch (const appsrv::EJobRejected& e) {
        std::fprintf(stderr, "kvx-appserver: %s\n", e.Message().c_str());
        return 1;
    }
    std::printf("kvx-appserver: %s %s\n", request.c_str(),
                command == "pause"    ? "paused"
                : command == "resume" ? "resumed"
                                      : "cancelled");
    return 0;
}

// What a run printed where, or why it did not; empty for a run that was not to be printed.
std::string PrintText(const appsrv::RunPrint& p) {
    // An error wins over a queue. An empty queue without an error means the run was not to be
    // printed, which yields an empty string.
    if (!p.Error.empty()) return " (not printed: " + p.Error + ")";
    if (p.Queue.empty()) return {};
    return " (printed on " + p.Queue + ", job " + std::to_string(p.JobId) + ")";
}

// The last column of a run: its reports; why it failed or was missed; for a failed attempt waiting to be
// tried again, "failed: <error>; next attempt <moment>".
std::string RunResultText(const appsrv::RunRecord& r) {
    // The order matters. A failed or missed run shows only its error. A run with RetryAt set is a
    // failed attempt waiting to be tried again. Only otherwise are the report file and its print
    // outcome shown.
    if (r.Status == "failed" || r.Status == "missed") return r.ErrorText;
    if (r.RetryAt) return "failed: " + r.ErrorText + "; next attempt " + MomentText(*r.RetryAt);
    return r.ReportFile + PrintText(r.Print);
}

int ListRuns(appsrv::IStore& store, const std::string& request) {
    // An empty request lists the runs of every request. A request number the store does not know
    // is an error, with exit code 1, so a mistyped number is not mistaken for a request with no
    // runs.
    if (!request.empty() && !store.FindJob(request)) {
        std::fprintf(stderr, "kvx-appserver: no request %s\n", request.c_str());
        return 1;
    }
    std::printf("%-16s %5s %-19s %-9s %3s %-19s %-19s %s\n", "request", "run", "due", "status", "try",
                "started", "finished", "report / error");
    for (const appsrv::RunRecord& r : store.Runs(request))
        std::printf("%-16s %5s %-19s %-9s %3d %-19s %-19s %s\n", r.RequestNo.c_str(),
                    appsrv::RunNumberText(r.RunIndex).c_str(), MomentText(r.DueAt).c_str(), r.Status.c_str(),
                    r.Attempts, MomentText(r.StartedAt).c_str(), MomentText(r.FinishedAt).c_str(),
                    RunResultText(r).c_str());
    return 0;
}

// What produce did: the reports produced, then what failed or was missed, one line each.
std::string ProduceSummary(const appsrv::TProduceTally& t) {
    // Counts of zero are left out. Example: 3 produced, 1 failed, 0 retried and 2 missed gives
    // "kvx-appserver: 3 run(s) produced, 1 failed, 2 missed", followed by one line per entry of
    // Lines.
    std::string out = "kvx-appserver: " + std::to_string(t.Produced) + " run(s) produced";
    const auto part = [&](size_t n, const char* what) {
        if (n) out += ", " + std::to_string(n) + " " + what;
    };
    part(t.Failed, "failed");
    part(t.Retried, "failed to be tried again");
    part(t.Missed, "missed");
    out += "\n";
    for (const std::string& line : t.Lines) out += "kvx-appserver: " + line + "\n";
    return out;
}

int ListMessages(appsrv::IStore& store, const std::string& user) {
    // An empty user lists every user's messages. A message with DoneAt set is marked " read" after
    // its request and run.
    for (const appsrv::StoredNotice& n : store.Messages(user))
        std::printf("%s  to %s  (%s run %s)%s\n  %s\n  %s\n", MomentText(n.CreatedAt).c_str(),
                    n.Recipient.c_str(), n.RequestNo.c_str(), appsrv::RunNumberText(n.RunIndex).c_str(),
                    n.DoneAt ? " read" : "", n.Subject.c_str(), n.Body.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
#if defined(__GLIBC__)
    // Large buffers (request frames, decoded messages, answers) are mapped on their own and unmapped when
    // freed, and the session threads' heaps are trimmed as they shrink: by default the allocator raises
    // both thresholds after the first large buffer and keeps the memory of a peak for good.
    ::mallopt(M_MMAP_THRESHOLD, 256 << 10);
    ::mallopt(M_TRIM_THRESHOLD, 1 << 20);
#endif
    // fallthrough lets options of the main app be given after the subcommand.
    // require_subcommand(0, 1) allows at most one subcommand; with none, the command is taken as
    // serve.
    CLI::App app{"Application server: serves ReportCounterS.dmReportCounter over TCP and produces its jobs"};
    app.fallthrough();
    app.require_subcommand(0, 1);
    // Every option may be kept in a file instead: "db = postgresql://kvx@dbhost/kvx", "workers = 4", ...
    // (the option's long name as the key); the command line wins over the file.
    kvx::cli::AddConfigFile(app, "Configuration file: one \"key = value\" line per option, the key the "
                                 "option's long name (db, port, workers, library-dir, ...)");
    // The server options are parsed straight into this struct, so its initial values are the
    // defaults shown by --help.
    appsrv::RpcServerOptions options;
    std::string database = appsrv::DefaultDatabasePath();
    int sqlType = 0;
    app.add_option("-a,--address", options.Address, "Address to listen on")->capture_default_str();
    app.add_option("-p,--port", options.Port, "TCP port (0 picks a free one)")
        ->capture_default_str()
        ->check(CLI::Range(0, 65535));
    app.add_option("-d,--db", database,
                   "The store: a SQLite database file or a PostgreSQL address (postgresql://user@host/db) "
                   "shared by several servers (default: KVX_APPSERVER_DB or the user's data folder). It "
                   "must exist: see init and --create")
        ->capture_default_str();
    bool create = false;
    app.add_flag("--create", create, "Create the store when there is none at --db, then serve");
    app.add_option("--max-clients", options.MaxClients, "Most clients served at once")
        ->capture_default_str()
        ->check(CLI::Range(1, 4096));
    app.add_option("--max-clients-per-peer", options.MaxClientsPerPeer,
                   "Most clients served at once from one address")
        ->capture_default_str()
        ->check(CLI::Range(1, 4096));
    // The default is divided by 1000 to give seconds for the option. After parsing it is put back
    // through std::chrono::seconds.
    int idleSeconds = static_cast<int>(options.IdleTimeout.count() / 1000);
    app.add_option("--idle-timeout", idleSeconds, "Seconds an open session may stay silent between calls")
        ->capture_default_str()
        ->check(CLI::Range(1, 7 * 24 * 3600));
    // Bytes are shown as KiB by shifting right 10 bits and restored by shifting left 10 after
    // parsing. Example: a limit of 1048576 bytes appears as 1024.
    size_t maxRequestKiB = options.MaxFrameSize >> 10;
    app.add_option("--max-request", maxRequestKiB, "Largest request frame in KiB")
        ->capture_default_str()
        ->check(CLI::Range(1, 64 * 1024));
    size_t budgetKiB = options.RequestBudget >> 10;
    app.add_option("--request-budget", budgetKiB,
                   "KiB of request memory held at once by all sessions (requests, what decoding them "
                   "builds, answers not yet sent); more is answered busy")
        ->capture_default_str()
        ->check(CLI::Range(1, 16 * 1024 * 1024));
    std::string keyFile;
    app.add_option("--key-file", keyFile,
                   "File holding the key clients must give at rpc.open (default: KVX_APPSERVER_KEY)");
    std::string rightsMode = "grant";
    app.add_option("--rights", rightsMode,
                   "Rights of a user without a rights row: grant (every right) or deny (none)")
        ->capture_default_str()
        ->check(CLI::IsMember({"grant", "deny"}));
    // SQLType is answered with this value through ModuleOptions.
    app.add_option("--sql-type", sqlType, "Value answered by SQLType")->capture_default_str();

    // Production.
    int workers = 2;
    // With 0 workers, serve still builds a producer but never starts it.
    app.add_option("--workers", workers, "Workers producing reports at once (0: the daemon produces nothing)")
        ->capture_default_str()
        ->check(CLI::Range(0, 64));
    std::vector<std::string> libraryDirs;
    app.add_option("--library-dir", libraryDirs,
                   "Folder of the report libraries <program id>S.so (default: this program's folder, then "
                   "../lib beside it)");
    std::string reportDir;
    app.add_option("--report-dir", reportDir,
                   "Folder the reports are written into (default: KVX_REPORT_DIR, else Report beside the "
                   "database)");
    std::string maildir;
    app.add_option("--maildir", maildir,
                   "Maildir the mail notices go to (default: Maildir beside the database)");
    std::string noticeLanguage = "chs";
    app.add_option(
           "--notice-language", noticeLanguage,
           "Language of the notices' texts: chs (simplified Chinese), cht (traditional Chinese) or eng")
        ->capture_default_str()
        ->check(CLI::IsMember({"chs", "cht", "eng"}, CLI::ignore_case));
    appsrv::MailRelaySettings relay;
    app.add_option(
        "--smtp-relay", relay.Url,
        "SMTP relay the mail notices are sent through: smtp://host[:port] (STARTTLS when the relay "
        "offers it) or smtps://host[:port]; without one they go to --maildir");
    app.add_option("--smtp-user", relay.User, "Login name at the relay, when it asks for one");
    std::string relayPasswordFile;
    app.add_option("--smtp-password-file", relayPasswordFile,
                   "File holding the relay password on its first line (default: KVX_SMTP_PASSWORD)");
    appsrv::PrinterSettings printer;
    app.add_option("--printer", printer.Name,
                   "CUPS queue the reports of jobs asking for direct printing go to (default: the system's "
                   "default destination); naming one also enables the report form's direct-printing box");
    std::string metricsAddress;
    app.add_option("--metrics", metricsAddress,
                   "ADDRESS:PORT of the health (/health) and metrics (/metrics) pages of serve (port 0 picks "
                   "a free one, printed on start); none when not given");
    kvx::log::LogOptions logOptions;
    logOptions.AddOptions(app);
    std::string workerName;
    app.add_option("--worker-name", workerName,
                   "Name the claims are made under (default: the host name); daemons sharing a database "
                   "need different names");
    double leaseSeconds = 300;
    app.add_option("--lease", leaseSeconds, "Seconds a claim on a run lasts without being renewed")
        ->capture_default_str()
        ->check(CLI::Range(1.0, 86400.0));
    int attempts = 3;
    app.add_option("--attempts", attempts,
                   "Attempts of one run at most, failed or ended by a crash, before it is recorded as failed")
        ->capture_default_str()
        ->check(CLI::Range(1, 20));
    double retryDelay = 300;
    app.add_option("--retry-delay", retryDelay,
                   "Seconds before a failed attempt is tried again, doubled for each attempt after the first "
                   "(0: a failed attempt fails its run)")
        ->capture_default_str()
        ->check(CLI::Range(0.0, 86400.0));
    int suspendAfter = 3;
    app.add_option("--suspend-after", suspendAfter,
                   "Failed runs in a row after which a job is suspended until it is resumed (0: never)")
        ->capture_default_str()
        ->check(CLI::Range(0, 1000));
    double keepDays = 90;
    app.add_option("--keep-days", keepDays,
                   "Days finished runs, their report files and ended jobs are kept; serve removes older ones "
                   "every hour (0: kept for ever)")
        ->capture_default_str()
        ->check(CLI::Range(0.0, 36500.0));
    double registeredDays = 1;
    app.add_option("--registered-days", registeredDays,
                   "Days after which a request a client registered and never completed is ended as failed, "
                   "by the same sweep (0: never)")
        ->capture_default_str()
        ->check(CLI::Range(0.0, 36500.0));
    std::string missedRuns = "catch-up";
    app.add_option("--missed-runs", missedRuns,
                   "What is done with the runs of a periodic job missed while the server was down or the job "
                   "paused, for jobs that do not choose: every (each one produced, up to --missed-cap), "
                   "catch-up (one run for the latest) or skip; every run not produced is recorded as missed")
        ->capture_default_str()
        ->check(CLI::IsMember({"every", "catch-up", "skip"}));
    double missedGrace = 30;
    app.add_option("--missed-grace", missedGrace,
                   "Minutes a run may be late and still be produced as usual, not as a missed run")
        ->capture_default_str()
        ->check(CLI::Range(0.0, 7.0 * 24 * 60));
    int64_t missedCap = 24;
    // The upper bound is kMissedPerRecord, so the cap can never exceed what the producer options
    // accept.
    app.add_option("--missed-cap", missedCap,
                   "Missed runs of one job produced at most under the policy every (the latest ones)")
        ->capture_default_str()
        ->check(CLI::Range(int64_t{1}, static_cast<int64_t>(appsrv::kMissedPerRecord)));
    std::string clockText;
    app.add_option("--clock", clockText,
                   "Fix the server's moment (YYYY-MM-DD HH:MM[:SS]; default: KVX_APPSERVER_CLOCK, else the "
                   "system clock)");

    app.add_subcommand("serve", "Serve clients and produce the jobs (the default)");
    app.add_subcommand("init", "Create the store at --db (an empty one of this version; an existing store "
                               "is migrated and kept), then exit");
    std::string jobsUser;
    app.add_subcommand("jobs",
                       "List the jobs that are not over (or one user's jobs), with their next and last runs")
        ->add_option("user", jobsUser, "User id: that user's jobs, ended ones included");
    std::string runsRequest;
    app.add_subcommand("runs", "List the runs of one request, or of all")
        ->add_option("request", runsRequest, "Request number");
    std::string jobRequest;
    // All four job commands write into the one jobRequest. That is enough because only one
    // subcommand is allowed per call.
    for (const auto& [name, what] :
         {std::pair{"cancel", "Cancel a job: no further run is produced"},
          std::pair{"pause", "Pause a job: its runs wait until it is resumed"},
          std::pair{"resume", "Resume a paused or suspended job"},
          std::pair{"run-now", "Produce one run of a job at once, beside its schedule"}})
        app.add_subcommand(name, what)->add_option("request", jobRequest, "Request number")->required();
    app.add_subcommand("purge",
                       "Remove the runs, report files and jobs older than --keep-days now, then exit");
    std::string messagesUser;
    app.add_subcommand("messages", "List the system messages of one user, or of all")
        ->add_option("user", messagesUser, "User id");
    auto* produce = app.add_subcommand("produce", "Produce every run that is due now, then exit");
    bool untilIdle = false;
    // Because the flag is required, a bare "produce" is refused by the parser.
    produce->add_flag("--until-idle", untilIdle, "Produce until no run is due (required)")->required();
    kvx::cli::AddVersion(app, "kvx-appserver");
    // A code of 0 or more means parsing has already finished the program (help, version or an
    // error); that code becomes the exit status.
    if (const int code = kvx::cli::Parse(app, argc, argv); code >= 0) return code;

    // The environment variable is consulted only when --clock was not given, so the command line
    // wins.
    if (clockText.empty())
        if (const char* c = std::getenv("KVX_APPSERVER_CLOCK"); c && *c) clockText = c;
    // The clock stays empty unless a moment is fixed. Every later "clock ? clock() : rt::Now()"
    // choice treats an empty clock as the system clock. A fixed clock returns the same moment on
    // every call.
    appsrv::TClock clock;
    if (!clockText.empty()) {
        const auto fixed = appsrv::ParseMoment(clockText);
        if (!fixed) {
            std::fprintf(stderr, "kvx-appserver: the clock \"%s\" is no moment (YYYY-MM-DD HH:MM[:SS])\n",
                         clockText.c_str());
            // Bad option values end with exit code 2; failures while running end with 1.
            return 2;
        }
        const rt::TDateTime at = *fixed;
        clock = [at] { return at; };
    }
    // Example: --db data/ReportCounterS.db makes the absolute form of "data" the data folder,
    // where Report and Maildir go by default. For a shared database, the default database path
    // stands in for it.
    const bool shared = appsrv::IsSharedDatabase(database);
    // Files of a server on a shared database live in the user's data folder, as the default database's.
    const std::filesystem::path dataDir =
        std::filesystem::absolute(shared ? appsrv::DefaultDatabasePath() : database).parent_path();
    if (reportDir.empty())
        if (const char* r = std::getenv("KVX_REPORT_DIR"); r && *r) reportDir = r;
    if (reportDir.empty()) reportDir = (dataDir / "Report").string();
    if (maildir.empty()) maildir = (dataDir / "Maildir").string();
    // The program's folder is searched first, then ../lib beside it.
    if (libraryDirs.empty()) {
        libraryDirs.push_back(ProgramDir());
        libraryDirs.push_back((std::filesystem::path(ProgramDir()).parent_path() / "lib").string());
    }
    if (workerName.empty()) {
        // The buffer is zeroed and gethostname is given one byte less than its size, so the name
        // is always terminated. A failure or an empty name falls back to "kvx-appserver".
        char host[256] = {};
        workerName = gethostname(host, sizeof host - 1) == 0 && host[0] ? host : "kvx-appserver";
        // A produce run beside a daemon on this host must not take back the daemon's claims.
        if (!app.get_subcommands().empty() && app.get_subcommands()[0]->get_name() == "produce")
            workerName += "-produce";
    }
    appsrv::ProducerOptions producerOptions;
    producerOptions.LibraryDirs = libraryDirs;
    producerOptions.ReportDir = reportDir;
    producerOptions.Maildir = maildir;
    // The parser has already checked the language, so the fallback to simplified Chinese is
    // reached only if NoticeLanguageOf rejects a value the parser let through.
    producerOptions.Language = appsrv::NoticeLanguageOf(noticeLanguage).value_or(appsrv::NoticeLanguage::Chs);
    producerOptions.WorkerName = workerName;
    producerOptions.LeaseSeconds = leaseSeconds;
    producerOptions.MaxAttempts = attempts;
    producerOptions.RetryDelaySeconds = retryDelay;
    producerOptions.SuspendAfterFailedRuns = suspendAfter;
    producerOptions.KeepDays = keepDays;
    producerOptions.RegisteredDays = registeredDays;
    producerOptions.Missed.Policy = kvx::MissedRunsOf(missedRuns).value_or(kvx::MissedRuns::CatchUp);
    producerOptions.Missed.GraceMinutes = missedGrace;
    producerOptions.Missed.Cap = missedCap;
    // A call without a subcommand is treated as serve.
    const auto command =
        app.get_subcommands().empty() ? std::string("serve") : app.get_subcommands()[0]->get_name();
    // Logging is configured before anything is logged. An option it rejects ends the program with
    // 2.
    if (!logOptions.Apply("kvx-appserver")) return 2;
    kvx::httpd::Listen metricsListen;
    // The metrics address is checked before any store is opened, so a typo fails at once with code
    // 2.
    if (!metricsAddress.empty() && !metricsListen.Parse(metricsAddress)) {
        std::fprintf(stderr, "kvx-appserver: --metrics wants ADDRESS:PORT, not \"%s\"\n",
                     metricsAddress.c_str());
        return 2;
    }
    // The relay's URL and password are checked and read only when a relay is named. Without one,
    // SendMail is never set.
    if (!relay.Url.empty()) {
        std::string why;
        if (!appsrv::IsRelayUrl(relay.Url, &why)) {
            std::fprintf(stderr, "kvx-appserver: --smtp-relay: %s\n", why.c_str());
            return 2;
        }
        if (!relayPasswordFile.empty()) {
            std::ifstream in(relayPasswordFile, std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "kvx-appserver: cannot read the password file %s\n",
                             relayPasswordFile.c_str());
                return 2;
            }
            // Only the first line of the file is used; a trailing CR from a file with CRLF line
            // endings is removed.
            std::getline(in, relay.Password);
            if (!relay.Password.empty() && relay.Password.back() == '\r') relay.Password.pop_back();
        } else if (const char* p = std::getenv("KVX_SMTP_PASSWORD"); p && *p) {
            relay.Password = p;
        }
    }
    // The producer's lines go to the log: failures and problems as warnings.
    producerOptions.Log = [](const std::string& line) { kvx::log::Info("producer", line); };
    producerOptions.LogProblem = [](const std::string& line) { kvx::log::Warning("producer", line); };
    // A printer object is always made, even without --printer. The lambda keeps it alive for as
    // long as the producer options hold the lambda.
    const auto cupsPrinter = std::make_shared<appsrv::TCupsPrinter>(printer);
    producerOptions.Print = [cupsPrinter](const std::string& file, const std::string& title) {
        return cupsPrinter->PrintPdf(file, title);
    };
    std::shared_ptr<appsrv::TMailRelay> mailRelay;
    if (!relay.Url.empty()) {
        // The shared pointer keeps the relay alive for as long as SendMail, which holds a copy of
        // it, can be called.
        mailRelay = std::make_shared<appsrv::TMailRelay>(
            relay, maildir, [](const std::string& line) { kvx::log::Warning("mail", line); });
        producerOptions.SendMail = [mailRelay](const appsrv::TRunOutcome& outcome,
                                               const appsrv::TNotice& notice) {
            mailRelay->Deliver(outcome, notice);
        };
    }
    if (command == "serve" || command == "produce") {
        // The report libraries learn the folder and the store (for the job's output options) from the
        // environment; set before any thread starts.
        std::error_code ec;
        // Errors creating the report folder are ignored here; the code that writes the reports
        // meets them later.
        std::filesystem::create_directories(reportDir, ec);
        ::setenv("KVX_REPORT_DIR", reportDir.c_str(), 1);
        // A library reads the job's output options from a store file; a shared database is no file, and
        // the library then takes its own defaults.
        if (!shared) ::setenv("KVX_APPSERVER_DB", std::filesystem::absolute(database).c_str(), 1);
    }
    using appsrv::StoreOpening;
    // init alone creates a missing store. It prints the description and the schema version of
    // whatever store it opened.
    if (command == "init") {
        try {
            auto store = appsrv::OpenStore(database, StoreOpening::CreateIfMissing);
            std::printf("kvx-appserver: store %s ready, schema version %d\n", store->Describe().c_str(),
                        store->SchemaVersion());
            return 0;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "kvx-appserver: %s\n", e.what());
            return 1;
        }
    }
    // Every other command opens the store with the default opening; --create only affects serve.
    if (command != "serve") {
        try {
            auto store = appsrv::OpenStore(database);
            if (command == "jobs") return ListJobs(*store, jobsUser);
            if (command == "runs") return ListRuns(*store, runsRequest);
            if (command == "messages") return ListMessages(*store, messagesUser);
            if (command == "cancel" || command == "pause" || command == "resume" || command == "run-now")
                return ChangeJob(*store, command, jobRequest, clock ? clock().Val : rt::Now().Val);
            if (command == "purge") {
                const double now = clock ? clock().Val : rt::Now().Val;
                // Abandoned registered requests are ended even when --keep-days is 0, since
                // --registered-days is a separate setting.
                if (const size_t ended = appsrv::EndAbandonedRequests(*store, now, registeredDays))
                    std::printf("kvx-appserver: ended %zu registered request(s) left unfinished\n", ended);
                if (keepDays <= 0) {
                    std::printf("kvx-appserver: --keep-days is 0: everything is kept\n");
                    return 0;
                }
                // Moments are counted in days here, so the cutoff is now minus the number of days
                // kept. Example: now 46000.5 with 90 days gives a cutoff of 45910.5.
                const appsrv::TRetentionSweep done =
                    appsrv::SweepExpired(*store, reportDir, now - keepDays, [](const std::string& line) {
                        std::fprintf(stderr, "kvx-appserver: %s\n", line.c_str());
                    });
                std::printf(
                    "kvx-appserver: removed %zu run(s), %zu report file(s) and %zu job(s); %zu file(s) "
                    "left\n",
                    done.Runs, done.Files, done.Jobs, done.FilesLeft);
                return 0;
            }
            if (command == "produce") {
                // Own claims are taken back before producing, so runs left by an earlier produce
                // that ended by a crash can be produced again.
                appsrv::TProducer producer(store, clock, producerOptions);
                producer.TakeBackOwnClaims();
                appsrv::TProduceTally tally;
                producer.ProduceUntilIdle(&tally);
                std::printf("%s", ProduceSummary(tally).c_str());
                return 0;
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "kvx-appserver: %s\n", e.what());
            return 1;
        }
        // Reached only when a subcommand that is not serve matched none of the branches above.
        return 2;
    }
    // Only serve reaches this point, so the parsed limits are converted back to the server's units
    // here and nowhere else.
    options.IdleTimeout = std::chrono::seconds(idleSeconds);
    // Refused keys and sessions closed to make room go to the log as warnings, connections and sessions
    // opened as plain events. Each line carries the moment, for matching a workstation's complaint with
    // the server's side.
    options.Log = [](const std::string& line) { kvx::log::Warning("rpc", line); };
    options.Connected = [](const std::string& peer) { kvx::log::Info("rpc", "Connection from " + peer); };
    options.SessionOpened = [](const std::string& peer, const std::string& module) {
        kvx::log::Info("rpc", "Session of " + peer + " opened on " + module);
    };
    options.MaxFrameSize = maxRequestKiB << 10;
    options.RequestBudget = budgetKiB << 10;
    // The budget must hold at least one request frame of the largest allowed size.
    if (options.RequestBudget < options.MaxFrameSize) {
        std::fprintf(stderr, "kvx-appserver: --request-budget must be at least --max-request\n");
        return 2;
    }
    if (!keyFile.empty()) {
        std::ifstream in(keyFile, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "kvx-appserver: cannot read the key file %s\n", keyFile.c_str());
            return 2;
        }
        // Only the key file's first line is read, with a trailing CR removed. A file whose first
        // line is empty is refused instead of silently serving without a key.
        std::getline(in, options.Key);
        if (!options.Key.empty() && options.Key.back() == '\r') options.Key.pop_back();
        if (options.Key.empty()) {
            std::fprintf(stderr, "kvx-appserver: the key file %s holds no key on its first line\n",
                         keyFile.c_str());
            return 2;
        }
    } else if (const char* k = std::getenv("KVX_APPSERVER_KEY"); k && *k) {
        options.Key = k;
    }
    // Serving without a key is allowed only on a loopback address. An empty Address is treated as
    // every interface, as the error message says.
    if (options.Key.empty() && !rt::wire::IsLoopbackAddress(options.Address)) {
        std::fprintf(stderr,
                     "kvx-appserver: refusing to listen on %s without a key: clients on the network would "
                     "reach the data unchecked. Give one with --key-file or KVX_APPSERVER_KEY, or listen "
                     "on a loopback address.\n",
                     options.Address.empty() ? "every interface" : options.Address.c_str());
        return 2;
    }

    // The signals are taken by sigwait below; every thread started from here on inherits the mask.
    // SIGHUP reopens the log file.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    // The mask is set before OpenStore, server.Start and producer.Start, so every thread they
    // create inherits it. The three signals then reach only the sigwait below.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    try {
        // Without --create, serve needs an existing store.
        auto store =
            appsrv::OpenStore(database, create ? StoreOpening::CreateIfMissing : StoreOpening::Existing);
        appsrv::ModuleOptions moduleOptions;
        moduleOptions.SqlType = sqlType;
        moduleOptions.Printer = printer.Name;
        moduleOptions.DenyWithoutRights = rightsMode == "deny";
        // The module gets a clock only when one is fixed; otherwise its own default is left in
        // place.
        if (clock) moduleOptions.Clock = clock;
        // Attach is called on both option sets before they are handed to the server and the
        // producer.
        appsrv::TServerMetrics metrics(store, clock);
        metrics.Attach(options);
        metrics.Attach(producerOptions);
        // kProgId is mapped to a factory. Each call of the factory builds a new TReportCounter
        // that shares the one store and copies moduleOptions.
        appsrv::TRpcServer server(options,
                                  {{appsrv::kProgId, [store, moduleOptions] {
                                        return std::make_shared<appsrv::TReportCounter>(store, moduleOptions);
                                    }}});
        server.Start();
        // The producer is built even with 0 workers. That keeps the Stop calls below valid on
        // every path.
        appsrv::TProducer producer(store, clock, producerOptions);
        if (workers > 0) {
            producer.TakeBackOwnClaims();
            producer.Start(workers);
        }
        // The health and metrics pages, on a listener of their own with its own few threads and bounds: a
        // flood of it costs the scrapers their pages, never the server its memory or its requests.
        metrics.Watch(server);
        // The pages server is constructed even without --metrics, but it is bound and started only
        // when an address was given.
        kvx::httpd::Server pages(kvx::httpd::HealthAndMetricsLimits());
        int pagesPort = 0;
        if (!metricsAddress.empty()) {
            kvx::httpd::AddHealthAndMetrics(
                pages, [&metrics] { return metrics.StoreProblem(); }, metrics.Registry());
            pagesPort = pages.Bind(metricsListen);
            // If the pages cannot be served, the already started server and producer are stopped
            // before exiting with 1.
            if (pagesPort <= 0 || !pages.Start()) {
                std::fprintf(stderr, "kvx-appserver: cannot listen on %s for the metrics\n",
                             metricsAddress.c_str());
                server.Stop();
                producer.Stop();
                return 1;
            }
        }
        std::printf("kvx-appserver: serving %s on %s:%d, database %s\n", appsrv::kProgId,
                    options.Address.c_str(), server.Port(), store->Describe().c_str());
        if (pagesPort > 0)
            std::printf("kvx-appserver: health and metrics on http://%s:%d/\n",
                        metricsListen.Address.find(':') == std::string::npos
                            ? metricsListen.Address.c_str()
                            : ("[" + metricsListen.Address + "]").c_str(),
                        pagesPort);
        // Flushing makes the start line visible at once to a script that reads standard output
        // through a pipe.
        std::fflush(stdout);
        kvx::service::NotifyReady("serving on " + options.Address + ":" + std::to_string(server.Port()));
        // Standard output carries the start and stop lines that scripts wait for; the rest is the log.
        kvx::log::Info("main", "serving " + std::string(appsrv::kProgId) + " on " + options.Address + ":" +
                                   std::to_string(server.Port()) + ", store " + store->Describe());
        if (workers > 0)
            kvx::log::Info("main", "producing with " + std::to_string(workers) + " worker(s) as " +
                                       workerName + ", reports in " + reportDir + ", mail " +
                                       (relay.Url.empty() ? "into " + maildir : "through " + relay.Url));
        int received = 0;
        for (;;) {
            // A failed sigwait is simply retried. SIGHUP reopens the log and the wait goes on;
            // SIGINT or SIGTERM ends the loop.
            if (sigwait(&signals, &received) != 0) continue;
            if (received != SIGHUP) break;
            kvx::log::Reopen();
        }
        kvx::service::NotifyStopping();
        // Only SIGINT or SIGTERM can end the loop, so anything that is not SIGINT is SIGTERM.
        const char* signalName = received == SIGINT ? "SIGINT" : "SIGTERM";
        std::printf("kvx-appserver: %s received, stopping\n", signalName);
        std::fflush(stdout);
        kvx::log::Info("main", std::string(signalName) + " received, stopping");
        // The server is stopped before the producer.
        server.Stop();
        producer.Stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kvx-appserver: %s\n", e.what());
        return 1;
    }
    return 0;
}
