// The programs' command line: each says its name and version, and each refuses a wrong command line
// with exit code 2 and a reason.
#include "HostProcess.h"
#include "kvx/Edition.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace kvx::host::test;

std::vector<std::string> Programs() {
    std::vector<std::string> programs{"kvx-host", "kvx-appserver", "kvx-appweb"};
    if constexpr (kvx::edition::Notification) programs.push_back("kvx-portal");
    return programs;
}

TEST(CommandLine, EveryProgramTellsItsVersionAndRefusesAWrongOptionWithExitCodeTwo) {
    const std::filesystem::path dir = MakeTempDir("command-line");
    for (const std::string& program : Programs()) {
        SCOPED_TRACE(program);
        const SessionRun version =
            Finish(dir, "version", Start(dir, "version", BinDir() + "/" + program, {"--version"}));
        EXPECT_EQ(version.Status, 0) << version.Err;
        EXPECT_EQ(version.Out.rfind(program + " ", 0), 0u) << version.Out;
        const SessionRun wrong =
            Finish(dir, "wrong", Start(dir, "wrong", BinDir() + "/" + program, {"--no-such-option"}));
        EXPECT_EQ(wrong.Status, 2);
        EXPECT_NE(wrong.Err.find("Run with --help"), std::string::npos) << wrong.Err;
    }
    std::filesystem::remove_all(dir);
}

} // namespace
