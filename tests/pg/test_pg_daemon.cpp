// Application servers sharing one PostgreSQL database: what a client stores through one is there for a
// client of the other, and their request numbers never meet.
#include "PgStore.h"
#include "PgTestDatabase.h"
#include "TestSupport.h"
#include "common/AppServerDaemon.h"
#include "common/HttpGet.h"
#include "common/PgCluster.h"

#include "automation/Dispatch.h"
#include "core/Variant.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <set>
#include <thread>

using namespace rt;

namespace {

// Each test gets its own freshly created database in the shared cluster, so schemes and jobs never
// carry over from one test to the next; tests are skipped when no cluster can run.
class PgDaemons : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        Cluster = kvxtest::SharedPgCluster(&why);
        if (!Cluster) GTEST_SKIP() << "PostgreSQL cannot run here: " << why;
        // The name joins this process's id and a counter, so repeated SetUp calls in one process
        // and test processes running side by side each create a distinct database.
        const std::string db = kvxtest::FreshPgDatabase(*Cluster, "kvx_daemons");
        Url = Cluster->Url(db);
    }
    kvxtest::PgCluster* Cluster = nullptr;
    std::string Url;
};

TEST_F(PgDaemons, TwoServersOnOneDatabaseShareSchemesAndRequests) {
    // Both daemons run with zero workers, so requests stay queued instead of being produced; that
    // is why the store still counts 40 queued jobs at the end.
    kvxtest::TDaemon a(Url, {{"--workers", "0", "--worker-name", "a"}});
    kvxtest::TDaemon b(Url, {{"--workers", "0", "--worker-name", "b"}});
    ASSERT_GT(a.Port(), 0) << a.ReadErrorLine();
    ASSERT_GT(b.Port(), 0) << b.ReadErrorLine();

    const Variant job = appsrv_test::SampleJob(false);
    // One vector per side, each filled only by its own client thread, so nothing needs a lock
    // before the joins.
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
    // Two sides of 20 requests make 40; a number handed out by both servers would leave fewer than
    // 40 in the set.
    EXPECT_EQ(distinct.size(), 40u);

    // A scheme saved through one server exists for the other: saving it again there without replacing
    // is refused.
    TOwnedPtr<TSocketConnection> first{New<TSocketConnection>()}, second{New<TSocketConnection>()};
    a.Connect(*first);
    b.Connect(*second);
    // An empty answer means the insert succeeded; on the second server the same key without
    // replacing must come back with a nonempty error text.
    EXPECT_EQ(VarToStr(OleCall(first->AppServer(), "InsertConTable",
                               {appsrv_test::SchemeArray("共用", "796", false)})),
              "");
    EXPECT_NE(VarToStr(OleCall(second->AppServer(), "InsertConTable",
                               {appsrv_test::SchemeArray("共用", "796", false)})),
              "");
    appsrv::pg::TPgStore store(Url);
    EXPECT_EQ(store.ListSchemes("796", "KTVR08").size(), 1u);
    // All 40 requests from both servers sit in the one shared database, still queued because no
    // worker ran.
    EXPECT_EQ(store.JobsWithStatus("queued").size(), 40u);
}

// A database without the store's tables is no store: the server stops naming it, and serves once init
// has made the schema.
TEST_F(PgDaemons, AnEmptyDatabaseIsNoStoreUntilInit) {
    kvxtest::DaemonSetup existing;
    existing.Args = {"--workers", "0"};
    // With Create false the daemon only opens an existing store and does not make the schema, so
    // the empty database must be refused.
    existing.Create = false;
    {
        kvxtest::TDaemon d(Url, existing);
        EXPECT_LE(d.Port(), 0);
        const std::string error = d.ReadErrorLine();
        EXPECT_NE(error.find("no store at"), std::string::npos) << error;
        // The error names the URL with any password removed, found through the same
        // WithoutPassword helper.
        EXPECT_NE(error.find(appsrv::pg::WithoutPassword(Url)), std::string::npos) << error;
    }
    // The third argument false opens without creating, so the store object itself refuses the
    // missing tables as well.
    EXPECT_THROW(appsrv::pg::TPgStore(Url, 1, false), appsrv::EStoreError);
    // The init subcommand of the built binary makes the schema; the URL is single-quoted for the
    // shell, and success is exit status 0.
    const std::string init = std::string(KVX_BIN_DIR) + "/kvx-appserver --db '" + Url + "' init >/dev/null";
    ASSERT_EQ(std::system(init.c_str()), 0);
    kvxtest::TDaemon d(Url, existing);
    EXPECT_GT(d.Port(), 0) << d.ReadErrorLine();
    EXPECT_EQ(appsrv::pg::TPgStore(Url, 1, false).SchemaVersion(), appsrv::kSchemaVersion);
}

TEST_F(PgDaemons, AnUnreachableDatabaseStopsTheServerWithTheReason) {
    kvxtest::TDaemon d("postgresql://kvx@/postgres?host=" + Cluster->Folder() + "/absent",
                       {{"--workers", "0"}});
    EXPECT_LE(d.Port(), 0);
    const std::string error = d.ReadErrorLine();
    EXPECT_NE(error.find("cannot connect"), std::string::npos) << error;
    // Wait collects the stopped daemon's status; the test needs a normal exit with a nonzero code,
    // not a death by signal.
    const int status = d.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0);
}

// The health page says when the store stops answering, with status 503, and recovers with it; the
// metrics show the store down meanwhile.
TEST_F(PgDaemons, TheHealthPageReportsAStoppedStore) {
    // Metrics on port 0 let the system choose the port; the daemon announces the address in a line
    // the test parses below.
    kvxtest::TDaemon d(Url, {{"--workers", "0", "--metrics", "127.0.0.1:0"}});
    ASSERT_GT(d.Port(), 0) << d.ReadErrorLine();
    std::smatch m;
    const std::string announced = d.ReadLine();
    ASSERT_TRUE(
        std::regex_search(announced, m, std::regex("health and metrics on (http://127\\.0\\.0\\.1:[0-9]+)/")))
        << announced;
    const std::string base = m[1];
    EXPECT_EQ(kvxtest::HttpGet(base + "/health"), std::make_pair(200, std::string("ok\n")));

    // Stopping the shared cluster takes down every database in it, so it must be started again
    // before any failed ASSERT could end the test and leave it down for later tests.
    ASSERT_TRUE(Cluster->Stop()) << Cluster->Log();
    const auto [status, text] = kvxtest::HttpGet(base + "/health");
    const auto [metricsStatus, metrics] = kvxtest::HttpGet(base + "/metrics");
    const bool started = Cluster->Start(); // before anything may stop this test
    ASSERT_TRUE(started) << Cluster->Log();
    EXPECT_EQ(status, 503);
    EXPECT_NE(text.find("unhealthy: the store postgresql://"), std::string::npos) << text;
    EXPECT_NE(text.find("does not answer"), std::string::npos) << text;
    EXPECT_EQ(metricsStatus, 200);
    EXPECT_NE(metrics.find("\nkvx_appserver_store_up 0\n"), std::string::npos) << metrics;

    // Once the cluster is back, the same daemon answers ok again without being restarted itself.
    EXPECT_EQ(kvxtest::HttpGet(base + "/health"), std::make_pair(200, std::string("ok\n")));
    EXPECT_NE(kvxtest::HttpGet(base + "/metrics").second.find("\nkvx_appserver_store_up 1\n"),
              std::string::npos);
}

} // namespace
