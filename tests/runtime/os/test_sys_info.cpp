/*
 * Checks the system-information queries. The code page is picked from a process override, then
 * KVX_ACP, then the locale from LC_ALL, LC_CTYPE and LANG in that order. The OEM code page follows
 * the system one, and the temp path is given a trailing slash. Date and time separators come from
 * the locale unless a non-zero override is set. The version text comes from uname, and the
 * foreground window is only stored and read back.
 */
#include "os/SysInfo.h"

#include "runtime/os/OsTestSupport.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

namespace rt {
namespace {

using testing::ScopedACP;
using testing::ScopedEnv;

TEST(SysInfo, SystemCodePageComesFromOverrideThenEnvironmentThenLocale) {
    // In each case std::nullopt leaves that variable unset, so with all four unset the default
    // page is expected.
    struct Case {
        std::optional<std::string> LcAll, LcCtype, Lang, KvxAcp;
        int Expected;
    } cases[] = {
        {std::nullopt, std::nullopt, "zh_CN.UTF-8", std::nullopt, 936},
        {std::nullopt, std::nullopt, "zh_TW.Big5", std::nullopt, 950},
        {std::nullopt, std::nullopt, "zh_HK.UTF-8", std::nullopt, 950},
        {std::nullopt, std::nullopt, "en_US.UTF-8", std::nullopt, 1252},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, 1252},
        {"zh_TW.UTF-8", std::nullopt, "zh_CN.UTF-8", std::nullopt, 950}, // LC_ALL wins
        {std::nullopt, "zh_CN.GBK", "en_US.UTF-8", std::nullopt, 936},   // then LC_CTYPE
        {std::nullopt, std::nullopt, "zh_CN.UTF-8", "950", 950},         // KVX_ACP before the locale
        {std::nullopt, std::nullopt, "zh_CN.UTF-8", "junk", 936},        // a bad KVX_ACP is ignored
    };
    for (const Case& c : cases) {
        // The ScopedEnv objects restore the variables at the end of each pass, so no case leaks
        // into the next.
        ScopedEnv lcAll("LC_ALL", c.LcAll), lcCtype("LC_CTYPE", c.LcCtype), lang("LANG", c.Lang),
            acp("KVX_ACP", c.KvxAcp);
        // The failure message names LANG and KVX_ACP, with "-" for unset, to tell which case
        // failed.
        EXPECT_EQ(GetACP(), c.Expected) << c.Lang.value_or("-") << " " << c.KvxAcp.value_or("-");
    }
    ScopedEnv acp("KVX_ACP", "950");
    // ScopedACP wins even over a valid KVX_ACP.
    ScopedACP override(936);
    EXPECT_EQ(GetACP(), 936);
}

TEST(SysInfo, OemCodePageFollowsTheSystemCodePage) {
    // Only the third page maps to a different OEM page; the first two map to themselves.
    for (auto [acp, oem] : {std::pair{936, 936}, {950, 950}, {1252, 437}}) {
        ScopedACP scoped(acp);
        EXPECT_EQ(GetOEMCP(), oem);
    }
}

TEST(SysInfo, TempPathEndsWithSlash) {
    // A TMDIR with or without a trailing slash gets exactly one, and an empty or unset TMPDIR
    // falls back to /tmp/.
    for (auto [tmpdir, expected] : {std::pair<std::optional<std::string>, std::string>{"/var/x", "/var/x/"},
                                    {"/var/x/", "/var/x/"},
                                    {"", "/tmp/"},
                                    {std::nullopt, "/tmp/"}}) {
        ScopedEnv env("TMPDIR", tmpdir);
        EXPECT_EQ(GetTempPath(), expected);
    }
}

TEST(SysInfo, SeparatorsComeFromTheLocaleUnlessOverridden) {
    // Under the C locale the separators are '/' and ':'.
    ScopedEnv lcAll("LC_ALL", "C");
    EXPECT_EQ(GetLocaleDateSeparator(), '/');
    EXPECT_EQ(GetLocaleTimeSeparator(), ':');
    SetLocaleDateSeparator('-');
    SetLocaleTimeSeparator('.');
    EXPECT_EQ(GetLocaleDateSeparator(), '-');
    EXPECT_EQ(GetLocaleTimeSeparator(), '.');
    // Setting '\0' drops the override, so the locale's '/' comes back.
    SetLocaleDateSeparator('\0');
    SetLocaleTimeSeparator('\0');
    EXPECT_EQ(GetLocaleDateSeparator(), '/');
}

TEST(SysInfo, VersionTextIsTheKernelsNeverTheOldSystemsBuild) {
    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    std::string text = GetOSVersionText();
    EXPECT_NE(text, "4.90.73010104");
    // rfind with position 0 checks a prefix: the text must start with the kernel's sysname and a
    // space.
    EXPECT_EQ(text.rfind(std::string(names.sysname) + " ", 0), 0u) << text;
    EXPECT_NE(text.find(names.machine), std::string::npos) << text;
}

TEST(SysInfo, MachineAndUserAreNamed) {
    EXPECT_FALSE(GetComputerName().empty());
    EXPECT_FALSE(GetUserName().empty());
}

TEST(SysInfo, ForegroundWindowIsOnlyRecorded) {
    EXPECT_TRUE(SetForegroundWindow(4711));
    EXPECT_EQ(GetForegroundWindow(), 4711);
    // Window 0 is refused.
    EXPECT_FALSE(SetForegroundWindow(0));
}

} // namespace
} // namespace rt
