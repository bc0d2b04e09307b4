// The report module's option form in the host program kvx-host, with the real application server: in
// the client's process (address 127.0.0.1) and over TCP (a kvx-appserver started by the test on a free
// port). Sessions run as separate processes, checked from their output and exit status.
#include "HostDbFixture.h"
#include "ServerSessionTest.h"
#include "Store.h"

#include <gtest/gtest.h>

namespace {

using kvx::host::test::ReadFile;
using kvx::host::test::ServerSessionTest;
using kvx::host::test::SessionRun;
using kvx::host::test::SourceRoot;

class OptionFormSession : public ServerSessionTest {
protected:
    OptionFormSession() : ServerSessionTest("optform") {}

    SessionRun Session(const std::string& text) { return RunScript(text); }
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

// The user's condition schemes, as the server holds them, in the scheme panel: listed, opened (the
// values go back into the form), renamed in place within the name limits, deleted after a confirmation,
// and the list's view styles.
TEST_P(OptionFormSession, TheUserWorksWithTheSchemesTheServerHolds) {
    {
        // The in-process server keeps its data in the installation; the daemon in its own file.
        appsrv::TStore store(ServerDb());
        for (const char* name : {"月报", "一厂"})
            ASSERT_EQ(store.InsertScheme({{name, "DS", "KTVR08"},
                                          "20261213",
                                          "edPrintDate.text;",
                                          std::string(name) == "月报" ? "20240105\r\n" : "20240220\r\n"},
                                         false, 1.0),
                      appsrv::StoreResult::Ok);
        // Another user's scheme is not shown.
        ASSERT_EQ(store.InsertScheme({{"别人", "ZHANGW", "KTVR08"}, "20261213", "p", "v"}, false, 1.0),
                  appsrv::StoreResult::Ok);
    }
    const SessionRun r = Session(R"(load "KTVR08C.so"
params "DS" "KVX001" "KVX001" 0 ""
call CreateForm
expect return 0
call SetVisible true
expect text frmKtvr08/lstCondition "一厂|月报|"
# Opening: the double click, the button and the menu item.
choose frmKtvr08/lstCondition 1
dblclick frmKtvr08/lstCondition
expect text frmKtvr08/edPrintDate "2024/01/05"
choose frmKtvr08/lstCondition 0
click frmKtvr08/btnOpen
expect text frmKtvr08/edPrintDate "2024/02/20"
choose frmKtvr08/lstCondition 1
menu frmKtvr08/N2
expect text frmKtvr08/edPrintDate "2024/01/05"
# Renaming: nine Chinese characters and two letters are 20 bytes, one letter more is too long.
rename frmKtvr08/lstCondition 0 "一二三四五六七八九abc"
expect dialog "方案名长度不可大于20!"
rename frmKtvr08/lstCondition 0 "月报"
expect dialog "此方案名称已经存在！"
rename frmKtvr08/lstCondition 0 "  "
expect dialog "方案名不可空白!"
expect text frmKtvr08/lstCondition "一厂|月报|"
rename frmKtvr08/lstCondition 0 "一二三四五六七八九ab"
expect dialog none
choose frmKtvr08/lstCondition 0
click frmKtvr08/btnOpen
expect text frmKtvr08/edPrintDate "2024/02/20"
# Deleting: "no" keeps it, "yes" deletes it at the server, and the list is loaded again.
choose frmKtvr08/lstCondition 1
answer no
click frmKtvr08/btnDelete
expect dialog "确实要删除此方案吗？月报"
answer yes
menu frmKtvr08/N3
expect dialog "确实要删除此方案吗？月报"
expect text frmKtvr08/lstCondition "一二三四五六七八九ab|"
# The view button, four times round, and the menu.
click frmKtvr08/ToolButton1
click frmKtvr08/ToolButton1
click frmKtvr08/ToolButton1
click frmKtvr08/ToolButton1
menu frmKtvr08/N10
show frmKtvr08/lstCondition
close frmKtvr08
process
expect dialog none
)");
    EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
    // Whatever order the session left the items in, the server holds the renamed scheme only.
    appsrv::TStore store(ServerDb());
    std::vector<std::string> names;
    for (const auto& row : store.ListSchemes("DS", "KTVR08")) names.push_back(row.Key.Name);
    EXPECT_EQ(names, std::vector<std::string>{"一二三四五六七八九ab"});
    EXPECT_EQ(store.ListSchemes("ZHANGW", "KTVR08").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Servers, OptionFormSession, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "OverTcp" : "InProcess"; });

} // namespace
