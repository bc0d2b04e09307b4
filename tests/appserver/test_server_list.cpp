// A client configuration naming several application servers: the client opens the first, and passes on
// to the next one listed only when a server cannot be reached at all.
#include "ReportCounter.h"
#include "TestSupport.h"
#include "common/AppServerDaemon.h"
#include "common/ServiceProcess.h"
#include "common/TestEnv.h"
#include "config/ServerConnection.h"

#include "data/SocketConnection.h"

#include <gtest/gtest.h>

using namespace rt;

namespace {

using kvxtest::ClosedPort;
using kvxtest::TDaemon;

// The configuration's server list: one column (host, port) per server.
struct Server {
    std::string Host;
    int Port;
};
Variant ServerList(const std::vector<Server>& servers) {
    Variant list = VarArrayCreate({0, 1, 0, static_cast<int>(servers.size()) - 1});
    for (size_t i = 0; i < servers.size(); ++i) {
        list(0, static_cast<int>(i)) = Variant(servers[i].Host);
        list(1, static_cast<int>(i)) = Variant(servers[i].Port);
    }
    return list;
}

TEST(ServerList, AServerThatCannotBeReachedIsPassedOverForTheNextListed) {
    const kvxtest::ScopedEnv noKey("KVX_APPSERVER_KEY", std::nullopt);
    appsrv_test::TempDir dir;
    TDaemon up(dir.File("up.db"));
    TDaemon keyed(dir.File("keyed.db"), {{}, "s3cret"});
    ASSERT_GT(up.Port(), 0);
    ASSERT_GT(keyed.Port(), 0);
    const int down = ClosedPort();
    const int down2 = ClosedPort();

    struct Case {
        const char* Name;
        std::vector<Server> Servers;
        int Reached; // the port the connection ends on; 0: it raises
        const char* Error;
    };
    const Case cases[] = {
        {"first up", {{"localhost", up.Port()}, {"localhost", down}}, up.Port(), nullptr},
        {"first down", {{"localhost", down}, {"localhost", up.Port()}}, up.Port(), nullptr},
        // The in-process module, an empty host and the server already tried are no alternatives.
        {"nothing else to try",
         {{"localhost", down},
          {"127.0.0.1", up.Port()},
          {"", up.Port()},
          {"localhost", down},
          {"localhost", down2}},
         0,
         "Cannot connect to the application server"},
        // A server that refuses the session has answered: its refusal stands.
        {"refused", {{"localhost", keyed.Port()}, {"localhost", up.Port()}}, 0, "refused the session"},
        {"no list", {}, 0, "Cannot connect"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TOwnedPtr<TSocketConnection> owner{New<TSocketConnection>()};
        TSocketConnection& conn = *owner;
        conn.SetServerName(appsrv::kProgId);
        conn.SetAddress("localhost");
        conn.SetPort(c.Servers.empty() ? down : c.Servers[0].Port);
        const Variant list = c.Servers.empty() ? Variant() : ServerList(c.Servers);
        if (c.Reached) {
            const Variant server = kvx::ConnectAppServer(conn, list);
            ASSERT_TRUE(conn.Connected());
            EXPECT_EQ(conn.Port(), c.Reached);
            EXPECT_EQ(OleCall(server, "SQLType").AsInteger(), 0);
            continue;
        }
        try {
            kvx::ConnectAppServer(conn, list);
            ADD_FAILURE() << "connected to " << conn.Port();
        } catch (const ESocketConnectionError& e) {
            EXPECT_NE(std::string(e.Message()).find(c.Error), std::string::npos) << e.Message();
        }
        EXPECT_FALSE(conn.Connected());
        // Back on its own server, the first listed, ready to try again.
        EXPECT_EQ(conn.Port(), c.Servers.empty() ? down : c.Servers[0].Port);
    }
}

} // namespace
