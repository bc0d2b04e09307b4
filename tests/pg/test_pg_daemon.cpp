// Application servers sharing one PostgreSQL database: what a client stores through one is there for a
// client of the other, and their request numbers never meet.
#include "PgStore.h"
#include "PgTestDatabase.h"
#include "TestSupport.h"
#include "common/AppServerDaemon.h"
#include "common/PgCluster.h"
#include "common/TestEnv.h"

#include "automation/Dispatch.h"
#include "core/Variant.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <set>
#include <thread>

using namespace rt;

namespace {

class PgDaemons : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        Cluster = kvxtest::SharedPgCluster(&why);
        if (!Cluster) GTEST_SKIP() << "PostgreSQL cannot run here: " << why;
        const std::string db = kvxtest::FreshPgDatabase(*Cluster, "kvx_daemons");
        Url = Cluster->Url(db);
    }
    kvxtest::PgCluster* Cluster = nullptr;
    std::string Url;
};

TEST_F(PgDaemons, TwoServersOnOneDatabaseShareSchemesAndRequests) {
    kvxtest::TDaemon a(Url, {{"--workers", "0", "--worker-name", "a"}});
    kvxtest::TDaemon b(Url, {{"--workers", "0", "--worker-name", "b"}});
    ASSERT_GT(a.Port(), 0) << a.ReadErrorLine();
    ASSERT_GT(b.Port(), 0) << b.ReadErrorLine();

    const Variant job = appsrv_test::SampleJob(false);
    std::vector<std::string> numbers[2];
    std::vector<std::thread> clients;
    for (int side = 0; side < 2; ++side)
        clients.emplace_back([&, side] {
            TOwnedPtr<TSocketConnection> owner{New<TSocketConnection>()};
            (side ? b : a).Connect(*owner);
            for (int i = 0; i < 20; ++i)
                numbers[side].push_back(VarToStr(OleCall(owner->AppServer(), "Request", {job})));
        });
    for (auto& t : clients) t.join();
    std::set<std::string> distinct;
    for (const auto& side : numbers)
        for (const std::string& n : side) {
            EXPECT_NE(n, "ERROR");
            distinct.insert(n);
        }
    EXPECT_EQ(distinct.size(), 40u);

    // A scheme saved through one server exists for the other: saving it again there without replacing
    // is refused.
    TOwnedPtr<TSocketConnection> first{New<TSocketConnection>()}, second{New<TSocketConnection>()};
    a.Connect(*first);
    b.Connect(*second);
    EXPECT_EQ(VarToStr(OleCall(first->AppServer(), "InsertConTable",
                               {appsrv_test::SchemeArray("共用", "796", false)})),
              "");
    EXPECT_NE(VarToStr(OleCall(second->AppServer(), "InsertConTable",
                               {appsrv_test::SchemeArray("共用", "796", false)})),
              "");
    appsrv::pg::TPgStore store(Url);
    EXPECT_EQ(store.ListSchemes("796", "KTVR08").size(), 1u);
    EXPECT_EQ(store.JobsWithStatus("queued").size(), 40u);
}

// A workstation that runs the module in its own process joins the shared database when its setting
// is an address: what it saves is there for the daemons' clients, and its request numbers follow
// theirs.
TEST_F(PgDaemons, TheModuleInAClientsProcessSharesTheDatabase) {
    kvxtest::TDaemon daemon(Url, {{"--workers", "0", "--worker-name", "d"}});
    ASSERT_GT(daemon.Port(), 0) << daemon.ReadErrorLine();
    TOwnedPtr<TSocketConnection> remote{New<TSocketConnection>()};
    daemon.Connect(*remote);
    const std::string first =
        VarToStr(OleCall(remote->AppServer(), "Request", {appsrv_test::SampleJob(false)}));

    kvxtest::ScopedEnv setting("KVX_APPSERVER_DB", Url);
    void* lib = ::dlopen(KVX_BIN_DIR "/ReportCounterS.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << ::dlerror();
    using Factory = IDispatch* (*)(const char*);
    const auto create = reinterpret_cast<Factory>(::dlsym(lib, "CreateAutomationObject"));
    ASSERT_NE(create, nullptr);
    {
        const Variant local(DispatchPtr(create("ReportCounterS.dmReportCounter")));
        ASSERT_EQ(local.VarType(), varDispatch);
        EXPECT_EQ(
            VarToStr(OleCall(local, "InsertConTable", {appsrv_test::SchemeArray("本机", "796", false)})), "");
        const std::string second = VarToStr(OleCall(local, "Request", {appsrv_test::SampleJob(false)}));
        EXPECT_NE(second, "ERROR");
        EXPECT_GT(second, first);
    }
    // The daemon's client sees the scheme: saving it again without replacing is refused.
    EXPECT_NE(VarToStr(OleCall(remote->AppServer(), "InsertConTable",
                               {appsrv_test::SchemeArray("本机", "796", false)})),
              "");
    EXPECT_EQ(appsrv::pg::TPgStore(Url).JobsWithStatus("queued").size(), 2u);
}

TEST_F(PgDaemons, AnUnreachableDatabaseStopsTheServerWithTheReason) {
    kvxtest::TDaemon d("postgresql://kvx@/postgres?host=" + Cluster->Folder() + "/absent",
                       {{"--workers", "0"}});
    EXPECT_LE(d.Port(), 0);
    const std::string error = d.ReadErrorLine();
    EXPECT_NE(error.find("cannot connect"), std::string::npos) << error;
    const int status = d.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0);
}

} // namespace
