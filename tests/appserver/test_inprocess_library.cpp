// ReportCounterS.so as a client process loads it: the export named in the registry creates the module.
#include "TestSupport.h"

#include "automation/ComObj.h"
#include "automation/Dispatch.h"
#include "core/Clock.h"
#include "data/SocketConnection.h"
#include "os/Registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace rt;

namespace {

using Factory = IDispatch* (*)(const char*);

TEST(InProcessLibrary, TheExportCreatesAWorkingModuleOnTheConfiguredDatabase) {
    appsrv_test::TempDir dir;
    const std::string db = dir.File("inproc.db");
    ::setenv("KVX_APPSERVER_DB", db.c_str(), 1);
    void* lib = ::dlopen(KVX_REPORTCOUNTERS_SO, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << ::dlerror();
    auto create = reinterpret_cast<Factory>(::dlsym(lib, "CreateAutomationObject"));
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create("Other.Class"), nullptr);
    {
        const Variant app(DispatchPtr(create("ReportCounterS.dmReportCounter")));
        ASSERT_EQ(app.VarType(), varDispatch);
        EXPECT_EQ(VarToStr(OleCall(app, "InsertConTable", {appsrv_test::SchemeArray("甲", "796", false)})),
                  "");
        EXPECT_NE(VarToStr(OleCall(app, "InsertConTable", {appsrv_test::SchemeArray("甲", "796", false)})),
                  "");
        EXPECT_THROW(OleCall(app, "NoSuchMethod"), EOleError);
    }
    ::unsetenv("KVX_APPSERVER_DB");
    EXPECT_TRUE(std::ifstream(db).good()); // created on first use
}

// In the client's process no session names a language: the module words its reasons in the language of
// the client's configuration.
TEST(InProcessLibrary, TheModuleAnswersInTheLanguageOfTheClientsConfiguration) {
    appsrv_test::TempDir dir;
    ::setenv("KVX_APPSERVER_DB", dir.File("inproc.db").c_str(), 1);
    const std::string registry = dir.File("registry.reg");
    std::ofstream(registry, std::ios::binary)
        << "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\KVX\\Marshal]\r\n"
           "\"ClientPath\"=\""
        << dir.File("") << "\"\r\n";
    ::setenv("KVX_REGISTRY", registry.c_str(), 1);
    void* lib = ::dlopen(KVX_REPORTCOUNTERS_SO, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << ::dlerror();
    auto create = reinterpret_cast<Factory>(::dlsym(lib, "CreateAutomationObject"));
    ASSERT_NE(create, nullptr);
    const std::pair<const char*, const char*> cases[] = {
        {"936", "作业参数无效: 作业数组应有 3 个元素"},
        {"950", "作業參數無效: 作業陣列應有 3 個元素"},
        {"437", "Invalid job parameters: the job array should have 3 elements"}};
    for (const auto& [codePage, says] : cases) {
        SCOPED_TRACE(codePage);
        std::ofstream(dir.File("MarshalC.ini"), std::ios::binary)
            << "[CodePage]\r\nUICodePage=" << codePage
            << "\r\n[Server Information]\r\nComputerName=127.0.0.1\r\n";
        rt::ReloadRegistry();
        const Variant app(DispatchPtr(create("ReportCounterS.dmReportCounter")));
        ASSERT_EQ(app.VarType(), varDispatch);
        EXPECT_EQ(VarToStr(OleCall(app, "Request", {VarArrayOf({Variant(1)})})), "ERROR");
        EXPECT_EQ(VarToStr(OleCall(app, "ErrorDescript")).rfind(says, 0), 0u)
            << VarToStr(OleCall(app, "ErrorDescript"));
    }
    ::unsetenv("KVX_REGISTRY");
    rt::ReloadRegistry();
    ::unsetenv("KVX_APPSERVER_DB");
}

// A shared database's address is no file name: the module refuses it (the reason goes to the log)
// instead of keeping its data in a file of that name.
TEST(InProcessLibrary, ASharedDatabasesAddressIsRefusedNotTakenForAFile) {
    appsrv_test::TempDir dir;
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.File(""));
    ::setenv("KVX_APPSERVER_DB", "postgresql://kvx@dbhost/kvx", 1);
    void* lib = ::dlopen(KVX_REPORTCOUNTERS_SO, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << ::dlerror();
    auto create = reinterpret_cast<Factory>(::dlsym(lib, "CreateAutomationObject"));
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create("ReportCounterS.dmReportCounter"), nullptr);
    ::unsetenv("KVX_APPSERVER_DB");
    EXPECT_FALSE(std::filesystem::exists(dir.File("postgresql:")));
    std::filesystem::current_path(before);
}

TEST(InProcessLibrary, TheRegistryFixtureNamesTheLibraryAndItsFactory) {
    std::ifstream in(KVX_APPSERVER_REGISTRY);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("[HKEY_CLASSES_ROOT\\ReportCounterS.dmReportCounter]"), std::string::npos);
    EXPECT_NE(text.str().find(std::string("@=\"") + KVX_REPORTCOUNTERS_SO + "\""), std::string::npos);
    EXPECT_NE(text.str().find("\"Factory\"=\"CreateAutomationObject\""), std::string::npos);
}

TEST(InProcessLibrary, CreateOleObjectFindsTheModuleThroughTheRegistry) {
    appsrv_test::TempDir dir;
    ::setenv("KVX_APPSERVER_DB", dir.File("registry.db").c_str(), 1);
    ::setenv("KVX_REGISTRY", KVX_APPSERVER_REGISTRY, 1);
    const ScopedClock clock(TDateTime(46367.5)); // 2026-12-11: the module reads the process clock
    {
        // The local-address case of the option form: create by name, hand it to the connection.
        TOwnedPtr<TSocketConnection> connOwner{New<TSocketConnection>()};
        TSocketConnection& conn = *connOwner;
        conn.SetAddress("127.0.0.1");
        conn.SetServerName("ReportCounterS.dmReportCounter");
        conn.SetAppServer(CreateOleObject(conn.ServerName()));
        const std::string number = VarToStr(
            OleCall(conn.AppServer(), "Request1", {appsrv_test::SampleJob(false), Variant(u"PC-01")}));
        EXPECT_EQ(number, "20261211000001");
    }
    ::unsetenv("KVX_REGISTRY");
    ::unsetenv("KVX_APPSERVER_DB");
}

} // namespace
