/*
 * Tests CreateOleObject against a registry file written into a scratch folder, whose identifiers
 * name the fixture library by absolute path, by a file name beside the registry file or by a
 * Library value, and may name a factory export. SetUp points KVX_REGISTRY at that file and reloads
 * the registry, and TearDown drops the variable and reloads again, so no test sees another's
 * entries. Created objects are checked through OleGet and OleCall on the returned dispatch
 * variant. Failures must raise EOleSysError whose message names the cause.
 */
#include "automation/ComObj.h"

#include "os/DynLib.h"
#include "os/Registry.h"
#include "runtime/os/OsTestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace rt {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// KVX_BIN_DIR must be defined when this file is compiled; the fixture library is looked for in
// that folder.
const std::string kFixture = std::string(KVX_BIN_DIR) + "/kvx_automation_fixture.so";

// A registry file in a scratch folder, with the fixture library registered under several identifiers.
class CreateOleObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The link lets the entries that give only the file name linked.so reach the fixture from
        // the registry file's folder.
        std::filesystem::create_symlink(kFixture, FDir.Path() + "/linked.so");
        std::string reg =
            "Windows Registry Editor Version 5.00\n\n"
            "[HKEY_CLASSES_ROOT\\Kvx.Absolute]\n@=\"" +
            kFixture +
            "\"\n\n"
            "[HKEY_CLASSES_ROOT\\Kvx.NextToRegistry]\n\"Library\"=\"linked.so\"\n\n"
            "[HKEY_CLASSES_ROOT\\Kvx.NextToRuntime]\n@=\"Fixture\"\n"
            "\"Library\"=\"kvx_automation_fixture.dll\"\n\n"
            "[HKEY_CLASSES_ROOT\\Kvx.OtherFactory]\n@=\"linked.so\"\n\"Factory\"=\"CreateOtherObject\"\n\n"
            "[HKEY_CLASSES_ROOT\\Kvx.NoExport]\n@=\"linked.so\"\n\"Factory\"=\"MissingFactory\"\n\n"
            "[HKEY_CLASSES_ROOT\\Kvx.NoObject]\n@=\"linked.so\"\n\"Factory\"=\"CreateNothing\"\n\n"
            "[HKEY_CLASSES_ROOT\\Kvx.NoLibrary]\n@=\"nowhere.so\"\n\n"
            "[HKEY_CLASSES_ROOT\\Kvx.Unnamed]\n\"Factory\"=\"CreateOtherObject\"\n";
        // FEnv is optional so that TearDown can drop the variable before the registry is reloaded.
        FEnv.emplace("KVX_REGISTRY", FDir.Write("registry.reg", reg));
        // The registry is read again here, because setting the variable alone does not make it
        // take effect.
        ReloadRegistry();
    }
    void TearDown() override {
        FEnv.reset();
        // Reloading after the variable is gone keeps this registry file from leaking into the next
        // test.
        ReloadRegistry();
    }

    // Returns the EOleSysError message, or a marker text when nothing is raised; any other
    // exception type reaches the test.
    static std::string ErrorOf(const std::string& progId) {
        try {
            CreateOleObject(progId);
        } catch (const EOleSysError& e) {
            return e.Message();
        }
        return "no EOleSysError";
    }

    TempDir FDir;
    std::optional<ScopedEnv> FEnv;
};

TEST_F(CreateOleObjectTest, CreatesObjectsFromTheRegisteredLibrary) {
    struct Case {
        const char* ProgId;
        const char* Kind;
    } cases[] = {{"Kvx.Absolute", "default"},
                 {"kvx.nexttoregistry", "default"},
                 {"Kvx.NextToRuntime", "default"},
                 {"Kvx.OtherFactory", "other"}};
    for (const Case& c : cases) {
        Variant obj = CreateOleObject(c.ProgId);
        ASSERT_EQ(obj.VarType(), varDispatch) << c.ProgId;
        EXPECT_EQ(OleGet(obj, "Kind").AsString(), c.Kind) << c.ProgId;
        EXPECT_EQ(OleGet(obj, "ProgId").AsString(), c.ProgId);
        // Echo hands back its argument, which shows that calls reach the created object.
        EXPECT_EQ(OleCall(obj, "Echo", {42}).AsInteger(), 42);
    }
}

TEST_F(CreateOleObjectTest, ObjectIsFreedAndLibraryKeptWhileItLives) {
    HMODULE fixture = LoadLibrary(kFixture);
    ASSERT_NE(fixture, nullptr) << LastLibraryError();
    // Reads the count of live fixture objects through a second handle on the same library.
    auto live = GetProcAddressAs<int (*)()>(fixture, "FixtureLiveObjects");
    ASSERT_NE(live, nullptr);
    {
        Variant obj = CreateOleObject("Kvx.Absolute");
        // The copy shares the object, so clearing obj leaves the count at 1, and it drops to 0
        // only once both variants have left the scope.
        Variant copy = obj;
        EXPECT_EQ(live(), 1);
        obj = Variant();
        EXPECT_EQ(live(), 1);
    }
    EXPECT_EQ(live(), 0);
    // Balances the LoadLibrary call above.
    FreeLibrary(fixture);
}

TEST_F(CreateOleObjectTest, FailuresRaiseOleSysErrorsThatSayWhy) {
    struct Case {
        const char* ProgId;
        const char* Expected;
    } cases[] = {
        {"InternetExplorer.Application", "Invalid class string, ProgID: \"InternetExplorer.Application\""},
        {"", "Invalid class string"},
        {"Kvx.Absolute\\Sub", "Invalid class string"},
        {"Kvx.NoExport", "MissingFactory"},
        {"Kvx.NoObject", "returned no object"},
        {"Kvx.NoLibrary", "nowhere.so"},
        {"Kvx.Unnamed", "names no library"},
    };
    // Each message need only contain the expected part; an unknown identifier, an empty one and
    // one naming a subkey all count as invalid class strings.
    for (const Case& c : cases) {
        std::string message = ErrorOf(c.ProgId);
        EXPECT_NE(message.find(c.Expected), std::string::npos) << c.ProgId << ": " << message;
    }
    // GetActiveOleObject raises even for an identifier that CreateOleObject accepts.
    EXPECT_THROW(GetActiveOleObject("Kvx.Absolute"), EOleSysError);
}

TEST_F(CreateOleObjectTest, BrokenRegistryFileMakesEveryIdentifierInvalidAndSaysWhy) {
    // The file is overwritten without a ReloadRegistry call, yet the lookup must still report the
    // parse failure along with its line number.
    FDir.Write("registry.reg", "not a registry file at all\n");
    std::string message = ErrorOf("Kvx.Absolute");
    EXPECT_NE(message.find("Invalid class string"), std::string::npos) << message;
    EXPECT_NE(message.find("line 1"), std::string::npos) << message;
}

} // namespace
} // namespace rt
