#pragma once
// kvx-appweb (the application server's web side) on a free loopback port for the tests that fetch over
// real HTTP: started with the given options (--store, --erp-db, --download-area), stopped (SIGTERM, then
// waited for) when the object goes.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kvxtest {

class AppWebProcess {
public:
    // Port() is 0 when the daemon did not come up; Errors() then tells why.
    explicit AppWebProcess(const std::filesystem::path& dir, std::vector<std::string> options = {})
        : FOut(dir / "appweb.out"), FErr(dir / "appweb.err") {
        std::vector<std::string> args{Program(), "--address", "127.0.0.1", "--port", "0"};
        args.insert(args.end(), options.begin(), options.end());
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
        // "kvx-appweb: serving on 127.0.0.1:PORT, ..."
        for (int i = 0; i < 400 && FPort == 0 && FPid > 0; ++i) {
            if (waitpid(FPid, nullptr, WNOHANG) == FPid) FPid = -1; // it gave up
            const std::string out = Read(FOut);
            const auto at = out.find("127.0.0.1:");
            if (at != std::string::npos) FPort = std::atoi(out.c_str() + at + 10);
            if (FPort == 0) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
    ~AppWebProcess() {
        if (FPid > 0) {
            kill(FPid, SIGTERM);
            waitpid(FPid, nullptr, 0);
        }
    }
    AppWebProcess(const AppWebProcess&) = delete;
    AppWebProcess& operator=(const AppWebProcess&) = delete;

    int Port() const { return FPort; }
    // The base address of the download area and the web report site.
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(FPort); }
    std::string Errors() const { return Read(FErr); }

    static std::string Program() {
        const char* env = std::getenv("KVX_BIN_DIR");
        return std::string(env && *env ? env : KVX_BIN_DIR) + "/kvx-appweb";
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
};

} // namespace kvxtest
