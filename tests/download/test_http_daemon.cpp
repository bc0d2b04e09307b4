// The start-up of the HTTP daemons (outside/common, shown on kvx-appweb): a port another daemon already
// listens on is refused with a clear error instead of being shared.
#include "common/AppWebProcess.h"
#include "common/HttpGet.h"
#include "common/TestEnv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>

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

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each request is a line of the log; SIGHUP (sent after a rotation) opens the log file again under its
// name, and the daemon goes on serving.
TEST(HttpDaemonTest, RequestsAreLoggedAndSighupReopensTheLogFile) {
    kvxtest::TempDir dir("kvx-httpd");
    const std::filesystem::path log = std::filesystem::path(dir.Path()) / "appweb.log";
    kvxtest::AppWebProcess web(dir.Path(), {"--log-file", log.string()});
    ASSERT_NE(web.Port(), 0) << web.Errors();
    EXPECT_EQ(kvxtest::HttpGet(web.BaseUrl() + "/download/before.zip").first, 404);

    std::filesystem::rename(log, log.string() + ".1");
    ASSERT_TRUE(web.Signal(SIGHUP));
    for (int i = 0; i < 400 && ReadAll(log).find("log file reopened") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_EQ(kvxtest::HttpGet(web.BaseUrl() + "/download/after.zip").first, 404);
    EXPECT_TRUE(web.Running());

    const std::string rotated = ReadAll(log.string() + ".1"), fresh = ReadAll(log);
    EXPECT_NE(rotated.find(" INFO http: GET /download/before.zip 404 from 127.0.0.1\n"), std::string::npos)
        << rotated;
    EXPECT_NE(fresh.find(" INFO http: GET /download/after.zip 404 from 127.0.0.1\n"), std::string::npos)
        << fresh;
    EXPECT_EQ(fresh.find("before.zip"), std::string::npos) << fresh;
}

} // namespace
