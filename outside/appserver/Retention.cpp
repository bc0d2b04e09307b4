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
                             const std::function<void(const std::string&)>& log) {
    constexpr size_t kBatch = 500;
    TRetentionSweep done;
    for (;;) {
        const std::vector<RunRecord> runs = store.ExpiredRuns(before, kBatch);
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
        const RemovedCount removed = store.RemoveExpired(runs, before);
        done.Runs += removed.Runs;
        done.Jobs += removed.Jobs;
        // A batch none of which could be removed (changed since it was read) would be read again.
        if (runs.size() < kBatch || removed.Runs == 0) return done;
    }
}

} // namespace appsrv
