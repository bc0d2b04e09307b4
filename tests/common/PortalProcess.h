#pragma once
// kvx-portal on a free loopback port for the tests that call the portal web service over real HTTP:
// started with a seed, stopped (SIGTERM, then waited for) when the object goes.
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

class PortalProcess {
public:
    // Seed: SQL run on the portal's database (in memory unless extra names --db); extra: more options
    // (--encoding GB2312, ...). Port() is 0 when the portal did not come up.
    explicit PortalProcess(const std::filesystem::path& dir, const std::string& seedSql,
                           std::vector<std::string> extra = {})
        : FOut(dir / "portal.out"), FErr(dir / "portal.err") {
        const std::string seed = (dir / "portal-seed.sql").string();
        std::ofstream(seed, std::ios::binary) << seedSql;
        std::vector<std::string> args{Program(), "--address", "127.0.0.1", "--port", "0", "--seed", seed};
        args.insert(args.end(), extra.begin(), extra.end());
        // An earlier portal's output must not be taken for this one's.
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
        // "kvx-portal: serving PORTAL.getAllUser on 127.0.0.1:PORT, database ..."
        for (int i = 0; i < 400 && FPort == 0 && FPid > 0; ++i) {
            if (waitpid(FPid, nullptr, WNOHANG) == FPid) FPid = -1; // it gave up
            const std::string out = Read(FOut);
            const auto at = out.find("127.0.0.1:");
            if (at != std::string::npos) FPort = std::atoi(out.c_str() + at + 10);
            if (FPort == 0) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
    ~PortalProcess() {
        if (FPid > 0) {
            kill(FPid, SIGTERM);
            waitpid(FPid, nullptr, 0);
        }
    }
    PortalProcess(const PortalProcess&) = delete;
    PortalProcess& operator=(const PortalProcess&) = delete;

    int Port() const { return FPort; }
    // The service address to call, as the 'Portal WS' setting holds it.
    std::string Address() const { return "http://127.0.0.1:" + std::to_string(FPort) + "/portal"; }
    // What the portal wrote to its standard error so far.
    std::string Errors() const { return Read(FErr); }

    // The program beside the test programs.
    static std::string Program() {
        const char* env = std::getenv("KVX_BIN_DIR");
        return std::string(env && *env ? env : KVX_BIN_DIR) + "/kvx-portal";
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
