// The daemons' log: one line per event with the local time and its zone, the level and the component;
// a message from outside cannot start a line of its own; the file is let go and opened again under its
// name, as log rotation wants.
#include "ServiceLog.h"
#include "common/TestEnv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;
using kvx::log::Level;

namespace {

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ServiceLog, ALineHoldsTheMomentWithItsZoneTheLevelAndTheComponent) {
    // 2026-12-13 15:05:01.042 UTC
    const auto at = std::chrono::system_clock::time_point(std::chrono::milliseconds(1797174301042LL));
    struct Case {
        const char* Zone;
        Level Lvl;
        const char* Expected;
    } cases[] = {
        {"UTC0", Level::Info, "2026-12-13T15:05:01.042+00:00 INFO rpc: Connection from 10.0.0.7\n"},
        {"CST-8", Level::Warning, "2026-12-13T23:05:01.042+08:00 WARN rpc: Connection from 10.0.0.7\n"},
        {"NST3:30", Level::Error, "2026-12-13T11:35:01.042-03:30 ERROR rpc: Connection from 10.0.0.7\n"},
    };
    for (const Case& c : cases) {
        kvxtest::ScopedZone zone(c.Zone);
        EXPECT_EQ(kvx::log::FormatLine(at, c.Lvl, "rpc", "Connection from 10.0.0.7"), c.Expected) << c.Zone;
    }
}

// An error text from a client or a library may hold line breaks: they must not forge a line of their own.
TEST(ServiceLog, ControlCharactersOfAMessageStayInItsLine) {
    kvxtest::ScopedZone zone("UTC0");
    const std::string line =
        kvx::log::FormatLine(std::chrono::system_clock::time_point{}, Level::Warning, "producer",
                             "报表失败\n1970-01-01T00:00:00.000+00:00 INFO x: forged\r\x7f");
    EXPECT_EQ(line, "1970-01-01T00:00:00.000+00:00 WARN producer: 报表失败\\x0a1970-01-01T00:00:00.000+00:00 "
                    "INFO x: forged\\x0d\\x7f\n");
}

TEST(ServiceLog, TheFileIsReopenedUnderItsNameAndLinesBelowTheLevelAreLeftOut) {
    const fs::path dir = fs::temp_directory_path() / ("kvx-log-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "appserver.log";
    ASSERT_TRUE(kvx::log::SetFile(file.string()));
    kvx::log::Info("test", "before rotation");
    kvx::log::Debug("test", "not at this level");
    fs::rename(file, dir / "appserver.log.1");
    kvx::log::Info("test", "still into the rotated file");
    kvx::log::Reopen();
    kvx::log::Warning("test", "after rotation");

    const std::string rotated = ReadAll(dir / "appserver.log.1");
    EXPECT_NE(rotated.find(" INFO test: before rotation\n"), std::string::npos) << rotated;
    EXPECT_NE(rotated.find(" INFO test: still into the rotated file\n"), std::string::npos) << rotated;
    EXPECT_EQ(rotated.find("not at this level"), std::string::npos) << rotated;
    const std::string fresh = ReadAll(file);
    EXPECT_EQ(fresh.find("before rotation"), std::string::npos) << fresh;
    EXPECT_NE(fresh.find(" WARN test: after rotation\n"), std::string::npos) << fresh;

    // A file that cannot be opened again: the lines go on into the one open, and the log says why.
    fs::remove(file);
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    const bool writable = ::access(dir.c_str(), W_OK) == 0; // root writes anyway
    kvx::log::Reopen();
    kvx::log::Info("test", "after a failed reopen");
    fs::permissions(dir, fs::perms::owner_all);
    if (!writable) {
        const std::string kept = ReadAll(dir / "appserver.log.1");
        EXPECT_NE(kept.find(" ERROR log: cannot reopen the log file"), std::string::npos) << kept;
        EXPECT_NE(kept.find("after a failed reopen"), std::string::npos) << kept;
    }

    std::string why;
    EXPECT_FALSE(kvx::log::SetFile((dir / "no" / "such.log").string(), &why));
    EXPECT_NE(why.find("no/such.log"), std::string::npos) << why;
    EXPECT_TRUE(kvx::log::SetFile(""));
    fs::remove_all(dir);
}

} // namespace
