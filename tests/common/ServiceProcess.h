#pragma once
// A daemon of this project (kvx-appweb, kvx-portal, ...) on a free loopback port for the tests that talk
// to it over real HTTP: started from the folder of the programs with "--address 127.0.0.1 --port 0" and
// the test's options, its standard output and error into files of the test's folder; the port is taken
// from its start-up line ("...127.0.0.1:PORT..."). Stopped (SIGTERM, then waited for) when the object
// goes.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kvxtest {

// A loopback port that nothing listens on (bound for a moment by the system's choice, then closed).
inline int ClosedPort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

class ServiceProcess {
public:
    // Program: the file name in the programs' folder (KVX_BIN_DIR); its output goes to <tag>.out and
    // <tag>.err in dir. Port() is 0 when the daemon did not come up; Errors() then tells why.
    ServiceProcess(const std::string& program, const std::filesystem::path& dir, const std::string& tag,
                   const std::vector<std::string>& options)
        : FOut(dir / (tag + ".out")), FErr(dir / (tag + ".err")) {
        std::vector<std::string> args{ProgramPath(program), "--address", "127.0.0.1", "--port", "0"};
        args.insert(args.end(), options.begin(), options.end());
        // An earlier daemon's output must not be taken for this one's.
        std::filesystem::remove(FOut);
        FPid = fork();
        if (FPid == 0) {
            const int o = open(FOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = open(FErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(o, 1);
            dup2(e, 2);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        for (int i = 0; i < 400 && FPort == 0 && FPid > 0; ++i) {
            if (waitpid(FPid, &FStatus, WNOHANG) == FPid) FPid = -1; // it gave up
            const std::string out = Read(FOut);
            const auto at = out.find("127.0.0.1:");
            if (at != std::string::npos) FPort = std::atoi(out.c_str() + at + 10);
            if (FPort == 0) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
    ~ServiceProcess() {
        if (!Stop(std::chrono::seconds(10))) ADD_FAILURE() << "the daemon did not stop on SIGTERM";
    }
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    // SIGTERM, and waits for the daemon to end; one still running after within is killed (SIGKILL)
    // and answers false.
    bool Stop(std::chrono::milliseconds within) {
        if (FPid <= 0) return true;
        kill(FPid, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (waitpid(FPid, &FStatus, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(FPid, SIGKILL);
                waitpid(FPid, &FStatus, 0);
                FPid = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        FPid = -1;
        return true;
    }

    int Port() const { return FPort; }
    // "http://127.0.0.1:PORT".
    std::string Origin() const { return "http://127.0.0.1:" + std::to_string(FPort); }
    // What the daemon wrote to its standard error so far, and to its standard output.
    std::string Errors() const { return Read(FErr); }
    std::string Output() const { return Read(FOut); }
    // The daemon's process id, -1 once it has ended.
    pid_t Pid() const { return FPid; }
    // The exit status of a daemon that gave up before it served, else -1.
    int ExitStatus() const { return FPid == -1 && WIFEXITED(FStatus) ? WEXITSTATUS(FStatus) : -1; }
    // Sends the daemon a signal; false when it is not running.
    bool Signal(int sig) const { return FPid > 0 && kill(FPid, sig) == 0; }
    // Whether the daemon still runs.
    bool Running() {
        if (FPid > 0 && waitpid(FPid, nullptr, WNOHANG) == FPid) FPid = -1;
        return FPid > 0;
    }

    // The program beside the test programs (or in $KVX_BIN_DIR).
    static std::string ProgramPath(const std::string& program) {
        const char* env = std::getenv("KVX_BIN_DIR");
        return std::string(env && *env ? env : KVX_BIN_DIR) + "/" + program;
    }

private:
    static std::string Read(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::filesystem::path FOut, FErr;
    pid_t FPid = -1;
    int FPort = 0;
    int FStatus = -1;
};

} // namespace kvxtest
