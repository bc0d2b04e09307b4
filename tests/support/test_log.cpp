// The alert logs: file names, line formats, directories and their fall-backs, the error report.
#include "support/LibStrs.h"
#include "support/NVOLTGeneratorU.h"

#include "SupportTestEnv.h"
#include "core/Clock.h"
#include "core/DateTime.h"
#include "core/FormatSettings.h"
#include "core/SysUtils.h"
#include "os/CodePage.h"
#include "os/DynLib.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace kvx;
using kvx::testing::ReadFile;

namespace {

rt::FormatSettings DashedSettings() {
    rt::FormatSettings settings;
    settings.DateSeparator = '-';
    settings.TimeSeparator = '.';
    settings.ShortDateFormat = "yyyy/mm/dd";
    settings.LongTimeFormat = "hh:nn:ss";
    return settings;
}

// An installation in a scratch folder, a fixed clock (2024-01-31 10:20:30.456) and fixed separators.
class LogTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so FDir exists before FTmp uses its path; the tmp
    // folder itself is created in the body.
    LogTest()
        : FClock(rt::EncodeDate(2024, 1, 31) + rt::EncodeTime(10, 20, 30, 456)), FSettings(DashedSettings()),
          FTmp("TMPDIR", FDir.Path() + "tmp/") {
        std::filesystem::create_directories(FDir.Path() + "tmp");
    }

    std::string Client() const { return FDir.Path() + "client/"; }
    // A registry value line naming the scratch client folder as ClientPath.
    std::string ClientKey() const { return "\"ClientPath\"=\"" + Client() + "\""; }

    kvx::testing::TempDir FDir;
    rt::ScopedClock FClock;
    rt::ScopedFormatSettings FSettings;
    kvx::testing::ScopedEnv FTmp;
};

// "D" stamps yyyymmdd, "M" yyyymm and "Y" yyyy; an empty or lowercase period falls back to the
// day. ".log" is added only to names without an extension, and slashes in the name become
// underscores, so the file stays in Log/.
TEST_F(LogTest, AlertLogFileNamesFollowThePeriod) {
    kvx::testing::ScopedMarshalKey key(FDir, ClientKey());
    const struct {
        const char* Name;
        const char* Period;
        const char* File;
    } cases[] = {
        {"libstrs", "D", "Alert_libstrs_20240131.log"}, {"libstrs", "M", "Alert_libstrs_202401.log"},
        {"libstrs", "Y", "Alert_libstrs_2024.log"},     {"libstrs", "", "Alert_libstrs_20240131.log"},
        {"libstrs", "m", "Alert_libstrs_20240131.log"}, {"x.txt", "D", "Alert_x.txt_20240131"},
        {"a/../b", "D", "Alert_a_.._b_20240131"},
    };
    for (const auto& c : cases) {
        // Each row must write successfully, and its file must then exist under client/Log/.
        ASSERT_TRUE(WriteAlertLog(c.Name, "line", c.Period)) << c.Name << c.Period;
        EXPECT_TRUE(rt::FileExists(Client() + "Log/" + c.File)) << c.File;
    }
}

// Under code page 936, the line is stored as GB bytes; every call adds one stamped line ended by
// CRLF, and a line break inside the text is written without a new stamp.
TEST_F(LogTest, AlertLogAppendsStampedLinesInTheSystemCodePage) {
    kvx::testing::ScopedMarshalKey key(FDir, ClientKey());
    kvx::testing::ScopedACP gb(936);
    ASSERT_TRUE(WriteAlertLog("libstrs", "LINE[115] 报表", "D"));
    ASSERT_TRUE(WriteAlertLog("libstrs", "a\r\nb", "D"));
    EXPECT_EQ(ReadFile(Client() + "Log/Alert_libstrs_20240131.log"),
              "[2024-01-31 10.20.30.456] LINE[115] \xB1\xA8\xB1\xED\r\n"
              "[2024-01-31 10.20.30.456] a\r\nb\r\n");
}

// GetLogDir gives the ServerPath as stored; the generator log lives in its Log folder, and its
// stamp has no milliseconds.
TEST_F(LogTest, GeneratorLogUsesTheShortDateAndLongTime) {
    kvx::testing::ScopedMarshalKey key(FDir, "\"ServerPath\"=\"" + FDir.Path() + "server\"");
    EXPECT_EQ(GetLogDir(), FDir.Path() + "server");
    ASSERT_TRUE(WriteGeneratorLog("50% done"));
    EXPECT_EQ(ReadFile(FDir.Path() + "server/Log/Alert_NVOLTGenerator_20240131.log"),
              "[2024-01-31 10.20.30] 50% done\r\n");
}

// With no path in the key, GetLogDir and the generator log fall back to TMPDIR, while the alert
// log goes to the program's folder.
TEST_F(LogTest, WithoutInstallationPathsTheWritersFallBackDifferently) {
    kvx::testing::ScopedMarshalKey key(FDir, "\"ProfileType\"=\"0\"");
    EXPECT_EQ(GetMarshalPath(), "");
    EXPECT_EQ(GetLogDir(), FDir.Path() + "tmp/");
    ASSERT_TRUE(WriteGeneratorLog("to temp"));
    EXPECT_TRUE(rt::FileExists(FDir.Path() + "tmp/Log/Alert_NVOLTGenerator_20240131.log"));

    // The alert log goes below the program's own directory; remove what the test wrote there.
    const std::string programLog = rt::ExtractFilePath(rt::GetModuleFileName(nullptr)) + "Log/";
    // The test removes the Log folder afterwards only if it did not exist before.
    const bool hadLogDir = rt::DirectoryExists(programLog);
    const std::string file = programLog + "Alert_kvx-support-test_20240131.log";
    ASSERT_TRUE(WriteAlertLog("kvx-support-test", "to program dir", "D"));
    EXPECT_TRUE(rt::FileExists(file));
    std::filesystem::remove(file);
    if (!hadLogDir) std::filesystem::remove(programLog);
}

// Each failure shows as a false result, and ReportError has no result to show.
TEST_F(LogTest, WritersAnswerFalseWhenTheLogCannotBeWritten) {
    // The installation path is a file, so no Log folder can be made below it.
    const std::string blocker = FDir.Write("client", "not a folder");
    kvx::testing::ScopedMarshalKey key(FDir, ClientKey());
    EXPECT_FALSE(WriteAlertLog("libstrs", "x", "D"));
    EXPECT_FALSE(WriteGeneratorLog("x"));
    ReportError(nullptr, "nowhere", "nothing"); // no exception either

    // The file name taken by a folder.
    kvx::testing::ScopedMarshalKey other(FDir, "\"ClientPath\"=\"" + FDir.Path() + "c2\"");
    // A folder with the log file's name blocks the write even though the Log folder exists.
    std::filesystem::create_directories(FDir.Path() + "c2/Log/Alert_libstrs_20240131.log");
    EXPECT_FALSE(WriteAlertLog("libstrs", "x", "D"));
}

// Both a missing key and an unreadable registry file give no installation path and the temp
// fall-back.
TEST_F(LogTest, RegistryKeyMissingOrMalformed) {
    {
        kvx::testing::ScopedMarshalKey key(FDir, std::nullopt);
        EXPECT_EQ(GetMarshalPath(), "");
        EXPECT_EQ(GetLogDir(), FDir.Path() + "tmp/");
    }
    kvx::testing::ScopedEnv broken("KVX_REGISTRY",
                                   FDir.Write("broken.reg", "[HKEY_LOCAL_MACHINE\\Software\n\"x\n"));
    EXPECT_EQ(GetMarshalPath(), "");
    EXPECT_EQ(GetLogDir(), FDir.Path() + "tmp/");
}

// Every test here writes through the client key under code page 936 and reads the generator log
// back as UTF-8.
class ReportErrorTest : public LogTest {
protected:
    ReportErrorTest() : FKey(FDir, ClientKey()), FGb(936) {}
    // The file holds GB bytes; compared as our text.
    std::string Log() const {
        return rt::CodePageToUtf8(ReadFile(Client() + "Log/Alert_NVOLTGenerator_20240131.log"), 936);
    }
    // Expected lines carry the generator stamp, seconds only, and end in CRLF.
    static std::string Line(const std::string& text) { return "[2024-01-31 10.20.30] " + text + "\r\n"; }

    kvx::testing::ScopedMarshalKey FKey;
    kvx::testing::ScopedACP FGb;
};

// Each half of the header is 34 dashes.
const std::string Dashes(34, '-');

// A null error with a blank location writes only the bare header, without " on ".
TEST_F(ReportErrorTest, WithoutAnErrorOnlyTheHeaderIsWritten) {
    ReportError(nullptr, "  ", " ");
    EXPECT_EQ(Log(), Line(Dashes + Dashes));
}

// The message keeps "%" and "%s" as written. The exception line and "Message 01" share one stamp,
// and the programmer note keeps its trailing blank.
TEST_F(ReportErrorTest, AnOrdinaryErrorKeepsItsMessageVerbatim) {
    const rt::EConvertError error("50% of '%s' done");
    ReportError(&error, "Loc", "check it ");
    EXPECT_EQ(Log(), Line(Dashes + " on Loc " + Dashes) + Line("讯息信息:") +
                         Line("Exception is EConvertError\r\nMessage 01: 50% of '%s' done") +
                         Line("ErrorMessage Count: 1") + Line("Programer Message: check it "));
}

// Each code and message pair gets its own line numbered 01, 02, 03, and 0xFFFF is written in
// decimal. With empty texts, the header has no location and no programmer line follows.
TEST_F(ReportErrorTest, ErrorsWithCodesAreItemised) {
    const EDBEngineError db("engine", {{1, "first"}, {0xFFFF, "second"}, {3, "third %d"}});
    ReportError(&db, "", "");
    EXPECT_EQ(Log(), Line(Dashes + Dashes) + Line("讯息信息:") +
                         Line("EDBEngineError Error 01: Code: 1, Message: first") +
                         Line("EDBEngineError Error 02: Code: 65535, Message: second") +
                         Line("EDBEngineError Error 03: Code: 3, Message: third %d") +
                         Line("ErrorMessage Count: 3"));
}

// All three reports append to the same file, so each expected line is searched for instead of
// comparing the whole log.
TEST_F(ReportErrorTest, SystemAndIoErrorsCarryTheirCode) {
    const EWin32Error os("Access denied", 5);
    const EInOutError io("File not found", 2);
    const std::runtime_error plain("plain");
    ReportError(&os, "", "");
    ReportError(&io, "", "");
    ReportError(&plain, "", "");
    const std::string log = Log();
    EXPECT_NE(log.find(Line("EWin32Error Error 01: Code: 5, Message: Access denied")), std::string::npos);
    EXPECT_NE(log.find(Line("EInOutError Error 01: Code: 2, Message: File not found")), std::string::npos);
    EXPECT_NE(log.find(Line("Exception is std::runtime_error\r\nMessage 01: plain")), std::string::npos);
}

} // namespace
