#pragma once
// Host sessions as separate processes, and a kvx-appserver on a free loopback port, for the tests that
// run the report module in the host program against the real application server.
#include "HostDbFixture.h"
#include "common/ServiceProcess.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kvx::host::test {

inline std::string BinDir() {
    const char* env = std::getenv("KVX_BIN_DIR");
    return env && *env ? env : KVX_BIN_DIR;
}

struct SessionRun {
    int Status = -1;
    std::string Out, Err;
};

// Starts a program with stdout and stderr into files of dir; returns its process id.
inline pid_t Start(const std::filesystem::path& dir, const std::string& tag, const std::string& program,
                   const std::vector<std::string>& args) {
    const std::string out = (dir / (tag + ".out")).string();
    const std::string err = (dir / (tag + ".err")).string();
    const pid_t pid = fork();
    if (pid == 0) {
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, 1);
        dup2(e, 2);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

inline SessionRun Finish(const std::filesystem::path& dir, const std::string& tag, pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), ReadFile(dir / (tag + ".out")),
            ReadFile(dir / (tag + ".err"))};
}

// kvx-appserver on a free loopback port with its database in dir, stopped at the end; its output goes to
// appserver.out and appserver.err in dir. It produces nothing unless extra asks for workers.
class AppServer {
public:
    explicit AppServer(const std::filesystem::path& dir, std::vector<std::string> extra = {})
        : FDir(dir), FProcess("kvx-appserver", dir, "appserver", Options(DbPath(), std::move(extra))) {}
    // 0 when the server did not come up.
    int Port() const { return FProcess.Port(); }
    std::filesystem::path DbPath() const { return FDir / "server.db"; }

private:
    static std::vector<std::string> Options(const std::filesystem::path& db, std::vector<std::string> extra) {
        std::vector<std::string> options{"--db", db.string(), "--create"};
        // The sessions check what the form stores; a daemon producing the jobs meanwhile would change
        // them under the test. Production is tested where it is asked for.
        if (std::find(extra.begin(), extra.end(), "--workers") == extra.end())
            options.insert(options.end(), {"--workers", "0"});
        options.insert(options.end(), extra.begin(), extra.end());
        return options;
    }
    std::filesystem::path FDir;
    kvxtest::ServiceProcess FProcess;
};

} // namespace kvx::host::test
