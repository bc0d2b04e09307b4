// The host program kvx-host on the real module KTVR08C.so: sessions run as separate processes, checked
// from their output and exit status.
#include "HostProcess.h"
#include "common/ServerInstall.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

namespace {

using kvx::host::test::BinDir;
using kvx::host::test::MakeTempDir;
using kvx::host::test::SourceRoot;
using ProgramRun = kvx::host::test::SessionRun;

// Runs kvx-host with the arguments; stdout and stderr go to files in dir.
ProgramRun RunHost(const std::filesystem::path& dir, const std::vector<std::string>& args) {
    using namespace kvx::host::test;
    return Finish(dir, "host", Start(dir, "host", BinDir() + "/kvx-host", args));
}

class HostProgramTest : public ::testing::Test {
protected:
    HostProgramTest() : Dir(MakeTempDir("hostprog")), Db((Dir / "host.db").string()) {
        const ProgramRun seeded =
            RunHost(Dir, {"--db", Db, "--seed", (SourceRoot() / "outside/host/sql/demo.sql").string()});
        EXPECT_EQ(seeded.Status, 0) << seeded.Err;
    }
    ~HostProgramTest() override { std::filesystem::remove_all(Dir); }

    ProgramRun Session(const std::string& text) {
        const auto script = Dir / "session.kvs";
        std::ofstream(script) << text;
        return RunHost(Dir, {"--db", Db, "--script", script.string()});
    }

    // The client installation every session runs in: the application server in-process.
    kvxtest::ServerInstall Install;
    std::filesystem::path Dir;
    std::string Db;
};

TEST_F(HostProgramTest, TheDemoSessionShowsTheFourEventsInOrderAndTheResult) {
    const ProgramRun r =
        RunHost(Dir, {"--db", Db, "--script", (SourceRoot() / "examples/demo.kvs").string()});
    ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
    EXPECT_EQ(r.Err, "");
    const size_t e256 = r.Out.find("event 256\n");
    const size_t e272 = r.Out.find("event 272\n");
    const size_t e288 = r.Out.find("event 288\n");
    const size_t e304 = r.Out.find("event 304\nresult code 2 data empty\n");
    ASSERT_NE(e256, std::string::npos) << r.Out;
    ASSERT_NE(e304, std::string::npos) << r.Out;
    EXPECT_LT(e256, e272);
    // The date that does not exist is refused when the user leaves the field.
    EXPECT_NE(r.Out.find("dialog error \"日期格式错误"), std::string::npos) << r.Out;
    EXPECT_LT(e272, e288);
    EXPECT_LT(e288, e304);
    EXPECT_EQ(r.Out.substr(r.Out.size() - 5), "free\n");
    // The queued job of the last part: stored, and its request number is the form's result.
    EXPECT_NE(r.Out.find("event 304\nresult code 1 data \""), std::string::npos) << r.Out;
}

// The host keeps every module it loaded: the second module's forms work beside the first's classes.
TEST_F(HostProgramTest, OneSessionDrivesTwoModulesOneAfterTheOther) {
    std::string script;
    // Both modules caption their form with the program's name and the company's, from the host.
    for (const char* m :
         {"KTVR08C|生产入库单报表[华东精密机械有限公司]", "KTVR08X|生产入库单报表[华东精密机械有限公司]",
          "KTVR08C|生产入库单报表[华东精密机械有限公司]"}) {
        const std::string spec = m;
        const std::string file = spec.substr(0, spec.find('|')) + ".so";
        const std::string caption = spec.substr(spec.find('|') + 1);
        script += "load \"" + file +
                  "\"\nparams \"DS\" \"KVX001\" \"KVX001\" 0 \"\"\ncall CreateForm\n"
                  "expect return 0\ncall SetVisible true\nexpect text frmKtvr08 \"" +
                  caption + "\"\ncall FreeForm\ncall IsFormFreed\nexpect return true\nfree\n";
    }
    const ProgramRun r = Session(script);
    EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
    EXPECT_EQ(r.Err, "");
    EXPECT_NE(r.Out.find("module \"KTVR08X.so\""), std::string::npos) << r.Out;
}

TEST_F(HostProgramTest, ControllerOperationsGiveTheirNeutralAnswersWithoutAForm) {
    const ProgramRun r = Session(R"(load "KTVR08C.so"
call ShowModal
expect return 2
call GetInfo
expect return -1
expect out empty
call GetVisible
expect return 0
call GetHandle
expect return 0
call GetVersion
expect return ""
call Execute [1, 2]
expect return -1
call Notify 5 [1]
expect return -1
call IsFormFreed
expect return true
expect event none
)");
    EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
}

TEST_F(HostProgramTest, TheFormRefusesTooFewParametersAndClosesItself) {
    const ProgramRun r = Session(R"(load "KTVR08C.so"
params "DS" "KVX001" "KVX001"
call CreateForm
expect event 256
expect dialog "主程序传入的参数不足"
expect dialog "主程序传入的参数不足"
expect dialog "无法连接应用服务器"
expect return -1
call GetInfo
expect out ["DS", "KVX001", "KTVR08", "生产入库单报表"]
process
expect event 304
call IsFormFreed
expect return true
)");
    EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
    EXPECT_NE(r.Out.find("dialog error \"主程序传入的参数不足，无法执行！\" -> ok\n"), std::string::npos)
        << r.Out;
}

// A form that closed itself (here for too few parameters; a damaged configuration does the same) is
// freed by the first command that lets its close run: a command on one of its controls ends with an
// error, and the ones after it find no such control.
TEST_F(HostProgramTest, ACommandOnAFormThatClosesItselfEndsWithACleanError) {
    const ProgramRun r = Session(R"(load "KTVR08C.so"
params "DS" "KVX001" "KVX001"
call CreateForm
expect return -1
call SetVisible true
choose frmKtvr08/lstCondition 0
expect error "was freed by the handlers of the action"
choose frmKtvr08/lstCondition 0
expect error "No component at frmKtvr08/lstCondition"
call IsFormFreed
expect return true
)");
    EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
}

TEST_F(HostProgramTest, NotifyAndExecuteReachTheFormOnlyAsTheContractSays) {
    const ProgramRun r = Session(R"(load "KTVR08C.so"
params "DS" "KVX001" "KVX001" 0 ""
call CreateForm
call Notify 4 [0, [true, [[["", "edPrintDate"]], ["20240131"]]]]
expect return -1
call Notify 9 [0, [true, [[["", "edPrintDate"]], ["20240131"]]]]
expect return 0
call Execute ["ignored", [0, [true, [[["", "noSuchControl"]], ["x"]]]]]
expect return 0
expect dialog "条件栏位不存在"
call Execute "not an array"
expect return -1
call SetVisible true
close frmKtvr08
process
expect event 256
expect event 272
expect event 288
expect event 304
free
call GetVersion
expect error "no controller"
)");
    EXPECT_EQ(r.Status, 1) << r.Out << r.Err; // the call after free is a script error, by design
    EXPECT_NE(r.Err.find("session.kvs:21: call GetVersion: no controller"), std::string::npos) << r.Err;
    EXPECT_EQ(r.Err.find("expected"), std::string::npos) << r.Err;
}

TEST_F(HostProgramTest, TheUserActsOnTheFormThroughSimulatedInput) {
    const ProgramRun r = Session(R"(load "KTVR08C.so"
params "DS" "KVX001" "KVX001" 0 ""
call CreateForm
call SetVisible true
choose frmKtvr08/pgOption 1
type frmKtvr08/edPrintDate "20240131"
expect text frmKtvr08/edPrintDate "2024/01/31"
key frmKtvr08/edPrintDate Backspace
expect text frmKtvr08/edPrintDate "2024/01/3 "
click frmKtvr08/noSuchButton
expect error "noSuchButton"
call SetVisible false
on-modal TfrmKtvr08
  expect text frmKtvr08/edPrintDate "2024/01/3 "
  close frmKtvr08
end
call ShowModal
expect return 2
process
expect event 256
expect event 272
expect event 288
expect event 272
expect event 288
expect event 304
expect event none
)");
    EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
    EXPECT_NE(r.Out.find("modal TfrmKtvr08 -> 2\n"), std::string::npos) << r.Out;
}

// The host's own messages (message dialogs of the module by id) come in the language the host database
// was seeded with.
TEST_F(HostProgramTest, TheHostsMessagesFollowTheLanguageItWasSeededWith) {
    const auto script = Dir / "date.kvs";
    std::ofstream(script) << R"(load "KTVR08C.so"
params "DS" "KVX001" "KVX001" 0 ""
call CreateForm
call SetVisible true
key frmKtvr08/pgOption Ctrl+Tab
set frmKtvr08/edPrintDate "2024/02/30"
key frmKtvr08/edPrintDate Tab
expect dialog "Invalid date"
)";
    const std::string seed = (SourceRoot() / "outside/host/sql/demo.sql").string();
    ProgramRun r =
        RunHost(Dir, {"--db", Db, "--seed", seed, "--language", "eng", "--script", script.string()});
    EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
    r = RunHost(Dir, {"--db", Db, "--seed", seed, "--language", "FRA"});
    EXPECT_NE(r.Status, 0);
    r = RunHost(Dir, {"--db", Db, "--language", "ENG", "--script", script.string()});
    EXPECT_NE(r.Status, 0);
    EXPECT_NE(r.Err.find("--language needs --seed"), std::string::npos) << r.Err;
}

TEST_F(HostProgramTest, BadModulesScriptsAndExpectationsGiveClearErrorsAndNonZeroStatus) {
    ProgramRun r = Session("load \"no-such-module.so\"\n");
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("session.kvs:1: cannot load module no-such-module.so"), std::string::npos) << r.Err;

    r = Session("load \"" + BinDir() + "/libkvrt.so\"\n");
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("session.kvs:1: module " + BinDir() + "/libkvrt.so does not export GetController"),
              std::string::npos)
        << r.Err;

    // Two classes of one name in the module: found while it loaded, the module is refused.
    r = Session("load \"KTVRCLASH.so\"\n");
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("session.kvs:1: module "), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("KTVRCLASH.so: Class TClashProbe is registered twice in KTVRCLASH.so"),
              std::string::npos)
        << r.Err;

    r = Session("load \"KTVR08C.so\"\ncall CreateForm 12\n");
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(r.Err.find("kvx-host: "), 0u);
    EXPECT_NE(r.Err.find("session.kvs:2: call: unexpected \"12\""), std::string::npos) << r.Err;
    EXPECT_EQ(r.Out, "");

    r = Session("load \"KTVR08C.so\"\ncall IsFormFreed\nexpect return false\n");
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("session.kvs:3: expected return false, got true"), std::string::npos) << r.Err;

    r = RunHost(Dir, {"--db", (Dir / "missing.db").string(), "--script", "x.kvs"});
    EXPECT_EQ(r.Status, 2);
    r = RunHost(Dir, {"--bogus"});
    EXPECT_EQ(r.Status, 2);
    r = RunHost(Dir, {"--db", Db, "--screenshot", (Dir / "form.png").string()});
    EXPECT_EQ(r.Status, 2);
    EXPECT_NE(r.Err.find("--screenshot needs --gui"), std::string::npos) << r.Err;
}

} // namespace
