/*
 * Runs the daemon's production: a planning loop, an optional retention sweep and numbered workers,
 * each on its own thread until Stop. A worker claims one due run; Produce reads the job through a
 * cache, applies the missed-run policy and the attempt limit, loads the program's library once,
 * and runs it while a beat thread renews the lease. It then gathers the run's report files, print
 * result, next run, retry or suspension and notices into one RunFinish. Recording that may claim
 * the worker's next run in the same call, so a busy worker chains runs without polling. FStopping,
 * guarded by FStopMutex and signalled by FStopChanged, ends every loop and wakes their sleeps.
 */
#include "Producer.h"

#include "Notices.h"
#include "support/ReportLibrary.h"

#include "core/DateTime.h"
#include "core/SysUtils.h"
#include "core/Utf8.h"
#include "data/WireCodec.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

namespace appsrv {

namespace {

using rt::Variant;

// A program id names a file: letters, digits and "_" only.
bool IsPlainProgramId(const std::string& id) {
    // The id becomes the file name "<id>S.so", so only letters, digits and "_" pass; the cast to
    // unsigned char keeps isalnum defined for bytes above 127.
    if (id.empty() || id.size() > 32) return false;
    for (unsigned char ch : id)
        if (!(std::isalnum(ch) || ch == '_')) return false;
    return true;
}

// Uses the steady clock, so a change of the wall clock does not change logged durations.
double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

std::string RunJobKey(const std::string& requestNo, int64_t runIndex) {
    char seq[24];
    // "%04lld" pads to at least four digits and never truncates: index 7 gives "0007", index 12345
    // gives "12345".
    std::snprintf(seq, sizeof seq, "%04lld", static_cast<long long>(runIndex));
    // A request number shorter than 8 characters is taken whole. For example, "ABCDEFGHXY" with
    // index 7 gives "ABCDEFGH0007".
    return requestNo.substr(0, 8) + seq;
}

std::string RunReportBaseName(const std::string& programId, const std::string& requestNo, int64_t runIndex,
                              const std::string& extName) {
    // The request number appears twice, whole and as the job key's prefix. For example, "P1",
    // "R-9", index 12 and "x.y" give "P1R-9R-90012x.y", then "P1R-9R-90012x_y".
    std::string name = programId + requestNo + RunJobKey(requestNo, runIndex) + extName;
    for (char& ch : name)
        if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '-')) ch = '_';
    return name;
}

std::string PdfAmong(const std::string& files) {
    size_t from = 0;
    // "<=" also visits an empty last piece. After the last piece, from becomes size + 1 and the
    // loop ends.
    while (from <= files.size()) {
        size_t end = files.find(';', from);
        if (end == std::string::npos) end = files.size();
        const std::string file = files.substr(from, end - from);
        // Case-insensitive and longer than 4 characters, so a bare ".pdf" is skipped. For example,
        // "a.csv;b.PDF" gives "b.PDF".
        if (file.size() > 4 && rt::LowerCase(file.substr(file.size() - 4)) == ".pdf") return file;
        from = end + 1;
    }
    return {};
}

Variant LibraryParams(const JobRecord& job, const kvx::TJob& read, const Variant& conditions,
                      int64_t runIndex) {
    // The values the client gives from its own state: the host's product id when it names none (3), the
    // condition texts not rebuilt for the run and its installation's user-interface code page, which
    // chooses the report's language: environment entry 15 of the report form, 936 for a job without it.
    // The job's output options go along, so that the library need not find the job in a store it may
    // not be able to read (a shared database, or a file other than its own).
    constexpr int kProductId = 3;
    const kvx::TReportLibraryCall call{.JobText = job.RequestNo,
                                       .ExtName = read.ExtName,
                                       .CompanyId = read.CompanyId,
                                       .UserId = read.UserId,
                                       .DbName = read.DbName,
                                       .ReportKind = read.ReportKind,
                                       .JobKey = RunJobKey(job.RequestNo, runIndex),
                                       .CodePage = read.CodePage.value_or("936"),
                                       .Values = conditions,
                                       .ProductId = kProductId,
                                       .OutputFlags = read.OutputFlags};
    return kvx::ReportLibraryParams(call);
}

// The scheduler is built from the members FStore and FClock, not from the moved-from parameters;
// this is valid because they are declared before FScheduler.
TProducer::TProducer(std::shared_ptr<IStore> store, TClock clock, ProducerOptions options)
    : FStore(std::move(store)), FClock(clock ? std::move(clock) : TClock(rt::Now)),
      FOptions(std::move(options)), FScheduler(FStore, FClock) {
    if (!FOptions.ReportDir.empty()) {
        // A trailing "/" lets report base names be appended directly when the run's files are
        // looked up.
        if (FOptions.ReportDir.back() != '/') FOptions.ReportDir += '/';
        std::error_code ec;
        std::filesystem::create_directories(FOptions.ReportDir, ec); // a failure shows in the runs
    }
}

// Joins every thread before the members they use are destroyed.
TProducer::~TProducer() {
    Stop();
}

// Problem lines go to LogProblem, else to Log, else to standard error; ordinary lines never go to
// LogProblem.
void TProducer::Log(const std::string& line, bool problem) {
    if (problem && FOptions.LogProblem) {
        FOptions.LogProblem(line);
        return;
    }
    if (FOptions.Log) {
        FOptions.Log(line);
        return;
    }
    std::fprintf(stderr, "kvx-appserver: %s\n", line.c_str());
}

void TProducer::Tell(ProducerEvent event, size_t count) {
    if (FOptions.Event) FOptions.Event(event, count);
}

std::string TProducer::WorkerId(int worker) const {
    return FOptions.WorkerName + "/" + std::to_string(worker);
}

size_t TProducer::TakeBackOwnClaims() {
    // The prefix "<WorkerName>/" matches every id WorkerId builds for this daemon, whatever the
    // worker number.
    const size_t n = FStore->ReleaseClaims(FOptions.WorkerName + "/");
    if (n) Log("took back " + std::to_string(n) + " run(s) left running by an earlier start");
    return n;
}

size_t TProducer::ProduceUntilIdle(TProduceTally* tally) {
    size_t recorded = 0;
    // Plans once, then works as worker 0, which Start never uses. Each ProduceDue chains its
    // claims, and the loop ends when a call claims nothing.
    FScheduler.PlanNewJobs();
    while (const size_t n = ProduceDue(0, tally)) recorded += n;
    return recorded;
}

bool TProducer::Stopping() {
    std::lock_guard lock(FStopMutex);
    return FStopping;
}

size_t TProducer::ProduceDue(int worker, TProduceTally* tally) {
    const std::string id = WorkerId(worker);
    // Store times are in days, so the lease is converted: 300 s is about 0.00347 days.
    const double leaseDays = FOptions.LeaseSeconds / 86400.0;
    std::vector<RunClaim> claims = FStore->ClaimDueRuns(FClock().Val, id, leaseDays, 1);
    if (claims.empty()) return 0;
    size_t produced = 0;
    // Each Produce records one run and returns the next claim made with it, or nullopt. The count
    // goes up once per Produce call. Once Stopping is true, claimNext is false, so the current run
    // finishes and nothing more is claimed.
    for (std::optional<RunClaim> claim = std::move(claims.front()); claim; ++produced)
        claim = Produce(*claim, id, !Stopping(), tally);
    return produced;
}

const kvx::TReportLibrary* TProducer::Library(const std::string& programId, std::string& error) {
    // The lock is held through the whole load, so two workers never open the same library twice. A
    // failed load is not cached and is tried again for the next run.
    std::lock_guard lock(FLibMutex);
    if (auto it = FLibraries.find(programId); it != FLibraries.end()) return it->second.get();
    const std::string file = programId + "S.so";
    std::string path, searched;
    // Directories are tried in order and the first regular file wins; searched lists the ones
    // tried without it, for the error text.
    for (std::string dir : FOptions.LibraryDirs) {
        if (dir.empty()) continue;
        if (dir.back() != '/') dir += '/';
        std::error_code ec;
        if (std::filesystem::is_regular_file(dir + file, ec)) {
            path = dir + file;
            break;
        }
        searched += (searched.empty() ? "" : ", ") + dir;
    }
    if (path.empty()) {
        error = "报表服务器程序 " + file + " 不存在 (已找: " + searched + ")";
        return nullptr;
    }
    auto library = std::make_unique<kvx::TReportLibrary>();
    if (!library->Open(path, error)) return nullptr;
    // The pointer stays valid: the map owns the library and entries are never removed.
    return (FLibraries[programId] = std::move(library)).get();
}

std::string TProducer::RunLibrary(const std::string& programId, const Variant& libParams) {
    if (!IsPlainProgramId(programId)) return "程序代号 \"" + programId + "\" 无效";
    std::string error;
    const kvx::TReportLibrary* library = Library(programId, error);
    if (!library) return error;
    std::string runError;
    std::u16string lastError;
    // No value means the library produced no result at all; false means it ran and failed.
    std::optional<bool> ok;
    try {
        ok = library->Run(libParams, runError, lastError);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "报表服务器程序发生未知的错误";
    }
    if (!ok) return "报表服务器程序 " + programId + "S.so 无法建立控制器";
    if (*ok) return {};
    // The reason taken is the library's UTF-16 last error, else its run error, else a generic
    // text.
    std::string why = rt::Utf16ToUtf8(lastError);
    if (why.empty()) why = runError;
    return why.empty() ? "产生报表失败" : why;
}

std::shared_ptr<const kvx::TJob> TProducer::JobOf(const JobRecord& job) {
    {
        std::lock_guard lock(FJobsMutex);
        // The cached job counts only while the stored parameter text is unchanged, so an edited
        // job is read again.
        if (auto it = FJobs.find(job.RequestNo); it != FJobs.end() && it->second.first == job.ParamsText)
            return it->second.second;
    }
    // Reads without the lock, so a slow read does not hold up other workers; two workers may read
    // the same job, and the later insert wins.
    auto read = std::make_shared<const kvx::TJob>(TScheduler::StoredJob(job));
    std::lock_guard lock(FJobsMutex);
    // Jobs that ran once are read again if they come back; the periodic ones stay.
    if (FJobs.size() >= kReadJobsKept) FJobs.clear();
    FJobs[job.RequestNo] = {job.ParamsText, read};
    return read;
}

std::optional<RunClaim> TProducer::Produce(const RunClaim& claim, const std::string& worker, bool claimNext,
                                           TProduceTally* tally) {
    const JobRecord& job = claim.Job;
    const RunRecord& run = claim.Run;
    const JobSummary& m = job.Summary;
    const auto started = std::chrono::steady_clock::now();
    const std::string what = job.RequestNo + " run " + RunNumberText(run.RunIndex);

    std::shared_ptr<const kvx::TJob> read;
    std::string error;
    bool produced = false;
    std::string files;
    // A failed read leaves read null and error set, and the run goes on to be recorded as failed.
    try {
        read = JobOf(job);
    } catch (const std::exception& e) {
        error = e.what();
    }
    // A run claimed too late may be left unproduced by the job's missed-run policy; a failed attempt
    // tried again later and a run on demand are not missed runs.
    std::optional<MissedDecision> missed;
    if (read && !run.RetryAt && !run.OnDemand()) {
        try {
            missed = TScheduler::Missed(job, *read, run, FClock(), FOptions.Missed);
        } catch (const std::exception& e) {
            Log(what + ": cannot apply the missed-run policy, producing it: " + e.what(), true);
        }
    }
    if (missed)
        error = std::string("逾期未产生 (补产方式 ") +
                kvx::MissedRunsName(read->Missed.value_or(FOptions.Missed.Policy)) + ")";
    else
        Log(what + " started (" + m.ProgramId + ", attempt " + std::to_string(run.Attempts) + ")");
    // Attempts includes this claim. With MaxAttempts 3, a fourth claim fails without running, and
    // the text names 3 attempts.
    if (!missed && error.empty() && run.Attempts > FOptions.MaxAttempts)
        error = "产生报表已尝试 " + std::to_string(run.Attempts - 1) + " 次未能完成, 不再重试";
    if (!missed && error.empty()) {
        try {
            const Variant conditions =
                TScheduler::RunConditionValues(*read, TScheduler::JobMoment(job, *read, run));
            const Variant libParams = LibraryParams(job, *read, conditions, run.RunIndex);

            // While the library runs: renew the claim and tell how long it has been going.
            std::mutex beatMutex;
            std::condition_variable beatChanged;
            bool done = false;
            std::thread beat([&] {
                // Renews at a third of the lease, but at least every 0.05 s, and wakes at the
                // shorter of that and ProgressSeconds. With a 300 s lease and 30 s progress, it
                // wakes and renews every 30 s.
                const double renewEvery = std::max(0.05, FOptions.LeaseSeconds / 3);
                auto lastProgress = std::chrono::steady_clock::now();
                std::unique_lock lock(beatMutex);
                while (!beatChanged.wait_for(
                    lock, std::chrono::duration<double>(std::min(renewEvery, FOptions.ProgressSeconds)),
                    [&] { return done; })) {
                    // Unlocked during the store call, so the producing thread can set done without
                    // waiting on it.
                    lock.unlock();
                    try {
                        // A lost claim is only logged; the library keeps running, and this
                        // worker's record of the run is refused later.
                        if (!FStore->RenewLease(job.RequestNo, run.RunIndex, worker,
                                                FClock().Val + FOptions.LeaseSeconds / 86400.0))
                            Log(what + ": the claim was lost; the run will not be recorded by this worker",
                                true);
                    } catch (const std::exception& e) {
                        Log(what + ": cannot renew the claim: " + e.what(), true);
                    }
                    if (SecondsSince(lastProgress) >= FOptions.ProgressSeconds) {
                        lastProgress = std::chrono::steady_clock::now();
                        char buf[64];
                        std::snprintf(buf, sizeof buf, "%.0f", SecondsSince(started));
                        Log("producing " + what + " (" + m.ProgramId + "), " + buf + " s so far");
                    }
                    lock.lock();
                }
            });
            // The beat thread must be joined whatever happens here.
            try {
                error = RunLibrary(m.ProgramId, libParams);
            } catch (const std::exception& e) {
                error = e.what();
            }
            {
                // Sets done under the mutex before notifying, so the beat's predicate sees it. The
                // join must come before this scope ends, because the thread uses its locals by
                // reference.
                std::lock_guard lock(beatMutex);
                done = true;
            }
            beatChanged.notify_all();
            beat.join();
            produced = error.empty();
        } catch (const std::exception& e) {
            error = e.what();
        }
    }
    // Looks for the four suffixes in this fixed order and joins those that exist with ";". Without
    // ReportDir, a run records no files.
    if (produced && !FOptions.ReportDir.empty()) {
        const std::string base =
            FOptions.ReportDir + RunReportBaseName(m.ProgramId, job.RequestNo, run.RunIndex, read->ExtName);
        for (const char* suffix : {".csv", ".html", ".pdf", ".xlsx"}) {
            std::error_code ec;
            if (std::filesystem::exists(base + suffix, ec))
                files += (files.empty() ? "" : ";") + base + suffix;
        }
    }

    RunFinish finish;
    finish.RequestNo = job.RequestNo;
    finish.RunIndex = run.RunIndex;
    finish.Worker = worker;
    finish.Ok = produced;
    finish.ReportFile = files;
    finish.ErrorText = error;
    // Direct printing (output flag 4) sends the run's PDF to the printer; a failure is recorded on the run,
    // which keeps its report.
    if (produced && read && read->OutputFlags && (*read->OutputFlags & 4) != 0)
        finish.Print = PrintRun(files, what);
    if (missed) {
        finish.Missed = true;
        finish.AlsoMissed = std::move(missed->AlsoMissed);
    }
    const rt::TDateTime now = FClock();
    finish.FinishedAt = now.Val;

    TRunOutcome outcome;
    outcome.RequestNo = job.RequestNo;
    // 0: a request that runs once; a run on demand keeps its own number (its notices are not the
    // scheduled run's).
    outcome.RunIndex = m.Periodic || run.OnDemand() ? run.RunIndex : 0;
    outcome.Ok = produced;
    outcome.ReportFile = files;
    outcome.ErrorText = error;
    outcome.FinishedAt = now.Val;
    outcome.ProgramId = m.ProgramId;
    outcome.CompanyId = m.CompanyId;
    outcome.UserId = m.UserId;
    outcome.DbName = m.DbName;
    // The notices are in the language of the job's installation; a job that names none gets the server's.
    const std::optional<std::string> codePage = read ? read->CodePage : std::nullopt;
    // A code page with no known language falls back to Chs; only a job without a code page takes
    // the server's language.
    outcome.Language =
        codePage ? kvx::LanguageOfCodePage(*codePage).value_or(NoticeLanguage::Chs) : FOptions.Language;
    try {
        // A run on demand leaves the job's schedule as it is.
        if (!read && m.Periodic && !run.OnDemand()) throw EStoreError(error);
        if (missed)
            finish.Next = missed->Next;
        else if (read && !run.OnDemand())
            finish.Next = TScheduler::NextRun(job, *read, run.RunIndex);
    } catch (const std::exception& e) {
        Log(what + ": no further run: " + e.what(), true);
    }
    // Runs after Next is set, because PlanAfterFailure only suspends a job that has a next run.
    if (!produced && !missed) PlanAfterFailure(claim, read != nullptr, finish, outcome);
    if (finish.RetryAt) {
        // Only the last attempt's outcome is told and moves the job on.
        finish.Next.reset();
    } else if (m.Notify && read && !missed) {
        std::string problem;
        for (const TNotice& n : ComposeNotices(
                 read->AlertKind ? Variant(read->AlertKind) : Variant(read->Recipients), outcome, &problem)) {
            StoredNotice stored{n.Recipient,   n.Address,    n.Subject, n.Body,
                                job.RequestNo, run.RunIndex, now.Val,   {}};
            switch (n.Kind) {
            case NoticeKind::Message:
                finish.Messages.push_back(std::move(stored));
                break;
            case NoticeKind::Sms:
                finish.Sms.push_back(std::move(stored));
                break;
            case NoticeKind::Mail:
                // With neither a sender nor a maildir, the mail is dropped, logged and counted as
                // failed.
                if (!FOptions.SendMail && FOptions.Maildir.empty()) {
                    Log(what + ": no maildir for the mail to " + n.Recipient, true);
                    Tell(ProducerEvent::MailFailed);
                    break;
                }
                try {
                    if (FOptions.SendMail)
                        FOptions.SendMail(outcome, n);
                    else
                        DeliverMail(FOptions.Maildir, outcome, n);
                } catch (const std::exception& e) {
                    Log(what + ": mail to " + n.Recipient + " not delivered: " + e.what(), true);
                    Tell(ProducerEvent::MailFailed);
                }
                break;
            }
        }
        if (!problem.empty()) Log(what + ": no notices: " + problem, true);
    }
    if (finish.Suspend) {
        // The owner learns of the suspension whatever the job's recipients are: a system message.
        const bool told = std::any_of(finish.Messages.begin(), finish.Messages.end(),
                                      [&](const StoredNotice& n) { return n.Recipient == m.UserId; });
        // Every notice composed for entry 2 is stored as a message, whatever its kind.
        if (!told)
            for (const TNotice& n : ComposeNotices(Variant(2), outcome))
                finish.Messages.push_back(StoredNotice{
                    n.Recipient, n.Address, n.Subject, n.Body, job.RequestNo, run.RunIndex, now.Val, {}});
    }

    const double seconds = SecondsSince(started);
    char took[32];
    std::snprintf(took, sizeof took, "%.1f", seconds);
    std::optional<RunClaim> next;
    try {
        // FinishRunAndClaim records the run and claims the next due one together; false from
        // either call means the claim was lost.
        const bool recorded =
            claimNext ? FStore->FinishRunAndClaim(finish, FClock().Val, FOptions.LeaseSeconds / 86400.0, next)
                      : FStore->FinishRun(finish);
        if (!recorded) {
            Log(what + ": the claim was lost before the run was recorded; another worker produces it", true);
            return std::nullopt;
        }
    } catch (const std::exception& e) {
        // Not recorded: the claim stays and runs out, and the run is produced again.
        Log(what + ": cannot record the run: " + e.what(), true);
        // Returning nullopt ends the worker's chain; it claims again on its next loop.
        return std::nullopt;
    }
    // Claimed counts only runs that were recorded.
    if (tally) ++tally->Claimed;
    if (missed) {
        const size_t also = finish.AlsoMissed.size();
        // Counts the run and those recorded beside it. For example, run 5 with 2 more gives 3 and
        // "runs 6 to 7 as well".
        Tell(ProducerEvent::RunsMissed, 1 + also);
        const std::string line =
            what + " missed (" + error + ")" +
            (also ? ", runs " + std::to_string(run.RunIndex + 1) + " to " +
                        std::to_string(run.RunIndex + static_cast<int64_t>(also)) + " as well"
                  : std::string());
        Log(line);
        if (tally) {
            tally->Missed += 1 + also;
            tally->Lines.push_back(line);
        }
        // A missed run leaves before the done or failed line and RunRecorded.
        return next;
    }
    Log(what + (produced ? " done in " : " failed after ") + took + " s" +
            (produced ? (files.empty() ? std::string() : ": " + files) : ": " + error),
        !produced);
    const std::string retry =
        finish.RetryAt ? what + ": attempt " + std::to_string(run.Attempts) + " of " +
                             std::to_string(FOptions.MaxAttempts) + " failed; tried again at " +
                             rt::FormatDateTime("yyyy-mm-dd hh:nn:ss", rt::TDateTime(*finish.RetryAt))
                       : std::string();
    if (finish.RetryAt) {
        Tell(ProducerEvent::Retry);
        Log(retry, true);
    }
    // Each recorded, unmissed run lands in exactly one of produced, retried or failed.
    if (tally) {
        if (produced)
            ++tally->Produced;
        else if (finish.RetryAt)
            ++tally->Retried;
        else
            ++tally->Failed;
        if (!produced)
            tally->Lines.push_back(finish.RetryAt ? retry + ": " + error : what + " failed: " + error);
    }
    if (finish.Suspend)
        Log(what + ": the job is suspended after " + std::to_string(outcome.SuspendedAfter) +
                " failed runs in a row; its runs wait until it is resumed",
            true);
    // RunRecorded hears of produced and failed runs, not missed ones.
    if (FOptions.RunRecorded) FOptions.RunRecorded(produced, seconds);
    return next;
}

RunPrint TProducer::PrintRun(const std::string& files, const std::string& what) {
    RunPrint print;
    print.File = PdfAmong(files);
    // Errors are checked in order: no PDF among the files, then no print function. The title is
    // the file's stem, so "/r/P1x.pdf" is printed as "P1x".
    if (print.File.empty())
        print.Error = "没有可打印的 PDF 报表";
    else if (!FOptions.Print)
        print.Error = "本服务器不打印报表";
    if (print.Error.empty()) {
        try {
            const PrintedJob job =
                FOptions.Print(print.File, std::filesystem::path(print.File).stem().string());
            print.Queue = job.Queue;
            print.JobId = job.JobId;
        } catch (const std::exception& e) {
            print.Error = e.what();
        }
    }
    if (print.Error.empty())
        Log(what + " printed on " + print.Queue + " as job " + std::to_string(print.JobId));
    else {
        Log(what + ": not printed: " + print.Error, true);
        Tell(ProducerEvent::PrintFailed);
    }
    return print;
}

void TProducer::PlanAfterFailure(const RunClaim& claim, bool readable, RunFinish& finish,
                                 TRunOutcome& outcome) {
    const RunRecord& run = claim.Run;
    // A job that cannot be read fails the same way every time: not tried again.
    if (readable && FOptions.RetryDelaySeconds > 0 && run.Attempts < FOptions.MaxAttempts) {
        // The delay is RetryDelaySeconds × 2^(Attempts−1), with the exponent capped at 20. With
        // 300 s: attempt 1 waits 300 s and attempt 2 waits 600 s; attempt 3 of 3 is not retried.
        const double delay = FOptions.RetryDelaySeconds * std::ldexp(1.0, std::min(run.Attempts - 1, 20));
        finish.RetryAt = finish.FinishedAt + delay / 86400.0;
        return;
    }
    // The run has failed for good. A job that goes on is suspended after enough failed runs in a row.
    const int limit = FOptions.SuspendAfterFailedRuns;
    // Only a run that failed for good and a job with a next run count toward suspension; retries
    // do not.
    if (limit <= 0 || !finish.Next) return;
    try {
        // Earlier failures in a row, counted up to limit, plus this one. With limit 3 and two
        // earlier failures, the count is 3 and the job is suspended.
        const int inARow = FStore->FailedRunsInARow(claim.Job.RequestNo, limit) + 1;
        if (inARow < limit) return;
        finish.Suspend = true;
        outcome.SuspendedAfter = inARow;
    } catch (const std::exception& e) {
        // If the count cannot be read, the job is not suspended this time.
        Log(claim.Job.RequestNo + ": cannot count its failed runs: " + e.what(), true);
    }
}

namespace {

std::string FormatDays(double days) {
    char text[32];
    // "%g" drops trailing zeros: 1 gives "1" and 0.5 gives "0.5".
    std::snprintf(text, sizeof text, "%g", days);
    return text;
}

} // namespace

TRetentionSweep TProducer::SweepExpired() {
    // The time is read once, so both steps measure age from the same moment.
    const double now = FClock().Val;
    // Ended first: a request ended now goes with the other ended jobs once it is as old as they are.
    const size_t abandoned = EndAbandonedRequests(*FStore, now, FOptions.RegisteredDays);
    if (abandoned)
        Log("ended " + std::to_string(abandoned) +
                " registered request(s) that their client left unfinished " + "for more than " +
                FormatDays(FOptions.RegisteredDays) + " day(s)",
            true);
    TRetentionSweep done;
    // The sweep gets Stopping, so Stop can end it between batches; with KeepDays 0 only abandoned
    // requests are ended.
    if (FOptions.KeepDays > 0)
        done = appsrv::SweepExpired(
            *FStore, FOptions.ReportDir, now - FOptions.KeepDays,
            [this](const std::string& line) { Log(line, true); }, [this] { return Stopping(); });
    // Set after the sweep's result is assigned, which would otherwise overwrite it.
    done.Abandoned = abandoned;
    return done;
}

void TProducer::Sleep(double seconds) {
    std::unique_lock lock(FStopMutex);
    // Returns early when Stop sets FStopping and notifies.
    FStopChanged.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return FStopping; });
}

void TProducer::Start(int workers) {
    {
        std::lock_guard lock(FStopMutex);
        // Cleared first, so a producer that was stopped (which also empties FThreads) can be
        // started again.
        FStopping = false;
    }
    const auto stopping = [this] { return Stopping(); };
    FThreads.emplace_back([this, stopping] {
        while (!stopping()) {
            try {
                FScheduler.PlanNewJobs();
            } catch (const std::exception& e) {
                Log(std::string("cannot plan new jobs: ") + e.what(), true);
            }
            Sleep(FOptions.PollSeconds);
        }
    });
    // The sweep has a thread of its own: however much it has to remove, new jobs are planned meanwhile.
    if (FOptions.KeepDays > 0 || FOptions.RegisteredDays > 0)
        FThreads.emplace_back([this, stopping] {
            while (!stopping()) {
                try {
                    const TRetentionSweep done = SweepExpired();
                    if (done.Runs || done.Jobs || done.Files)
                        Log("removed " + std::to_string(done.Runs) + " run(s), " +
                            std::to_string(done.Files) + " report file(s) and " + std::to_string(done.Jobs) +
                            " job(s) older than " +
                            std::to_string(static_cast<long long>(FOptions.KeepDays)) + " days" +
                            (done.Stopped ? " before the server stopped" : ""));
                } catch (const std::exception& e) {
                    Log(std::string("cannot remove expired runs: ") + e.what(), true);
                }
                // Never sweeps more often than the poll interval.
                Sleep(std::max(FOptions.SweepSeconds, FOptions.PollSeconds));
            }
        });
    // Workers are numbered from 1, so their ids never match worker 0 of ProduceUntilIdle.
    for (int i = 1; i <= workers; ++i)
        FThreads.emplace_back([this, stopping, i] {
            while (!stopping()) {
                bool busy = false;
                try {
                    busy = ProduceDue(i) > 0;
                } catch (const std::exception& e) {
                    Log(std::string("cannot claim a run: ") + e.what(), true);
                }
                // A worker that produced something loops straight into the next claim; only an
                // idle or failed claim waits.
                if (!busy) Sleep(FOptions.PollSeconds);
            }
        });
}

void TProducer::Stop() {
    {
        std::lock_guard lock(FStopMutex);
        FStopping = true;
    }
    // Wakes every Sleep at once. A worker in the middle of a run finishes it without claiming
    // another.
    FStopChanged.notify_all();
    for (std::thread& t : FThreads)
        if (t.joinable()) t.join();
    // Emptied so that a later Start begins with only its own threads.
    FThreads.clear();
}

} // namespace appsrv
