// The report module's option form in the host program kvx-host, with the real application server: in
// the client's process (address 127.0.0.1) and over TCP (a kvx-appserver started by the test on a free
// port). Sessions run as separate processes, checked from their output and exit status.
#include "HostProcess.h"
#include "common/ServerInstall.h"

#include <gtest/gtest.h>

namespace {

using kvx::host::test::AppServer;
using kvx::host::test::BinDir;
using kvx::host::test::Finish;
using kvx::host::test::MakeTempDir;
using kvx::host::test::ReadFile;
using kvx::host::test::SessionRun;
using kvx::host::test::SourceRoot;
using kvx::host::test::Start;

class OptionFormSession : public ::testing::TestWithParam<bool> {
protected:
    OptionFormSession() : Dir(MakeTempDir("optform")), Db((Dir / "host.db").string()) {
        const SessionRun seeded =
            Finish(Dir, "seed",
                   Start(Dir, "seed", BinDir() + "/kvx-host",
                         {"--db", Db, "--seed", (SourceRoot() / "outside/host/sql/demo.sql").string()}));
        EXPECT_EQ(seeded.Status, 0) << seeded.Err;
        if (GetParam()) {
            Server = std::make_unique<AppServer>(Dir);
            EXPECT_NE(Server->Port(), 0) << ReadFile(Dir / "appserver.err");
            // Any address but 127.0.0.1 goes over TCP.
            Install.emplace("localhost", Server->Port());
        } else {
            Install.emplace();
        }
    }
    ~OptionFormSession() override {
        Install.reset();
        Server.reset();
        std::filesystem::remove_all(Dir);
    }

    SessionRun Session(const std::string& text) {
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

TEST_P(OptionFormSession, TheUserEntersConditionsWithTheHostsLookupsAndHelp) {
    const SessionRun r = Session(R"(load "KTVR08C.so"
params "DS" "KVX001" "KVX001" 0 ""
call CreateForm
expect return 0
call SetVisible true
expect text frmKtvr08 "生产入库单报表[华东精密机械有限公司]"
# The system page: its print date, picked in the host's calendar (F2 and the look-up button).
key frmKtvr08/pgOption Ctrl+Tab
type frmKtvr08/edPrintDate "20240105"
key frmKtvr08/edPrintDate F2
expect text frmKtvr08/edPrintDate "2024/01/05"
lookup "20240120"
click frmKtvr08/btnPrintDate
expect text frmKtvr08/edPrintDate "2024/01/20"
lookup empty
key frmKtvr08/edPrintDate F2
expect text frmKtvr08/edPrintDate "2024/01/20"
key frmKtvr08/edPrintDate F1
key frmKtvr08/edPrintDate Ctrl+Alt+V
key frmKtvr08/edPrintDate Ctrl+Tab
show frmKtvr08/pgOption
close frmKtvr08
process
expect event 256
expect event 272
expect event 288
expect event 304
expect dialog none
)");
    EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
    EXPECT_NE(r.Out.find("lookup ShowInputDay -> \"20240105\""), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("lookup ShowInputDay -> \"20240120\""), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("help \"KTV\" \"12080000\""), std::string::npos) << r.Out;
    // The properties of the module file, as the headless shell shows them.
    EXPECT_NE(r.Out.find("Name: KTVR08C.so\n"), std::string::npos) << r.Out;
}

TEST_P(OptionFormSession, AnUnreachableServerRefusesTheFormWhichClosesItself) {
    // The port of a server that is gone (TCP) or a server name nothing is registered under (in-process):
    // either way the connection cannot be made.
    if (GetParam()) {
        const int port = Server->Port();
        Server.reset();
        Install.reset();
        Install.emplace("localhost", port);
    } else {
        Install.reset();
        Install.emplace("127.0.0.1", 7311);
        setenv("KVX_REGISTRY", (Dir / "empty.reg").c_str(), 1);
        std::ofstream(Dir / "empty.reg")
            << "Windows Registry Editor Version 5.00\r\n\r\n"
               "[HKEY_LOCAL_MACHINE\\Software\\KVX\\Marshal]\r\n\"ClientPath\"=\""
            << Install->Path() << "\"\r\n";
    }
    const auto start = std::chrono::steady_clock::now();
    const SessionRun r = Session(R"(load "KTVR08C.so"
params "DS" "KVX001" "KVX001" 0 ""
call CreateForm
expect return -1
expect dialog "无法连接应用服务器"
process
expect event 256
expect event 304
call IsFormFreed
expect return true
)");
    EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

INSTANTIATE_TEST_SUITE_P(Servers, OptionFormSession, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "OverTcp" : "InProcess"; });

} // namespace
