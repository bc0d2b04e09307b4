#pragma once
// kvx-appserver as a user runs it, for the tests: a separate process on a free port with a database of
// the test's (a file or a PostgreSQL address), its output read line by line, killed when the object goes.
#include "ReportCounter.h"

#include "data/SocketConnection.h"

#include <csignal>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kvxtest {

using rt::TSocketConnection;

// How the daemon is started besides its database: more arguments, the key in its environment, a limit
// on its descriptors.
struct DaemonSetup {
    std::vector<std::string> Args;
    const char* Key = nullptr; // KVX_APPSERVER_KEY, unset when null
    rlim_t MaxFiles = 0;
    bool Create = true; // --create: a store is made when there is none at the address
};

class TDaemon {
public:
    explicit TDaemon(const std::string& db, const DaemonSetup& setup = {}) {
        int out[2], err[2];
        if (::pipe(out) != 0 || ::pipe(err) != 0) return;
        FPid = ::fork();
        if (FPid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(err[1], STDERR_FILENO);
            for (int fd : {out[0], out[1], err[0], err[1]}) ::close(fd);
            if (setup.Key)
                ::setenv("KVX_APPSERVER_KEY", setup.Key, 1);
            else
                ::unsetenv("KVX_APPSERVER_KEY");
            if (setup.MaxFiles) {
                const rlimit limit{setup.MaxFiles, setup.MaxFiles};
                ::setrlimit(RLIMIT_NOFILE, &limit);
            }
            const std::string exe = std::string(KVX_BIN_DIR) + "/kvx-appserver";
            std::vector<std::string> args = {exe, "--port", "0", "--db", db};
            if (setup.Create) args.push_back("--create");
            args.insert(args.end(), setup.Args.begin(), setup.Args.end());
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(exe.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        FOut = out[0];
        FErr = err[0];
        // The first line names the port: "... serving <name> on <address>:<port>, database ...".
        const std::string line = ReadLine();
        const auto comma = line.find(", database");
        const auto colon = line.rfind(':', comma);
        if (comma != std::string::npos && colon != std::string::npos)
            FPort = std::stoi(line.substr(colon + 1));
    }
    ~TDaemon() {
        if (FPid > 0) {
            ::kill(FPid, SIGKILL);
            Wait();
        }
        if (FOut >= 0) ::close(FOut);
        if (FErr >= 0) ::close(FErr);
    }
    pid_t Pid() const { return FPid; }
    int Port() const { return FPort; }
    // Opens a client connection to the module the daemon serves.
    void Connect(TSocketConnection& conn) const {
        conn.SetAddress("127.0.0.1");
        conn.SetPort(FPort);
        conn.SetServerName(appsrv::kProgId);
        conn.Open();
    }
    void Signal(int sig) { ::kill(FPid, sig); }
    int Wait() {
        int status = 0;
        ::waitpid(FPid, &status, 0);
        FPid = -1;
        return status;
    }
    // One line of the daemon's output, waiting at most ten seconds for it.
    std::string ReadLine() { return ReadLineOf(FOut); }
    std::string ReadErrorLine() { return ReadLineOf(FErr); }

private:
    static std::string ReadLineOf(int fd) {
        std::string line;
        char c;
        while (line.size() < 1000) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 10000) <= 0 || ::read(fd, &c, 1) != 1 || c == '\n') break;
            line += c;
        }
        return line;
    }

    pid_t FPid = -1;
    int FOut = -1;
    int FErr = -1;
    int FPort = -1;
};

} // namespace kvxtest
