#pragma once
// Host sessions as separate processes, and a kvx-appserver on a free loopback port, for the tests that
// run the report module in the host program against the real application server.
#include "HostDbFixture.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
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

// kvx-appserver on a free loopback port, stopped at the end.
class AppServer {
public:
    explicit AppServer(const std::filesystem::path& dir, std::vector<std::string> extra = {}) : FDir(dir) {
        std::vector<std::string> args{"--address", "127.0.0.1", "--port", "0", "--db", DbPath().string()};
        args.insert(args.end(), extra.begin(), extra.end());
        FPid = Start(dir, "appserver", BinDir() + "/kvx-appserver", args);
        // "kvx-appserver: serving ... on 127.0.0.1:PORT, database ..."
        for (int i = 0; i < 200 && FPort == 0; ++i) {
            const std::string out = ReadFile(dir / "appserver.out");
            const auto at = out.find("127.0.0.1:");
            if (at != std::string::npos) FPort = std::atoi(out.c_str() + at + 10);
            if (FPort == 0) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
    ~AppServer() {
        kill(FPid, SIGTERM);
        Finish(FDir, "appserver", FPid);
    }
    int Port() const { return FPort; }
    std::filesystem::path DbPath() const { return FDir / "server.db"; }

private:
    std::filesystem::path FDir;
    pid_t FPid = -1;
    int FPort = 0;
};

} // namespace kvx::host::test
