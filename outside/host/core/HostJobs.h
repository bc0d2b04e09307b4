#pragma once
// The user's own jobs as the application server keeps them (reached through THostServer): listed with
// their report, main conditions, mode, next run, last result and state, each in the job's zone, a job's
// runs with their reports or why they failed, and pausing, resuming,
// cancelling and producing a run at once (docs/host-script.md, "Jobs").
#include "HostDatabase.h"
#include "HostServer.h"
#include "core/TDateTime.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace kvx::host {

struct THostJob {
    std::string RequestNo, Program, Company, Database, User;
    std::string Mode;   // queue, realtime, moment, daily, weekly, monthly, hourly
    std::string Status; // queued, scheduled, done, failed, cancelled
    std::string State;  // active, paused, suspended
    int64_t NextIndex = 0;
    std::optional<rt::TDateTime> NextRun; // none: no run is pending
    std::optional<rt::TDateTime> Received;
    int64_t LastIndex = 0;  // the latest run that has ended, below zero one on demand
    std::string LastStatus; // "" before the first
    std::optional<rt::TDateTime> LastEnded;
    std::string LastText;                     // its report files, or why it failed or was missed
    std::optional<rt::TDateTime> LastRetryAt; // the last run's failed attempt is tried again then
    // The zone its moments are told in (the one it was composed in, else the server's); "" when the
    // server does not say, and then its moments are the server's clock.
    std::string Zone;
    std::string Conditions; // its main conditions, "caption: value; ..."
    std::string Report;     // the report's name from the host's program register; "" when unknown
};

struct THostRun {
    int64_t Index = 0; // below zero: a run on demand
    rt::TDateTime Due;
    std::string Status; // due, running, done, failed, cancelled
    int Attempts = 0;
    std::optional<rt::TDateTime> Started, Ended;
    std::string Reports, Error;
    std::string Zone;                     // as the job's
    std::optional<rt::TDateTime> RetryAt; // a failed attempt is tried again then (Error is its error)
};

// What may be done to a job.
enum class JobAction { Pause, Resume, Cancel, RunNow };
// "pause", "resume", "cancel", "run-now"; and back (none for another word).
const char* JobActionName(JobAction action);
std::optional<JobAction> JobActionOf(const std::string& name);

// The remote module's answers as rows; raise HostServerError naming the first row that has not the
// shape of ListJobs' or JobRuns' rows.
std::vector<THostJob> ReadJobRows(const rt::Variant& rows);
std::vector<THostRun> ReadRunRows(const rt::Variant& rows);

// The lines of the session's output: a job, a run.
std::string JobLine(const THostJob& job);
std::string RunLine(const THostRun& run);
// What a run shows beside its status: its reports; why it failed or was missed; for a failed attempt
// tried again later, "failed: <error>; next attempt <moment>" (RetryText).
std::string RunResultText(const THostRun& run);
std::string RetryText(const std::string& error, const std::optional<rt::TDateTime>& retryAt);
// The last run of a job as its list shows it: RunResultText's words.
std::string LastResultText(const THostJob& job);
// The report's name of a program in the host's program register, in the host's language (the English
// name for ENG where there is one); "" for a program it does not hold.
std::string ReportNameOf(const HostDatabase& db, const std::string& program);
// "2026-12-14 08:05:00", or "-" for none.
std::string MomentText(const std::optional<rt::TDateTime>& at);
// A run's number as users read it: "3", or "*1" for the first run on demand.
std::string RunNumberText(int64_t index);

class THostJobs {
public:
    // Connects to the application server; raises HostServerError saying why it cannot.
    THostJobs() = default;

    // The user's jobs, their moments in each job's zone; with all, every job the user administers. With
    // a database, each job's report name from its program register.
    std::vector<THostJob> List(const std::string& user, bool all = false, const HostDatabase* db = nullptr);
    std::vector<THostRun> Runs(const std::string& user, const std::string& requestNo);
    // Carries out the action; for RunNow the new run's number, else 0. Raises HostServerError with the
    // server's reason when it refuses.
    int64_t Act(const std::string& user, const std::string& requestNo, JobAction action);

private:
    THostServer FServer;
};

// The session commands: each writes its lines to out; raise HostServerError.
void ShowJobs(const std::string& user, bool all, std::ostream& out, const HostDatabase* db = nullptr);
void ShowJobRuns(const std::string& user, const std::string& requestNo, std::ostream& out);
void ActOnJob(const std::string& user, const std::string& requestNo, JobAction action, std::ostream& out);

} // namespace kvx::host
