/*
 * Checks the shell-execute layer from three sides. A recorder captures calls and puts back the
 * hook it replaced when it goes out of scope. The properties verb prints a file's name, folder and
 * size. Opening fails with distinct codes when no opener exists and when the file is missing.
 */
#include "os/Shell.h"

#include "runtime/os/OsTestSupport.h"

#include <gtest/gtest.h>

namespace rt {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

TEST(Shell, RecorderTakesTheCallsAndRestoresThePreviousHook) {
    // Built without a result, this recorder answers calls with SE_SUCCESS, as the call after the
    // inner block shows.
    TShellExecuteRecorder outer;
    {
        // While the inner recorder lives it takes every call and answers SE_ERR_NOASSOC; the outer
        // one must see none of these.
        TShellExecuteRecorder inner(SE_ERR_NOASSOC);
        EXPECT_EQ(ShellExecute("open", "http://report/view", "", "", SW_SHOWNORMAL), SE_ERR_NOASSOC);
        ASSERT_EQ(inner.Calls().size(), 1u);
        EXPECT_EQ(inner.Calls()[0].Verb, "open");
        EXPECT_EQ(inner.Calls()[0].File, "http://report/view");
    }
    // Only the outer recorder sees this call, which proves the inner one put the previous hook
    // back when it was destroyed.
    EXPECT_EQ(ShellExecute("properties", "/x/KTVR08C.so", "-v", "/x"), SE_SUCCESS);
    ASSERT_EQ(outer.Calls().size(), 1u);
    EXPECT_EQ(outer.Calls()[0].Parameters, "-v");
    EXPECT_EQ(outer.Calls()[0].Directory, "/x");
}

TEST(Shell, PropertiesPrintTheFileFacts) {
    TempDir dir;
    std::string file = dir.Write("KTVR08C.so", "12345");
    std::string facts = FileFactsText(file);
    EXPECT_NE(facts.find("Name: KTVR08C.so\n"), std::string::npos) << facts;
    EXPECT_NE(facts.find("Folder: " + std::filesystem::path(file).parent_path().string() + "\n"),
              std::string::npos)
        << facts;
    EXPECT_NE(facts.find("Size: 5 bytes\n"), std::string::npos) << facts;

    ::testing::internal::CaptureStdout();
    // The verb matches in any case, and the relative file name is taken against the directory
    // argument, so the printed text must equal the facts of the absolute path.
    int rc = ShellExecute("Properties", "KTVR08C.so", "", dir.Path());
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, SE_SUCCESS);
    EXPECT_EQ(printed, facts);

    // For a missing file, properties reports ERROR_FILE_NOT_FOUND and the facts text is empty.
    EXPECT_EQ(ShellExecute("properties", dir.File("absent")), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FileFactsText(dir.File("absent")), "");
}

TEST(Shell, OpenWithoutAnOpenerOrFileFails) {
    TempDir dir;
    std::string file = dir.Write("report.html", "<html/>");
    ScopedEnv path("PATH", dir.Path()); // no xdg-open here
    // With PATH holding only the temp folder no opener can be found, so an existing file and a URL
    // fail with SE_ERR_NOASSOC.
    EXPECT_EQ(ShellExecute("open", file), SE_ERR_NOASSOC);
    EXPECT_EQ(ShellExecute("", "http://report/view"), SE_ERR_NOASSOC);
    EXPECT_EQ(ShellExecute("open", dir.File("absent.html")), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ShellExecute("print", file), SE_ERR_NOASSOC);
    // An empty file name counts as a missing file, not as a missing opener.
    EXPECT_EQ(ShellExecute("open", ""), ERROR_FILE_NOT_FOUND);
}

} // namespace
} // namespace rt
