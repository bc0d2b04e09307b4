// The storage's answers on both databases: the same cases run against the SQLite file and against a
// PostgreSQL database, each store type through a factory of its own.
#include "PgStore.h"
#include "Store.h"
#include "common/PgCluster.h"
#include "common/TestEnv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

using namespace appsrv;
using appsrv::pg::TPgConnection;
using appsrv::pg::TPgStore;

namespace {

std::string ClusterWhy;
kvxtest::PgCluster* SharedCluster() {
    return kvxtest::SharedPgCluster(&ClusterWhy);
}

// Opens stores of one kind on one fresh database; Open() may be called again for a second "daemon".
template <class S> struct Place;

template <> struct Place<TStore> {
    kvxtest::TempDir Dir;
    std::unique_ptr<TStore> Open() { return std::make_unique<TStore>(Dir.File("server.db")); }
    static std::string Unavailable() { return {}; }
};

template <> struct Place<TPgStore> {
    std::string Database;
    Place() {
        static std::atomic<int> counter{0};
        Database = "kvx_store_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
        TPgConnection(SharedCluster()->ConnInfo()).ExecScript("CREATE DATABASE " + Database);
    }
    std::unique_ptr<TPgStore> Open() { return std::make_unique<TPgStore>(SharedCluster()->Url(Database)); }
    static std::string Unavailable() { return SharedCluster() ? std::string() : ClusterWhy; }
};

template <class S> class StoreBoth : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = Place<S>::Unavailable();
        if (!why.empty()) GTEST_SKIP() << "PostgreSQL cannot run here: " << why;
        FPlace = std::make_unique<Place<S>>();
        Store = FPlace->Open();
    }
    std::unique_ptr<S> Second() { return FPlace->Open(); }

    std::unique_ptr<Place<S>> FPlace;
    std::unique_ptr<S> Store;
};

using Stores = ::testing::Types<TStore, TPgStore>;
class StoreNames {
public:
    template <class S> static std::string GetName(int) {
        return std::is_same_v<S, TStore> ? "SQLite" : "PostgreSQL";
    }
};
TYPED_TEST_SUITE(StoreBoth, Stores, StoreNames);

JobRecord Job(const std::string& params) {
    JobRecord j;
    j.Origin = "Request";
    j.Status = "queued";
    j.Summary.ProgramId = "KTVR08";
    j.Summary.UserId = "796";
    j.Summary.ComposedAt = 46367.333333333336; // a moment whose last digits must survive
    j.Summary.CycleKind = 1;
    j.Summary.RepeatCount = std::nullopt;
    j.ParamsText = params;
    return j;
}

TYPED_TEST(StoreBoth, SchemesKeepTheirKeysAndAnswers) {
    auto& s = *this->Store;
    EXPECT_EQ(s.SchemaVersion(), kSchemaVersion);
    const SchemeKey key{"月报 ‘甲’", "796", "KTVR08"};
    EXPECT_EQ(s.InsertScheme({key, "20261211", "p1", "v1"}, false, 1.0), StoreResult::Ok);
    EXPECT_EQ(s.InsertScheme({key, "20261212", "p2", "v2"}, false, 2.0), StoreResult::Exists);
    EXPECT_EQ(s.ListSchemes("796", "KTVR08").at(0).SCondition, "p1");
    EXPECT_EQ(s.InsertScheme({key, "20261212", "p2", "v2"}, true, 2.0), StoreResult::Ok);
    EXPECT_EQ(s.ListSchemes("796", "KTVR08").at(0).VCondition, "v2");

    EXPECT_EQ(s.InsertScheme({{"B", "796", "KTVR08"}, "20261211", "p", "v"}, false, 1.0), StoreResult::Ok);
    EXPECT_EQ(s.RenameScheme({"B", "796", "KTVR08"}, key, 3.0), StoreResult::Exists);
    EXPECT_EQ(s.RenameScheme({"none", "796", "KTVR08"}, {"C", "796", "KTVR08"}, 3.0), StoreResult::NotFound);
    EXPECT_EQ(s.RenameScheme({"B", "796", "KTVR08"}, {"B", "796", "KTVR08"}, 3.0), StoreResult::Ok);
    EXPECT_EQ(s.RenameScheme({"B", "796", "KTVR08"}, {"A", "796", "KTVR08"}, 3.0), StoreResult::Ok);
    const auto rows = s.ListSchemes("796", "KTVR08");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Key.Name, "A"); // byte order on both
    EXPECT_EQ(rows[1].Key.Name, key.Name);
    EXPECT_TRUE(s.ListSchemes("797", "KTVR08").empty());
    EXPECT_EQ(s.DeleteScheme({"A", "796", "KTVR08"}), StoreResult::Ok);
    EXPECT_EQ(s.DeleteScheme({"A", "796", "KTVR08"}), StoreResult::NotFound);
}

TYPED_TEST(StoreBoth, JobsComeBackAsStored) {
    auto& s = *this->Store;
    const std::string first = s.AddJob(Job("[1]"), "20261211");
    const std::string second = s.AddJob(Job("[2]"), "20261211");
    EXPECT_EQ(first, "20261211000001");
    EXPECT_EQ(second, "20261211000002");
    EXPECT_EQ(s.AddJob(Job("[3]"), "20261212"), "20261212000001");

    const auto job = s.FindJob(first);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->ParamsText, "[1]");
    EXPECT_EQ(job->Summary.ComposedAt, 46367.333333333336);
    EXPECT_EQ(job->Summary.CycleKind, 1);
    EXPECT_FALSE(job->Summary.RepeatCount);
    EXPECT_FALSE(s.FindJob("20261211000009"));

    EXPECT_TRUE(s.UpdateJobStatus(second, "Request", "done", "", 46368.0));
    EXPECT_FALSE(s.UpdateJobStatus(second, "Request1", "done", "", 46368.0)); // origin must match
    const auto queued = s.JobsWithStatus("queued");
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0].RequestNo, first);
    EXPECT_EQ(s.JobsWithStatus("done").at(0).RequestNo, second);
}

TYPED_TEST(StoreBoth, TwoServersOnOneDatabaseNeverShareARequestNumber) {
    auto other = this->Second();
    std::vector<std::string> numbers[2];
    std::thread a([&] {
        for (int i = 0; i < 40; ++i) numbers[0].push_back(this->Store->AddJob(Job("a"), "20261213"));
    });
    std::thread b([&] {
        for (int i = 0; i < 40; ++i) numbers[1].push_back(other->AddJob(Job("b"), "20261213"));
    });
    a.join();
    b.join();
    std::set<std::string> all(numbers[0].begin(), numbers[0].end());
    all.insert(numbers[1].begin(), numbers[1].end());
    EXPECT_EQ(all.size(), 80u);
    EXPECT_EQ(*all.rbegin(), "20261213000080");
    // What one server stored the other lists.
    this->Store->InsertScheme({{"共享", "796", "KTVR08"}, "20261213", "p", "v"}, false, 1.0);
    EXPECT_EQ(other->ListSchemes("796", "KTVR08").size(), 1u);
}

TYPED_TEST(StoreBoth, RightsTakeTheMostSpecificRowAndSettingsReplace) {
    auto& s = *this->Store;
    s.PutRights("*", "*", "*", {"Y,N,N,N,N,N", "", "", "", {}});
    s.PutRights("KVX001", "796", "*", {"Y,Y,N,N,N,N", "t2", "t3", "CMSMB", {"01", "02"}});
    s.PutRights("KVX001", "796", "*", {"Y,Y,Y,N,N,N", "t2", "t3", "CMSMB", {"01", "02"}}); // replaces
    EXPECT_EQ(s.FindRights("KVX001", "796", "KTVR08")->Rights, "Y,Y,Y,N,N,N");
    EXPECT_EQ(s.FindRights("KVX001", "796", "KTVR08")->BaseLimitItems,
              (std::vector<std::string>{"01", "02"}));
    EXPECT_EQ(s.FindRights("KVX002", "797", "KTVR08")->Rights, "Y,N,N,N,N,N");

    EXPECT_FALSE(s.FindSetting("SQLType"));
    s.PutSetting("SQLType", "1");
    s.PutSetting("SQLType", "2");
    EXPECT_EQ(s.FindSetting("SQLType"), "2");
}

TEST(PgStore, ANewerSchemaIsRefusedUntouched) {
    if (!SharedCluster()) GTEST_SKIP() << "PostgreSQL cannot run here: " << ClusterWhy;
    Place<TPgStore> place;
    place.Open()->InsertScheme({{"甲", "796", "KTVR08"}, "20261211", "p", "v"}, false, 1.0);
    TPgConnection c(SharedCluster()->ConnInfo(place.Database));
    c.Exec("UPDATE kvx_schema SET version = version + 1");
    EXPECT_THROW(place.Open(), EStoreError);
    c.Exec("UPDATE kvx_schema SET version = version - 1");
    EXPECT_EQ(place.Open()->ListSchemes("796", "KTVR08").size(), 1u);
}

TEST(PgStore, ServersStartingTogetherMigrateOnce) {
    if (!SharedCluster()) GTEST_SKIP() << "PostgreSQL cannot run here: " << ClusterWhy;
    Place<TPgStore> place;
    std::atomic<int> failures{0};
    std::vector<std::thread> starting;
    for (int i = 0; i < 4; ++i)
        starting.emplace_back([&] {
            try {
                place.Open();
            } catch (const std::exception&) {
                ++failures;
            }
        });
    for (auto& t : starting) t.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(place.Open()->SchemaVersion(), kSchemaVersion);
}

TEST(PgStore, AnUnreachableServerIsAStoreError) {
    if (!SharedCluster()) GTEST_SKIP() << "PostgreSQL cannot run here: " << ClusterWhy;
    EXPECT_THROW(TPgStore("host=" + SharedCluster()->Folder() + "/absent user=kvx dbname=postgres"),
                 EStoreError);
}

} // namespace
