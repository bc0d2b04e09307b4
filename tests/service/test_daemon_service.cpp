// The daemons under a service manager: a misspelt key of their configuration file stops them with the
// file, the line and the key (exit status 2, which the units do not restart on); they say READY=1 once
// they listen, on the port they listen on, and STOPPING=1 when told to stop.
#include "common/ServiceProcess.h"
#include "common/TestEnv.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

namespace {

using kvxtest::ServiceProcess;
using kvxtest::TempDir;

struct Daemon {
    const char* Program;
    std::vector<std::string> Options; // besides --address and --port, in dir "<dir>"
};

std::vector<Daemon> Daemons() {
    std::vector<Daemon> all = {
        {"kvx-appserver", {"--db", "<dir>store.db", "--create", "--workers", "0"}},
        {"kvx-appweb", {}},
    };
#ifdef KVX_HAS_PORTAL
    all.push_back({"kvx-portal", {}});
#endif
    return all;
}

std::vector<std::string> InDir(std::vector<std::string> options, const std::string& dir) {
    for (std::string& o : options)
        if (o.rfind("<dir>", 0) == 0) o = dir + o.substr(5);
    return options;
}

TEST(DaemonConfig, AMisspeltKeyNamesTheKeyTheFileAndTheLine) {
    for (const Daemon& d : Daemons()) {
        SCOPED_TRACE(d.Program);
        TempDir dir;
        const std::string file = dir.Write("daemon.conf", "# settings\naddress = 127.0.0.1\n\nprot = 7000\n");
        std::vector<std::string> options = InDir(d.Options, dir.Path());
        options.insert(options.end(), {"--config", file});
        ServiceProcess daemon(d.Program, dir.Path(), "bad", options);
        EXPECT_EQ(daemon.Port(), 0);
        EXPECT_EQ(daemon.ExitStatus(), 2);
        EXPECT_NE(daemon.Errors().find(file + ":4: unknown key \"prot\" (did you mean \"port\"?)"),
                  std::string::npos)
            << daemon.Errors();
    }
}

// A datagram socket standing for the service manager's notification socket (NOTIFY_SOCKET).
class NotifySocket {
public:
    explicit NotifySocket(const std::string& path) : FFd(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        path.copy(a.sun_path, sizeof a.sun_path - 1);
        if (bind(FFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            ADD_FAILURE() << "cannot bind " << path;
    }
    ~NotifySocket() { close(FFd); }
    NotifySocket(const NotifySocket&) = delete;
    NotifySocket& operator=(const NotifySocket&) = delete;

    // The next message, or "" when none comes within a few seconds.
    std::string Next() const {
        pollfd p{FFd, POLLIN, 0};
        if (poll(&p, 1, 10000) != 1) return {};
        char buffer[4096];
        const ssize_t n = recv(FFd, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    }

private:
    int FFd;
};

TEST(DaemonReadiness, ReadyOnceListeningAndStoppingWhenTold) {
    for (const Daemon& d : Daemons()) {
        SCOPED_TRACE(d.Program);
        TempDir dir;
        NotifySocket manager(dir.File("notify"));
        kvxtest::ScopedEnv socket("NOTIFY_SOCKET", dir.File("notify"));
        {
            ServiceProcess daemon(d.Program, dir.Path(), "ready", InDir(d.Options, dir.Path()));
            ASSERT_NE(daemon.Port(), 0) << daemon.Errors();
            EXPECT_EQ(manager.Next(),
                      "READY=1\nSTATUS=serving on 127.0.0.1:" + std::to_string(daemon.Port()));
        } // SIGTERM
        EXPECT_EQ(manager.Next(), "STOPPING=1");
    }
}

// A service manager may stop a daemon the moment it says it is ready: the signal must not be lost while
// the daemon is still between binding its port and serving. The window is short: a few rounds each.
TEST(DaemonReadiness, AStopRightAfterReadinessIsNotLost) {
    for (const Daemon& d : Daemons()) {
        SCOPED_TRACE(d.Program);
        TempDir dir;
        NotifySocket manager(dir.File("notify"));
        kvxtest::ScopedEnv socket("NOTIFY_SOCKET", dir.File("notify"));
        for (int round = 0; round < 15; ++round) {
            ServiceProcess daemon(d.Program, dir.Path(), "quick", InDir(d.Options, dir.Path()));
            ASSERT_NE(daemon.Port(), 0) << daemon.Errors();
            ASSERT_EQ(manager.Next().rfind("READY=1", 0), 0u);
            ASSERT_TRUE(daemon.Stop(std::chrono::seconds(5))) << "round " << round;
            EXPECT_EQ(manager.Next(), "STOPPING=1");
        }
    }
}

} // namespace
