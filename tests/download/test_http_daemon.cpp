// The start-up of the HTTP daemons (outside/common, shown on kvx-appweb): a port another daemon already
// listens on is refused with a clear error instead of being shared.
#include "common/AppWebProcess.h"
#include "common/TestEnv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

TEST(HttpDaemonTest, APortAnotherDaemonListensOnIsRefused) {
    kvxtest::TempDir dir("kvx-httpd");
    kvxtest::AppWebProcess first(dir.Path());
    ASSERT_NE(first.Port(), 0) << first.Errors();
    // The second one is stopped after a few seconds should it serve after all.
    const std::string command = "timeout 5 " + kvxtest::AppWebProcess::Program() +
                                " --address 127.0.0.1 --port " + std::to_string(first.Port()) + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (const size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 1) << output;
    EXPECT_EQ(output, "kvx-appweb: cannot listen on 127.0.0.1:" + std::to_string(first.Port()) + "\n");
}

} // namespace
