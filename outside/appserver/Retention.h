#pragma once
// Removing what the server no longer needs to keep: runs that finished before a moment, their report
// files, and the jobs that ended before it. A run in progress ("due" or "running") is never removed,
// nor the latest recorded run of a job that goes on (its last result). Report files are removed only
// where they lie inside the report folder: the paths come from the store, and a path leading elsewhere
// (another folder, "..", a link out of the folder) is left alone.
#include "StoreInterface.h"

#include <functional>
#include <string>

namespace appsrv {

struct TRetentionSweep {
    size_t Runs = 0, Jobs = 0, Files = 0;
    size_t FilesLeft = 0; // named by a removed run but outside the report folder, or not removable
    size_t Abandoned = 0; // registered requests ended (EndAbandonedRequests)
    bool Stopped = false; // left unfinished because the server stops
};

// Ends the requests a client registered (Request1) and left "registered" for longer than days before
// now: a client completes its request with UpdateStatus1 within minutes, so such a request belongs to a
// client that died. Each becomes "failed" with a text saying so (a late UpdateStatus1 still records its
// outcome) and goes with the other ended jobs once it is older than the retention. The count; nothing
// when days is not above 0.
size_t EndAbandonedRequests(IStore& store, double now, double days);

// Whether path names a file inside folder (both made absolute, "." and ".." and links resolved); false
// for the folder itself and for an empty folder or path.
bool IsInsideFolder(const std::string& path, const std::string& folder);

// Removes the runs that finished before the moment before with their report files inside reportDir,
// then the jobs that ended before it with no run left; problems (a file left) go to log. It works in
// batches of a few hundred, each in its own short transaction and starting where the one before ended,
// so that production goes on meanwhile; it stops between two batches once stopping says so.
TRetentionSweep SweepExpired(IStore& store, const std::string& reportDir, double before,
                             const std::function<void(const std::string&)>& log = {},
                             const std::function<bool()>& stopping = {});

} // namespace appsrv
