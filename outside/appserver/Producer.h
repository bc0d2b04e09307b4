#pragma once
// Producing the runs of stored jobs: workers claim due runs from the store, run the report's
// server-side library (<program id>S.so, the same library and parameter array as the client's direct
// query) into the report folder, and record each run with its notices and the job's next run in one
// transaction. A scheduler loop plans the first run of every new job.
//
// A claim is a lease: a worker renews it while the library runs, and a run whose lease ran out (its
// worker died) is claimed again. A restarted daemon takes back the claims of its earlier life at once
// (TakeBackOwnClaims). A run is recorded only by the worker that holds its claim, so it is never
// recorded twice; the report files are named per request and run and written whole, so producing a run
// again replaces its files.
#include "Notices.h"
#include "Printer.h"
#include "Retention.h"
#include "Scheduler.h"
#include "Store.h"

#include "core/Variant.h"
#include "support/Job.h"
#include "support/ReportLibrary.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace appsrv {

// What a producer tells beside the runs it records.
enum class ProducerEvent {
    RunsMissed,  // runs recorded as missed: not produced in time, and their policy left them out
    Retry,       // a failed attempt put back to be tried again
    MailFailed,  // a mail notice that was not delivered
    PrintFailed, // a run asked to be printed that was not
};

struct ProducerOptions {
    // Where the report libraries are looked for, in order: <dir>/<program id>S.so.
    std::vector<std::string> LibraryDirs;
    // The report folder the libraries write into (given to them as KVX_REPORT_DIR); empty: the
    // library's own choice, and the run records no file names.
    std::string ReportDir;
    // The maildir that mail notices are written into; empty: no mail.
    std::string Maildir;
    // The language of the notices' texts.
    NoticeLanguage Language = NoticeLanguage::Chs;
    // Claims are made as "<WorkerName>/<worker number>"; a daemon takes back the claims of its name on
    // start, so two daemons sharing a database need different names.
    std::string WorkerName = "kvx-appserver";
    double LeaseSeconds = 300;
    // What is done with periodic runs claimed too late (Scheduler.h).
    MissedRunRules Missed;
    // Attempts of one run at most, whether the earlier ones failed or were ended by a crash; a run
    // claimed once more than that is recorded as failed unproduced.
    int MaxAttempts = 3;
    // A failed attempt is tried again after this delay, doubled for every attempt after the first
    // (5, 10, 20 minutes, ...), until MaxAttempts; the run's notices go out only when its last attempt
    // has failed. 0: a failed attempt fails its run.
    double RetryDelaySeconds = 300;
    // A job whose runs failed this many times in a row is suspended (its next run waits until it is
    // resumed) and its recipients and owner are told; 0: never.
    int SuspendAfterFailedRuns = 3;
    // Runs finished longer ago than this, their report files in ReportDir, and the jobs that ended as
    // long ago are removed by the daemon every SweepSeconds (Retention.h); 0: kept for ever.
    double KeepDays = 90;
    double SweepSeconds = 3600;
    // Requests registered by a client (Request1) and left "registered" longer than this are ended as
    // failed by the same sweep (Retention.h: EndAbandonedRequests); 0: never.
    double RegisteredDays = 1;
    // A production running longer logs a progress line at this interval.
    double ProgressSeconds = 30;
    // Idle workers look for due runs at this interval.
    double PollSeconds = 0.5;
    // Where run and progress lines go, and the lines of failures and problems (LogProblem, else Log);
    // empty: standard error.
    std::function<void(const std::string&)> Log, LogProblem;
    // Told of every run recorded: whether it produced its report and the seconds it took.
    std::function<void(bool produced, double seconds)> RunRecorded;
    // Told of what went wrong beside a run's own outcome, with how many times (ProducerEvent).
    std::function<void(ProducerEvent, size_t count)> Event;
    // Sends a mail notice (through a relay) instead of writing it into the maildir; raises when it was
    // not sent.
    std::function<void(const TRunOutcome&, const TNotice&)> SendMail;
    // Prints the PDF of a run whose job asks for direct printing (output flag 4), under a job name; raises
    // when it was not printed. Empty: nothing is printed, and such a run records why.
    std::function<PrintedJob(const std::string& file, const std::string& title)> Print;
};

// The library's parameter array for one run, as the client builds it for a direct query: 12 elements
// (report kind "B": 7), the run's condition values, mode 1, the request number as job text and
// "<request day><run index, 4 digits or more>" as job key.
rt::Variant LibraryParams(const JobRecord& job, const kvx::TJob& read, const rt::Variant& conditions,
                          int64_t runIndex);
// The job key of a run: the first 8 characters of the request number and the run index in 4 digits or
// more.
std::string RunJobKey(const std::string& requestNo, int64_t runIndex);
// The PDF among a run's ";"-separated report files; empty when there is none.
std::string PdfAmong(const std::string& files);

// The report files' name without extension: program id, request number, job key and layout, any
// character outside letters, digits, "_" and "-" replaced by "_".
std::string RunReportBaseName(const std::string& programId, const std::string& requestNo, int64_t runIndex,
                              const std::string& extName);

// What ProduceUntilIdle did with the runs it claimed: reports produced, runs that failed for good, failed
// attempts that are tried again later, and runs recorded as missed (with the ones recorded beside them),
// each failure and miss with a line that names the run and says why.
struct TProduceTally {
    size_t Claimed = 0;  // runs claimed and recorded
    size_t Produced = 0; // runs whose report was produced
    size_t Failed = 0;   // runs recorded as failed
    size_t Retried = 0;  // failed attempts waiting to be tried again
    size_t Missed = 0;   // runs recorded as missed
    std::vector<std::string> Lines;
};

class TProducer {
public:
    TProducer(std::shared_ptr<IStore> store, TClock clock, ProducerOptions options);
    ~TProducer();
    TProducer(const TProducer&) = delete;
    TProducer& operator=(const TProducer&) = delete;

    TScheduler& Scheduler() { return FScheduler; }

    // Puts this daemon's claims from an earlier life (a crash, kill -9) back to due; the count.
    size_t TakeBackOwnClaims();
    // Plans new jobs and produces every run due now on this thread, until none is due; the number of
    // runs recorded, and with a tally what became of them.
    size_t ProduceUntilIdle(TProduceTally* tally = nullptr);
    // Claims a due run as worker number worker and produces it; while more are due (and the producer is
    // not stopping), each record claims the next run in its own transaction. The number of runs
    // recorded, each counted into tally when one is given.
    size_t ProduceDue(int worker, TProduceTally* tally = nullptr);

    // Removes the runs, report files and jobs older than KeepDays (nothing when it is 0).
    TRetentionSweep SweepExpired();

    // Starts the scheduler loop, workers threads and a thread that sweeps expired runs every
    // SweepSeconds; Stop lets each worker finish its run, ends the sweep between two of its batches and
    // joins them.
    void Start(int workers);
    void Stop();

private:
    // Produces and records one claimed run; with claimNext the worker's next claim, made as the run is
    // recorded.
    std::optional<RunClaim> Produce(const RunClaim& claim, const std::string& worker, bool claimNext,
                                    TProduceTally* tally = nullptr);
    bool Stopping();
    // Runs the library of the program; the error text, empty on success.
    std::string RunLibrary(const std::string& programId, const rt::Variant& libParams);
    // Prints the PDF among a produced run's files; what was printed where, or why not.
    RunPrint PrintRun(const std::string& files, const std::string& what);
    const kvx::TReportLibrary* Library(const std::string& programId, std::string& error);
    // The stored job read once: a periodic job's array and period are not read again for each run.
    std::shared_ptr<const kvx::TJob> JobOf(const JobRecord& job);
    void Log(const std::string& line, bool problem = false);
    void Tell(ProducerEvent event, size_t count = 1);
    std::string WorkerId(int worker) const;
    // What a failed attempt leads to: its retry moment, or whether the job is suspended with the run.
    void PlanAfterFailure(const RunClaim& claim, bool readable, RunFinish& finish, TRunOutcome& outcome);
    void Sleep(double seconds);

    std::shared_ptr<IStore> FStore;
    TClock FClock;
    ProducerOptions FOptions;
    TScheduler FScheduler;

    std::mutex FLibMutex;
    std::map<std::string, std::unique_ptr<kvx::TReportLibrary>> FLibraries; // loaded once, kept

    static constexpr size_t kReadJobsKept = 4096;
    std::mutex FJobsMutex;
    // Request number -> the stored array's text and the job read from it.
    std::map<std::string, std::pair<std::string, std::shared_ptr<const kvx::TJob>>> FJobs;

    std::mutex FStopMutex;
    std::condition_variable FStopChanged;
    bool FStopping = false;
    std::vector<std::thread> FThreads;
};

} // namespace appsrv
