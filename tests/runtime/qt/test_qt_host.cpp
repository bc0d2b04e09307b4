// The host shell with --gui: the report form of the real module shown through the Qt backend, loaded at
// run time, and pictured under the offscreen platform.
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

// The environment variable KVX_BIN_DIR, when set and not empty, takes the place of the
// compile-time KVX_BIN_DIR macro. This lets a run point the tests at another build of kvx-host.
std::string BinDir() {
    const char* env = std::getenv("KVX_BIN_DIR");
    return env && *env ? env : KVX_BIN_DIR;
}

// The environment of a kvx-host run in the simplified-Chinese demo installation (its application server
// in-process, keeping its data in dir).
std::string DemoInstallation(const std::filesystem::path& dir, const char* lang = "chs") {
    // The source root is two levels above the test data directory. Both the demo install script
    // and the seed SQL are found relative to it.
    const std::filesystem::path source = std::filesystem::path(KVX_TEST_DATA_DIR).parent_path().parent_path();
    // Returns a prefix of shell variable assignments that ends in a space, so the caller appends
    // more assignments and the command itself. KVX_REGISTRY receives whatever the install script
    // prints to stdout, through command substitution, after bash runs it with the language and the
    // directory.
    return "KVX_REGISTRY=\"$(bash '" + (source / "scripts/demo-install.sh").string() + "' " + lang + " '" +
           dir.string() + "')\" KVX_APPSERVER_DB='" + (dir / "appserver.db").string() + "' ";
}

// A file that cannot be opened yields an empty string rather than an error. The failure messages
// that print it still work when the host wrote nothing.
std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(QtHost, TheGuiModeOpensTheReportFormAndSavesItsPicture) {
    // The process id in the directory name keeps test processes running at the same time from
    // sharing files.
    const auto dir = std::filesystem::temp_directory_path() / ("kvx-qt-host-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto png = dir / "form.png";
    const std::string seed =
        (std::filesystem::path(KVX_TEST_DATA_DIR).parent_path().parent_path() / "outside/host/sql/demo.sql")
            .string();
    // The offscreen platform lets Qt render with no display. stdout and stderr go to separate
    // files, so the trace lines are searched in out.txt alone while both are printed on failure.
    const std::string command = DemoInstallation(dir) + "QT_QPA_PLATFORM=offscreen '" + BinDir() +
                                "/kvx-host' --db '" + (dir / "host.db").string() + "' --seed '" + seed +
                                "' --gui --screenshot '" + png.string() + "' > '" +
                                (dir / "out.txt").string() + "' 2> '" + (dir / "err.txt").string() + "'";
    // std::system returns a wait status, so comparing it with 0 checks for a normal exit with code
    // 0.
    const int status = std::system(command.c_str());
    const std::string out = Read(dir / "out.txt");
    EXPECT_EQ(status, 0) << out << Read(dir / "err.txt");
    // The form was created, shown modally, ended by the picture with cancel, and freed.
    EXPECT_NE(out.find("call CreateForm -> 0\n"), std::string::npos) << out;
    // The whole trace line, newline included, must match. A change in how the host prints its
    // calls fails these checks.
    EXPECT_NE(out.find("call ShowModal -> 2\n"), std::string::npos) << out;
    EXPECT_NE(out.find("free\n"), std::string::npos) << out;
    QImage image;
    // The picture must load as an image, and its size must exceed 300 by 200. A file that exists
    // but holds no rendered form does not pass.
    ASSERT_TRUE(image.load(QString::fromStdString(png.string()))) << png;
    EXPECT_GT(image.width(), 300);
    EXPECT_GT(image.height(), 200);
    // Cleanup runs only when the test reaches its end. The ASSERT above returns early and leaves
    // the directory behind.
    std::filesystem::remove_all(dir);
}

// The report form in a window in each language of the demo installation: the language files reach the
// form shown through the Qt backend (whose widgets show the model's texts, as the backend's tests check).
TEST(QtHost, TheFormInAWindowSpeaksTheInstallationsLanguage) {
    const std::filesystem::path source = std::filesystem::path(KVX_TEST_DATA_DIR).parent_path().parent_path();
    const auto dir = std::filesystem::temp_directory_path() / ("kvx-qt-lang-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // The script loads the module, passes its parameters, creates the form and makes it visible.
    // It then asks the host to print the text of two widgets by path, which the host answers with
    // lines of the form: text <path> "<text>".
    std::ofstream(dir / "show.kvs") << "load \"KTVR08C.so\"\n"
                                       "params \"DS\" \"KVX001\" \"KVX001\" 0 \"\"\n"
                                       "call CreateForm\n"
                                       "call SetVisible true\n"
                                       "show frmKtvr08/tsOption1\n"
                                       "show frmKtvr08/btnOk\n"
                                       "call SetVisible false\n";
    // Each case gives the language code passed to the install script, the expected tab caption and
    // the expected OK button text.
    const struct {
        const char* Lang;
        const char* Tab;
        const char* Ok;
    } cases[] = {
        {"chs", "基本选项", "后台处理"}, {"cht", "基本選項", "背景處理"}, {"eng", "Basic Options", "Submit"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Lang);
        const auto out = dir / (std::string(c.Lang) + ".txt");
        // 2>&1 puts stderr into the same per-language file, so a failure shows everything the host
        // printed.
        const std::string command = DemoInstallation(dir, c.Lang) + "QT_QPA_PLATFORM=offscreen '" + BinDir() +
                                    "/kvx-host' --db '" + (dir / "host.db").string() + "' --seed '" +
                                    (source / "outside/host/sql/demo.sql").string() + "' --gui --script '" +
                                    (dir / "show.kvs").string() + "' > '" + out.string() + "' 2>&1";
        const int status = std::system(command.c_str());
        const std::string text = Read(out);
        EXPECT_EQ(status, 0) << text;
        EXPECT_NE(text.find(std::string("text frmKtvr08/tsOption1 \"") + c.Tab + "\""), std::string::npos)
            << text;
        EXPECT_NE(text.find(std::string("text frmKtvr08/btnOk \"") + c.Ok + "\""), std::string::npos) << text;
    }
    std::filesystem::remove_all(dir);
}

TEST(QtHost, APictureThatCannotBeSavedFailsTheRun) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("kvx-qt-nopicture-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string seed =
        (std::filesystem::path(KVX_TEST_DATA_DIR).parent_path().parent_path() / "outside/host/sql/demo.sql")
            .string();
    const std::string command = DemoInstallation(dir) + "QT_QPA_PLATFORM=offscreen '" + BinDir() +
                                "/kvx-host' --db '" + (dir / "host.db").string() + "' --seed '" + seed +
                                "' --gui --screenshot '" + (dir / "missing-folder" / "form.png").string() +
                                "' > /dev/null 2> '" + (dir / "err.txt").string() + "'";
    const int status = std::system(command.c_str());
    // WIFEXITED is checked first, so a run killed by a signal fails here instead of yielding an
    // exit code with no meaning.
    ASSERT_TRUE(WIFEXITED(status));
    // Exit code 1 is what a failed save must give, which sets it apart from the code 2 expected in
    // the no-display test below.
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(Read(dir / "err.txt").find("was not saved"), std::string::npos) << Read(dir / "err.txt");
    std::filesystem::remove_all(dir);
}

TEST(QtHost, WithoutADisplayTheGuiModeEndsWithAClearError) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("kvx-qt-nodisplay-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // env -u removes every variable Qt could use to find a platform or display. The run gets
    // neither the demo installation nor a seed, and the test expects only the display error.
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" + BinDir() +
                                "/kvx-host' --db '" + (dir / "none.db").string() + "' --gui 2> '" +
                                (dir / "err.txt").string() + "' > /dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(Read(dir / "err.txt").find("the Qt backend cannot start: no display"), std::string::npos)
        << Read(dir / "err.txt");
    std::filesystem::remove_all(dir);
}

} // namespace
