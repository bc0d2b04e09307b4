#pragma once
// A user's own jobs: listing them with their runs, pausing, resuming, cancelling and producing one run on
// demand. The same rules for the remote module (each user's session) and the administrators' command
// line (every job).
//
// Rights: a user acts on the jobs whose user id is its own. A user holding the job administrator's
// rights row (kJobAdminProgram: a row stored for exactly that user and program, its rights beginning
// with "Y") acts on every job of the row's database, of every database for the database "*". Another
// user's job is answered as an unknown one: a user learns nothing of others' jobs.
#include "JobCheck.h"
#include "JobZone.h"
#include "ServerWords.h"
#include "StoreInterface.h"
#include "support/Job.h"

#include <cstdint>
#include <string>
#include <vector>

namespace appsrv {

inline constexpr const char* kJobAdminProgram = "JOBADMIN";
// Most jobs one list answers (the latest received), and most runs of one job.
inline constexpr size_t kMaxListedJobs = 500;
inline constexpr size_t kMaxListedRuns = 1000;

// Who acts on jobs: a user, and the databases whose jobs it administers ("*": all).
struct TJobActor {
    std::string User;
    std::vector<std::string> AdminDatabases;

    // The user with the administrator's rights its rows give it.
    static TJobActor Of(IStore& store, const std::string& user);
    // The server's own administrator (the command line): every job.
    static TJobActor Administrator() { return {"", {"*"}}; }

    bool Administers(const std::string& dbName) const;
    bool AdministersAny() const { return !AdminDatabases.empty(); }
    bool MayActOn(const JobRecord& job) const;
};

// What kind of job it is, for the client to word in its language: "queue", "realtime", "moment", or
// the cycle of a periodic job: "daily", "weekly", "monthly", "hourly" ("periodic" for an unknown one).
std::string JobModeCode(const JobSummary& m);

// A job as its user reads it in a list: the zone its moments are told in (the one the job was composed
// in, else the server's) and its main conditions. A job whose stored array cannot be read has the
// server's zone and no conditions.
struct TJobView {
    explicit TJobView(const JobRecord& job);
    TJobView(const JobRecord& job, const kvx::TJob& read);

    TJobZone Zone;
    std::string ZoneName;   // "" where the server's zone has no name in the zone database
    std::string Conditions; // ConditionSummary
    // A moment of the server's clock on the job zone's wall clock; 0 (none) stays 0.
    double Local(double serverMoment) const;
};

// The first conditions of a job that have a value, as "caption: value; caption: value" (at most
// kSummaryConditions of them, cut at kSummaryLength characters): a range reads "from ~ to", a list its
// first rows, a choice its text.
inline constexpr size_t kSummaryConditions = 4;
inline constexpr size_t kSummaryLength = 240;
std::string ConditionSummary(const kvx::TJob& job);

class TJobControl {
public:
    // The refusals are worded in language: a session's, or the server's default for the command line.
    TJobControl(IStore& store, TJobActor actor, kvx::TextLanguage language = kvx::TextLanguage::Chs)
        : FStore(store), FActor(std::move(actor)), FWords(ServerWordsOf(language)) {}

    // The actor's own jobs; with all, every job it administers (refused to a user that administers
    // none). The latest received first, at most kMaxListedJobs.
    std::vector<JobListing> List(bool all);
    // The runs of a job the actor may act on, in the order they were due (at most the latest
    // kMaxListedRuns).
    std::vector<RunRecord> Runs(const std::string& requestNo);
    // Each raises EJobRejected with the reason (in the control's language) when the job is not the actor's,
    // is unknown, or cannot take the change.
    void Pause(const std::string& requestNo, double at);
    void Resume(const std::string& requestNo, double at);
    void Cancel(const std::string& requestNo, double at);
    // One run more, due at once; the schedule and the repetitions stay as they are. The run's number.
    int64_t RunNow(const std::string& requestNo, double at);

private:
    // The job of that number, when the actor may act on it.
    JobRecord Job(const std::string& requestNo);
    // Raises the refusal a store's answer to a change means.
    void CheckResult(StoreResult result, const std::string& requestNo) const;
    [[noreturn]] void Refuse(const char* words, const std::string& requestNo) const;

    IStore& FStore;
    TJobActor FActor;
    const TServerWords& FWords;
};

} // namespace appsrv
