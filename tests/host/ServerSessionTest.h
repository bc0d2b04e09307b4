#pragma once
// The fixture of the tests that run the report module in kvx-host against the real application server:
// a host database seeded with the demo data in a fresh folder, and the application server in the
// client's process (parameter false, address 127.0.0.1) or a kvx-appserver over TCP (parameter true).
#include "HostProcess.h"
#include "common/ServerInstall.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kvx::host::test {

class ServerSessionTest : public ::testing::TestWithParam<bool> {
protected:
    // Tag: the start of the folder's name.
    explicit ServerSessionTest(const std::string& tag)
        : Dir(MakeTempDir(tag)), Db((Dir / "host.db").string()) {
        const SessionRun seeded =
            Finish(Dir, "seed",
                   Start(Dir, "seed", BinDir() + "/kvx-host",
                         {"--db", Db, "--seed", (SourceRoot() / "outside/host/sql/demo.sql").string()}));
        EXPECT_EQ(seeded.Status, 0) << seeded.Err;
        StartServer();
    }
    ~ServerSessionTest() override {
        Install.reset();
        Server.reset();
        std::filesystem::remove_all(Dir);
    }

    // (Re)starts the application server; extra: more options of kvx-appserver.
    void StartServer(const std::vector<std::string>& extra = {}) {
        Install.reset();
        Server.reset();
        if (GetParam()) {
            Server = std::make_unique<AppServer>(Dir, extra);
            EXPECT_NE(Server->Port(), 0) << ReadFile(Dir / "appserver.err");
            // Any address but 127.0.0.1 goes over TCP.
            Install.emplace("localhost", Server->Port());
        } else {
            Install.emplace();
        }
    }

    // The application server's database (the daemon's is in Dir, where AppServer puts it).
    std::string ServerDb() const {
        return GetParam() ? (Dir / "server.db").string() : Install->Path() + "/appserver.db";
    }

    // Runs kvx-host on the session script text, with the host database.
    SessionRun RunScript(const std::string& text) {
        const auto script = Dir / "session.kvs";
        std::ofstream(script) << text;
        return Finish(Dir, "host",
                      Start(Dir, "host", BinDir() + "/kvx-host", {"--db", Db, "--script", script.string()}));
    }

    std::filesystem::path Dir;
    std::string Db;
    std::unique_ptr<AppServer> Server;
    std::optional<kvxtest::ServerInstall> Install;
};

} // namespace kvx::host::test
