// The report's server library on this computer: which work-library directory it is taken from, the
// parameter array its controller gets, and a run whose controller refuses the job.
#include "common/TestEnv.h"
#include "core/SysUtils.h"
#include "framework/BaseGene.h"
#include "rtti/Publish.h"
#include "ui/Forms.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <fstream>

namespace kvx {

// A form class of its own, derived from TfrmBaseGene, whose server-module methods the tests call
// directly.
class TfrmServerModuleTest : public TfrmBaseGene {
    KVRT_CLASS(TfrmServerModuleTest, TfrmBaseGene)
public:
    explicit TfrmServerModuleTest(rt::TComponent* AOwner) : TfrmBaseGene(AOwner) {}
};

KVRT_PUBLISHED(TfrmServerModuleTest) {}

namespace {

// Each test gets a fresh kvx-svrmod temporary directory and a form with no owner. The destructor
// frees the form, then processes queued application messages before the next test starts.
class ServerModuleTest : public ::testing::Test {
protected:
    ServerModuleTest() : Dir("kvx-svrmod") { Form = rt::New<TfrmServerModuleTest>(nullptr); }
    ~ServerModuleTest() override {
        if (Form) rt::Free(Form.get());
        rt::Application->ProcessMessages();
    }
    // Creates Dir/Name/ with its parents and answers it with a trailing slash, so a file name can
    // be appended directly. With WithLibrary it writes a KTVR08S.so holding only a word: its
    // presence is what the search looks for.
    std::string MakeDir(const std::string& Name, bool WithLibrary) {
        const std::string dir = Dir.Path() + "/" + Name + "/";
        std::filesystem::create_directories(dir);
        if (WithLibrary) std::ofstream(dir + "KTVR08S.so") << "library";
        return dir;
    }

    // An installation whose work-library directory S_PKG/ holds the library File of the build; answers
    // its registry file.
    std::string InstallLibrary(const std::string& File) {
        // S_PKG lies directly under Dir, which the registry's ServerPath names.
        const std::string pkg = MakeDir("S_PKG", false);
        // A symlink lets the built library appear in the work-library directory while the real
        // file stays where the build put it.
        std::filesystem::create_symlink(std::string(KVX_BIN_DIR) + "/" + File, pkg + File);
        // The registry file sets HKEY_LOCAL_MACHINE\Software\KVX\Marshal ServerPath to Dir, and
        // the tests pass its path to the form through KVX_REGISTRY.
        Dir.Write("registry.reg", "Windows Registry Editor Version 5.00\r\n\r\n"
                                  "[HKEY_LOCAL_MACHINE\\Software\\KVX\\Marshal]\r\n\"ServerPath\"=\"" +
                                      Dir.Path() + "\"\r\n");
        return Dir.File("registry.reg");
    }

    kvxtest::TempDir Dir;
    rt::TComponentPtr<TfrmServerModuleTest> Form;
};

TEST_F(ServerModuleTest, TheLibraryIsTakenWhereItIsElseFetchedIntoThePackageDirectory) {
    // Each case lists the directories in the order they are given to FindServerModule, whether
    // each holds the library, the expected result, and the directory the answer path should lie
    // in.
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, bool>> dirs; // directory, holds the library
        bool found;
        int chosen; // index into dirs
    };
    // A directory that already holds the library wins. Otherwise the library goes into the s_pkg
    // directory (the lower-case name still counts as S_PKG), and without one into the first
    // directory. An empty list gives false.
    const Case cases[] = {
        {"present in the first only", {{"work", true}, {"s_pkg", false}}, true, 0},
        {"present in neither: fetched into the S_PKG one", {{"work", false}, {"s_pkg", false}}, true, 1},
        {"present in the second", {{"work", false}, {"s_pkg", true}}, true, 1},
        {"no S_PKG directory: fetched into the first", {{"one", false}, {"two", false}}, true, 0},
        {"no directory at all", {}, false, -1},
    };
    // n numbers the cases, so each case builds its directories in a separate folder.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case in a folder of its own, whose name says nothing about packages.
        const std::string folder = "case" + std::to_string(++n);
        rt::TStringList dirs;
        std::vector<std::string> paths;
        for (const auto& [name, present] : c.dirs) {
            paths.push_back(MakeDir(folder + "/" + name, present));
            dirs.Add(paths.back());
        }
        std::string path;
        // The module name is KTVR08, and the file looked for is that name plus S.so, as the
        // expected path shows.
        EXPECT_EQ(Form->FindServerModule("KTVR08", dirs, path), c.found);
        if (c.chosen >= 0) {
            EXPECT_EQ(path, paths[static_cast<size_t>(c.chosen)] + "KTVR08S.so");
        }
    }
}

TEST_F(ServerModuleTest, ReportKindBTakesTheShortArrayAnyOtherTheLongOne) {
    const rt::Variant values = rt::VarArrayOf({rt::Variant("v")});
    const rt::Variant shortArray =
        Form->ServerModuleParams("J1", "A", "C1", "U1", "b", "DB", values, 1, "J10001");
    // A high bound of 6 means seven elements, indexes 0 to 6.
    ASSERT_EQ(shortArray.HighBound(), 6);
    EXPECT_EQ(rt::VarToStr(shortArray[1]), "C1");
    // values is stored whole at index 3, so [3][0] reads its first element.
    EXPECT_EQ(rt::VarToStr(shortArray[3][0]), "v");
    EXPECT_EQ(rt::VarToStr(shortArray[5]), "J10001");
    EXPECT_EQ(shortArray[6].AsInteger(), Form->ProductID());

    const rt::Variant longArray =
        Form->ServerModuleParams("J1", "A", "C1", "U1", "cr", "DB", values, 1, "J10001");
    // The long array has twelve elements. Index 1 now holds the second argument instead of the
    // third, index 6 the integer argument, index 7 the kind in capitals, index 10 the
    // condition-text flag as 0 or 1, and index 11 the code page.
    ASSERT_EQ(longArray.HighBound(), 11);
    EXPECT_EQ(rt::VarToStr(longArray[1]), "A");
    EXPECT_EQ(longArray[6].AsInteger(), 1);
    EXPECT_EQ(rt::VarToStr(longArray[7]), "CR");
    EXPECT_EQ(longArray[10].AsInteger(), Form->ConditionTextsBuilt() ? 1 : 0);
    EXPECT_EQ(rt::VarToStr(longArray[11]), Form->GetLangCodePage());
}

// The real KTVR08S.so is installed, and a plain string is the wrong shape for condition values, so
// the library's controller refuses the job and RunServerModule answers false. A module with no
// library anywhere also gives false.
TEST_F(ServerModuleTest, ARefusedJobIsFalseWithTheLibrarysReasonRecorded) {
    // The installation's work-library directory holds the real report library.
    const kvxtest::ScopedEnv registry("KVX_REGISTRY", InstallLibrary("KTVR08S.so"));
    // Condition values of the wrong shape.
    EXPECT_FALSE(Form->RunServerModule("", "KTVR08", "", "KVX001", "DS", "", "R", "KVX001", rt::Variant("x"),
                                       1, "0001"));
    // The library tells why in the job's language, the code page the form sends.
    const std::string codePage = Form->GetLangCodePage();
    // The expected reason follows the form's code page: traditional for 950, English for 437,
    // simplified otherwise.
    const char* invalid = codePage == "950"   ? "報表參數無效"
                          : codePage == "437" ? "Invalid report parameters"
                                              : "报表参数无效";
    // ErrorText may carry more than the library's reason, so the test searches for the message
    // instead of comparing the whole text.
    EXPECT_NE(Form->ErrorText().find(invalid), std::string::npos) << codePage << ": " << Form->ErrorText();
    // No library to be had: false.
    EXPECT_FALSE(Form->RunServerModule("", "NOSUCH", "", "KVX001", "DS", "", "R", "KVX001", rt::Variant("x"),
                                       1, "0001"));
}

// With KTVRTHS.so installed, RunServerModule lets a std::runtime_error escape, and the checks
// after it show that the cleanup still ran.
TEST_F(ServerModuleTest, AnUnexpectedExceptionFromTheRunStillReleasesTheControllerAndTheLibrary) {
    const kvxtest::ScopedEnv registry("KVX_REGISTRY", InstallLibrary("KTVRTHS.so"));
    // KVX_TEST_RELEASE_MARK names the file that the first check expects to exist once the
    // controller has been released.
    const kvxtest::ScopedEnv mark("KVX_TEST_RELEASE_MARK", Dir.File("released"));
    EXPECT_THROW(
        Form->RunServerModule("", "KTVRTH", "", "KVX001", "DS", "", "R", "KVX001", rt::Variant(), 1, "0001"),
        std::runtime_error);
    EXPECT_TRUE(std::filesystem::exists(Dir.File("released")));
    // RTLD_NOLOAD answers a handle only for a library that is still loaded, so null means the
    // library was unloaded after the exception.
    EXPECT_EQ(dlopen((Dir.Path() + "/S_PKG/KTVRTHS.so").c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

} // namespace
} // namespace kvx
