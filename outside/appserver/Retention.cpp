#include "Retention.h"

#include <filesystem>
#include <sstream>

namespace appsrv {

namespace fs = std::filesystem;

bool IsInsideFolder(const std::string& path, const std::string& folder) {
    if (path.empty() || folder.empty()) return false;
    std::error_code ec;
    fs::path base = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    if (ec) return false;
    if (!base.has_filename()) base = base.parent_path(); // a trailing "/"
    const fs::path file = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec) return false;
    const fs::path relative = file.lexically_relative(base);
    return !relative.empty() && relative != "." && *relative.begin() != "..";
}

size_t EndAbandonedRequests(IStore& store, double now, double days) {
    if (!(days > 0)) return 0;
    return store.EndAbandonedRequests(now - days, now, "客户端登记后未完成此请求，已由服务器结束");
}

TRetentionSweep SweepExpired(IStore& store, const std::string& reportDir, double before,
                             const std::function<void(const std::string&)>& log,
                             const std::function<bool()>& stopping) {
    constexpr size_t kBatch = 500;
    TRetentionSweep done;
    const auto stop = [&] { return stopping && stopping() && (done.Stopped = true); };
    // Each batch starts where the one before ended: the runs it passed, removed or not, are not read
    // again.
    SweepPosition position;
    for (;;) {
        if (stop()) return done;
        const std::vector<RunRecord> runs = store.ExpiredRuns(before, kBatch, &position);
        // The files go first: a file whose run is gone could not be found again.
        for (const RunRecord& run : runs) {
            std::istringstream files(run.ReportFile);
            for (std::string file; std::getline(files, file, ';');) {
                if (file.empty()) continue;
                std::error_code ec;
                if (!IsInsideFolder(file, reportDir)) {
                    ++done.FilesLeft;
                    if (log)
                        log("report file " + file + " of " + run.RequestNo + " run " +
                            std::to_string(run.RunIndex) + " is outside the report folder; not removed");
                } else if (fs::remove(file, ec)) {
                    ++done.Files;
                } else if (ec) {
                    ++done.FilesLeft;
                    if (log) log("cannot remove the report file " + file + ": " + ec.message());
                }
            }
        }
        if (!runs.empty()) {
            const RemovedCount removed = store.RemoveExpired(runs, before);
            done.Runs += removed.Runs;
            done.Jobs += removed.Jobs;
        }
        if (runs.size() < kBatch) break;
    }
    // Then the ended jobs that had no run to go with, a window of keys at a time.
    std::string after;
    do {
        if (stop()) return done;
        const EndedJobsStep step = store.RemoveEndedJobs(before, after, kBatch);
        done.Jobs += step.Jobs;
        after = step.Last;
    } while (!after.empty());
    return done;
}

} // namespace appsrv
