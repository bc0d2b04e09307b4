// Two report modules in one host: KTVR08C.so and the test module KTVR08X.so (the same sources with
// another caption), each linking the framework statically, loaded together; a form of each is created,
// shown and freed.
#include "HostDbFixture.h"
#include "HostServices.h"
#include "common/ServerInstall.h"
#include "controller/DLLBaseCtrller.h"
#include "os/DynLib.h"
#include "ui/Forms.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using namespace kvx;

std::string BinDir() {
    const char* env = std::getenv("KVX_BIN_DIR");
    return env && *env ? env : KVX_BIN_DIR;
}

struct LoadedModule {
    TGetControllerProc GetController = nullptr;
    rt::TModuleId Scope = nullptr;
};

// Loads a module as the host does (and, as the host, never unloads it).
LoadedModule Load(const std::string& file) {
    LoadedModule m;
    rt::HMODULE lib = rt::LoadLibrary(BinDir() + "/" + file);
    if (!lib) {
        ADD_FAILURE() << "cannot load " << file << ": " << rt::LastLibraryError();
        return m;
    }
    m.GetController = rt::GetProcAddressAs<TGetControllerProc>(lib, GetControllerProcName);
    m.Scope = rt::ModuleOf(reinterpret_cast<const void*>(m.GetController));
    return m;
}

rt::TCustomForm* ShownFormOf(rt::TModuleId scope) {
    for (int i = 0; i < rt::Screen->FormCount(); ++i) {
        rt::TCustomForm* f = rt::Screen->Forms(i);
        if (f->ClassType()->Module() == scope && f->Visible()) return f;
    }
    return nullptr;
}

TEST(HostModules, TwoModulesEachCreateShowAndFreeTheirOwnForm) {
    const LoadedModule first = Load("KTVR08C.so");
    const LoadedModule second = Load("KTVR08X.so");
    ASSERT_TRUE(first.GetController && second.GetController);
    ASSERT_NE(first.Scope, second.Scope);
    EXPECT_TRUE(rt::RegistrationErrors(first.Scope).empty());
    EXPECT_TRUE(rt::RegistrationErrors(second.Scope).empty());
    // Each library has its own framework form class, found from its own code; the runtime's classes
    // are found from both.
    rt::TClass baseFirst = rt::GetClassIn(first.Scope, "TfrmBaseGene");
    rt::TClass baseSecond = rt::GetClassIn(second.Scope, "TfrmBaseGene");
    ASSERT_TRUE(baseFirst && baseSecond);
    EXPECT_NE(baseFirst, baseSecond);
    EXPECT_EQ(rt::GetClassIn(first.Scope, "TForm"), rt::GetClassIn(second.Scope, "TForm"));
    EXPECT_EQ(rt::GetClass("TfrmBaseGene"), nullptr); // neither module's class leaks into the host's scope

    const kvxtest::ServerInstall install;
    const host::test::HostDbFixture db;
    const rt::Variant hostApp(rt::DispatchPtr(std::make_shared<host::HostApp>(db.Db())));
    const int formsBefore = rt::Screen->FormCount();
    const rt::Variant params = rt::VarArrayOf({"DS", "C1", "C1", 0, ""});
    TDLLBaseController* a = first.GetController();
    TDLLBaseController* b = second.GetController();
    a->HostApp = hostApp;
    b->HostApp = hostApp;
    ASSERT_EQ(a->CreateForm(params), 0);
    ASSERT_EQ(b->CreateForm(params), 0);
    a->SetVisible(-1);
    b->SetVisible(-1);
    EXPECT_EQ(a->GetVisible(), -1);
    EXPECT_EQ(b->GetVisible(), -1);
    rt::TCustomForm* formA = ShownFormOf(first.Scope);
    rt::TCustomForm* formB = ShownFormOf(second.Scope);
    ASSERT_TRUE(formA && formB);
    // Each caption is the program's name from the host with the company's name (and the host's product
    // 5 marks its edition).
    EXPECT_EQ(formA->Caption(), "生产入库单报表[公用版][测试公司]");
    EXPECT_EQ(a->GetHandle(), formA->Handle());
    EXPECT_EQ(b->GetHandle(), formB->Handle());
    // Both forms read the whole framework resource (its components) besides their own.
    EXPECT_NE(formA->FindComponent("pnlCondition"), nullptr);
    EXPECT_NE(formB->FindComponent("pnlCondition"), nullptr);

    a->FreeForm();
    EXPECT_TRUE(a->IsFormFreed());
    EXPECT_FALSE(b->IsFormFreed());
    a->Free();
    b->Free();
    rt::Application->ProcessMessages();
    EXPECT_EQ(rt::Screen->FormCount(), formsBefore);
}

} // namespace
