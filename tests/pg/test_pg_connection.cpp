// The libpq connection layer against a real server: parameters and texts, errors with their SQLSTATE,
// transactions, and claims of rows by two connections at once.
#include "PgConnection.h"
#include "PgStore.h"
#include "common/PgCluster.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>
#include <vector>

using appsrv::pg::EPgError;
using appsrv::pg::TPgConnection;

namespace {

class PgTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Cluster = kvxtest::PgCluster::Start(&Why).release(); }
    static void TearDownTestSuite() {
        delete Cluster;
        Cluster = nullptr;
    }
    void SetUp() override {
        if (!Cluster) GTEST_SKIP() << "PostgreSQL cannot run here: " << Why;
    }
    static kvxtest::PgCluster* Cluster;
    static std::string Why;
};
kvxtest::PgCluster* PgTest::Cluster = nullptr;
std::string PgTest::Why;

TEST_F(PgTest, ParametersAndTextsRoundTrip) {
    TPgConnection c(Cluster->Url());
    EXPECT_GE(c.ServerVersion(), 100000);
    auto r = c.Exec("SELECT $1::text, $2::text IS NULL, $3::bigint + 1, length($1)",
                    {std::string("生产入库单 \"'; DROP TABLE x; --"), std::nullopt, std::string("41")});
    ASSERT_EQ(r.Rows(), 1);
    EXPECT_EQ(r.Text(0, 0), "生产入库单 \"'; DROP TABLE x; --");
    EXPECT_EQ(r.Text(0, 1), "t");
    EXPECT_EQ(r.Integer(0, 2), 42);
    EXPECT_EQ(r.Integer(0, 3), 26); // counted in characters: the connection speaks UTF-8
    EXPECT_THROW(r.Text(1, 0), EPgError);
    EXPECT_THROW(r.Integer(0, 0), EPgError);
}

TEST_F(PgTest, FailuresCarryTheServersState) {
    TPgConnection c(Cluster->ConnInfo());
    const struct {
        const char* sql;
        const char* state;
    } cases[] = {
        {"SELEC 1", "42601"},                     // syntax
        {"SELECT * FROM no_such_table", "42P01"}, // undefined table
        {"SELECT 1/0", "22012"},                  // division by zero
    };
    for (const auto& k : cases) {
        try {
            c.Exec(k.sql);
            ADD_FAILURE() << k.sql << " did not fail";
        } catch (const EPgError& e) {
            EXPECT_EQ(e.SqlState(), k.state) << k.sql;
            EXPECT_NE(std::string(e.what()).find("PostgreSQL"), std::string::npos);
        }
    }
    // The connection is still usable after each failure.
    EXPECT_EQ(c.Exec("SELECT 7").Integer(0, 0), 7);
}

TEST_F(PgTest, UnreachableServerIsAClearErrorNotAHang) {
    const auto begin = std::chrono::steady_clock::now();
    try {
        TPgConnection c("host=" + Cluster->Folder() + "/absent port=5432 user=kvx dbname=postgres");
        FAIL() << "connected to nothing";
    } catch (const EPgError& e) {
        EXPECT_NE(std::string(e.what()).find("cannot connect"), std::string::npos) << e.what();
        EXPECT_TRUE(e.SqlState().empty());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10));
}

TEST_F(PgTest, TransactionRollsBackWhenItsBodyRaises) {
    TPgConnection c(Cluster->ConnInfo());
    c.ExecScript("DROP TABLE IF EXISTS t_tx; CREATE TABLE t_tx (v int PRIMARY KEY)");
    c.Transaction([&] { c.Exec("INSERT INTO t_tx VALUES (1)"); });
    EXPECT_THROW(c.Transaction([&] {
        c.Exec("INSERT INTO t_tx VALUES (2)");
        c.Exec("INSERT INTO t_tx VALUES (1)"); // duplicate key
    }),
                 EPgError);
    EXPECT_THROW(c.Transaction([&] {
        c.Exec("INSERT INTO t_tx VALUES (3)");
        throw std::runtime_error("body gave up");
    }),
                 std::runtime_error);
    EXPECT_EQ(c.Exec("SELECT count(*) FROM t_tx").Integer(0, 0), 1);
}

TEST_F(PgTest, TwoConnectionsClaimDisjointRowsWithSkipLocked) {
    TPgConnection a(Cluster->ConnInfo()), b(Cluster->ConnInfo());
    a.ExecScript("DROP TABLE IF EXISTS t_due; CREATE TABLE t_due (id int PRIMARY KEY, owner text);"
                 "INSERT INTO t_due SELECT g, NULL FROM generate_series(1, 10) g");
    const std::string claim = "SELECT id FROM t_due WHERE owner IS NULL ORDER BY id LIMIT 4 "
                              "FOR UPDATE SKIP LOCKED";
    std::set<long long> seen;
    a.Transaction([&] {
        auto first = a.Exec(claim);
        ASSERT_EQ(first.Rows(), 4);
        for (int i = 0; i < first.Rows(); ++i) seen.insert(first.Integer(i, 0));
        // While a holds its rows, b passes over them instead of waiting.
        b.Transaction([&] {
            auto second = b.Exec(claim);
            ASSERT_EQ(second.Rows(), 4);
            for (int i = 0; i < second.Rows(); ++i) EXPECT_TRUE(seen.insert(second.Integer(i, 0)).second);
        });
    });
    EXPECT_EQ(seen.size(), 8u);
}

} // namespace

namespace {

// The database server restarts (an upgrade, a fail-over) while the application server keeps its pool of
// connections: every pooled session is gone, yet the next calls work and nothing is written twice.
TEST_F(PgTest, AStoreOutlivesARestartOfTheDatabaseServer) {
    TPgConnection(Cluster->ConnInfo()).ExecScript("CREATE DATABASE outlives");
    appsrv::pg::TPgStore store(Cluster->Url("outlives"), 4);
    auto scheme = [](const std::string& name) {
        appsrv::SchemeRow row;
        row.Key = {name, "DS", "KTVR08"};
        row.CreateDate = "20261213";
        row.SCondition = "sp01";
        row.VCondition = "x";
        return row;
    };
    // Several callers at once, so that the pool holds more than one connection.
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t)
        callers.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i)
                store.InsertScheme(scheme("before " + std::to_string(t * 10 + i)), false, 1.0);
        });
    for (std::thread& t : callers) t.join();

    ASSERT_TRUE(Cluster->Restart()) << Cluster->Log();

    // A write whose one statement carries its commit meets the dead pool first.
    EXPECT_TRUE(store.ClaimDueRuns(46368.0, "w", 0.01, 1).empty());
    EXPECT_EQ(store.InsertScheme(scheme("after"), false, 2.0), appsrv::StoreResult::Ok);
    EXPECT_EQ(store.SchemaVersion(), appsrv::kSchemaVersion);
    EXPECT_EQ(store.ListSchemes("DS", "KTVR08").size(), 41u);
    // Calls keep working on the new sessions.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(store.ListSchemes("DS", "KTVR08").size(), 41u);
}

} // namespace
