#pragma once
// A throw-away PostgreSQL cluster for the tests that need a real server: created with the
// distribution's initdb in a temporary folder, listening on a unix socket in that folder only (no TCP
// port, so parallel tests never collide), and removed with its files when the object goes.
//
// The server refuses to run as root: a test running as root runs it as the "postgres" account that
// the distribution's server package creates. Where no server can run at all (the package is missing,
// root without that account), Start() gives the reason and the caller skips with it.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <memory>
#include <pwd.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kvxtest {

class PgCluster {
public:
    // The newest server installation under /usr/lib/postgresql, or empty.
    static std::filesystem::path ServerBinDir() {
        std::filesystem::path best;
        int bestVersion = -1;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
            const int v = std::atoi(e.path().filename().c_str());
            if (v > bestVersion && std::filesystem::exists(e.path() / "bin" / "postgres")) {
                bestVersion = v;
                best = e.path() / "bin";
            }
        }
        return best;
    }

    // A running cluster, or null with the reason in *why.
    static std::unique_ptr<PgCluster> Start(std::string* why) {
        std::unique_ptr<PgCluster> c(new PgCluster);
        if (!c->Init(why)) return nullptr;
        return c;
    }

    ~PgCluster() {
        if (FStarted) Run({(FBin / "pg_ctl").string(), "-D", FData, "-m", "immediate", "-w", "stop"});
        std::error_code ignored;
        std::filesystem::remove_all(FDir, ignored);
    }
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

    // libpq settings of the cluster's "postgres" database as its superuser "kvx".
    std::string ConnInfo(const std::string& database = "postgres") const {
        return "host=" + FDir + " port=5432 user=kvx dbname=" + database;
    }
    // The same as an address: postgresql://kvx@/DB?host=FOLDER
    std::string Url(const std::string& database = "postgres") const {
        return "postgresql://kvx@/" + database + "?host=" + FDir + "&port=5432";
    }
    const std::string& Folder() const { return FDir; }
    // Stops the server the way an administrator restarting it does (open sessions are ended) and starts
    // it again; false when it did not come back.
    bool Restart() const {
        return Run({(FBin / "pg_ctl").string(), "-D", FData, "-m", "fast", "-w", "-t", "60", "restart"}) == 0;
    }
    // Stops the server as an administrator does (sessions are ended) and leaves it stopped; Start brings
    // it back. False when it did not stop or start.
    bool Stop() const {
        return Run({(FBin / "pg_ctl").string(), "-D", FData, "-m", "fast", "-w", "-t", "60", "stop"}) == 0;
    }
    bool Start() const {
        const std::string options = "-k " + FDir + " -c listen_addresses='' -p 5432";
        return Run({(FBin / "pg_ctl").string(), "-D", FData, "-o", options, "-l", FDir + "/server.log", "-w",
                    "-t", "60", "start"}) == 0;
    }
    // The server's log (start-up failures land here).
    std::string Log() const {
        std::ifstream in(FDir + "/server.log");
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    PgCluster() = default;

    bool Init(std::string* why) {
        FBin = ServerBinDir();
        if (FBin.empty()) {
            *why = "no PostgreSQL server under /usr/lib/postgresql (Debian package postgresql)";
            return false;
        }
        if (geteuid() == 0) {
            const passwd* pw = getpwnam("postgres");
            if (!pw) {
                *why = "running as root and there is no \"postgres\" account to run the server as";
                return false;
            }
            FUid = pw->pw_uid;
            FGid = pw->pw_gid;
        }
        std::string pattern = (std::filesystem::temp_directory_path() / "kvx-pg-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            *why = "cannot make a temporary folder";
            return false;
        }
        FDir = pattern;
        FData = FDir + "/data";
        if (FUid && chown(FDir.c_str(), FUid, FGid) != 0) {
            *why = "cannot hand the folder " + FDir + " to the postgres account";
            return false;
        }
        if (Run({(FBin / "initdb").string(), "-D", FData, "-U", "kvx", "-A", "trust", "-E", "UTF8",
                 "--no-locale", "--no-sync"}) != 0) {
            *why = "initdb failed (see " + FDir + "/server.log)";
            return false;
        }
        if (!Start()) {
            *why = "the server did not start: " + Log();
            return false;
        }
        FStarted = true;
        return true;
    }

    // Runs a server program as the account the server runs as; its output goes to the log.
    int Run(const std::vector<std::string>& args) const {
        const pid_t pid = fork();
        if (pid < 0) return -1;
        if (pid == 0) {
            const int log = open((FDir + "/tool.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (log >= 0) {
                dup2(log, 1);
                dup2(log, 2);
            }
            if (FUid) {
                if (setgroups(0, nullptr) != 0 || setgid(FGid) != 0 || setuid(FUid) != 0) _exit(126);
            }
            std::vector<char*> argv;
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::filesystem::path FBin;
    std::string FDir, FData;
    uid_t FUid = 0;
    gid_t FGid = 0;
    bool FStarted = false;
};

// One cluster for the whole test program, started at the first need and stopped when the program ends;
// null (the reason in *why) where no server can run.
inline PgCluster* SharedPgCluster(std::string* why = nullptr) {
    static std::string reason;
    static const std::unique_ptr<PgCluster> cluster = PgCluster::Start(&reason);
    if (why) *why = reason;
    return cluster.get();
}

} // namespace kvxtest
