// The storage's answers on both databases: the same cases run against the SQLite file and against a
// PostgreSQL database, each store type through a factory of its own.
#include "JobControl.h"
#include "PgStore.h"
#include "PgTestDatabase.h"
#include "ReportCounter.h"
#include "Store.h"
#include "TestSupport.h"
#include "common/PgCluster.h"
#include "common/TestEnv.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <map>
#include <mutex>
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
    const std::string Database;
    Place() : Database(kvxtest::FreshPgDatabase(*SharedCluster(), "kvx_store")) {}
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

// Parts of a user's schemes: in the byte order of the whole list on both databases (a collation that
// ordered "b" beside "B" would skip or repeat schemes from one part to the next), as many as fit in the
// bytes asked for, the first whatever its size, and no other user's.
TYPED_TEST(StoreBoth, SchemesComeInPartsInByteOrder) {
    auto& s = *this->Store;
    for (const char* name : {"b", "月报", "B", "Z", "a", "ä"})
        ASSERT_EQ(s.InsertScheme({{name, "796", "KTVR08"}, "20261211", "0123456789", "v"}, false, 1.0),
                  StoreResult::Ok);
    ASSERT_EQ(s.InsertScheme({{"c", "797", "KTVR08"}, "20261211", "p", "v"}, false, 1.0), StoreResult::Ok);
    std::vector<std::string> whole, parted;
    for (const SchemeRow& row : s.ListSchemes("796", "KTVR08")) whole.push_back(row.Key.Name);
    EXPECT_EQ(whole, (std::vector<std::string>{"B", "Z", "a", "b", "ä", "月报"}));
    std::vector<size_t> sizes;
    std::optional<std::string> after;
    for (int i = 0; i < 10; ++i) {
        const IStore::SchemePart part = s.ListSchemesAfter("796", "KTVR08", after, 26); // two rows of 12-14
        sizes.push_back(part.Rows.size());
        for (const SchemeRow& row : part.Rows) parted.push_back(row.Key.Name);
        if (!part.More) break;
        after = part.Rows.back().Key.Name;
    }
    EXPECT_EQ(parted, whole);
    EXPECT_EQ(sizes, (std::vector<size_t>{2, 2, 1, 1}));
    const IStore::SchemePart big = s.ListSchemesAfter("796", "KTVR08", std::nullopt, 1);
    ASSERT_EQ(big.Rows.size(), 1u);
    EXPECT_TRUE(big.More);
    EXPECT_TRUE(s.ListSchemesAfter("796", "KTVR08", std::string("月报"), 100).Rows.empty());
    // Counted and found without reading the texts (a full user's save asks both).
    EXPECT_EQ(s.CountSchemes("796", "KTVR08"), 6u);
    EXPECT_TRUE(s.HasScheme({"ä", "796", "KTVR08"}));
    EXPECT_FALSE(s.HasScheme({"c", "796", "KTVR08"}));
    EXPECT_FALSE(s.HasScheme({"A", "796", "KTVR08"}));
}

JobRecord Job(const std::string& params) {
    JobRecord j = appsrv_test::StoredJob(params);
    j.Summary.ComposedAt = 46367.333333333336; // a moment whose last digits must survive
    j.Summary.CycleKind = 1;
    j.Summary.RepeatCount = std::nullopt;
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

// Writes that queue up behind a locked table share one transaction. The write a trigger refuses is
// rolled back to its savepoint and only its caller hears of it; the write that meets a lost
// serialisation is run again in the next group; the others of the group are kept.
TEST(PgStore, AFailingWriteInAGroupFailsOnlyItsOwnCaller) {
    if (!SharedCluster()) GTEST_SKIP() << "PostgreSQL cannot run here: " << ClusterWhy;
    Place<TPgStore> place;
    // A pool of two: one group under way at a time.
    auto store = std::make_unique<TPgStore>(SharedCluster()->Url(place.Database), 2);
    TPgConnection other(SharedCluster()->ConnInfo(place.Database));
    // nextval is not undone with the savepoint: "flaky" fails its first attempt only.
    other.ExecScript(R"sql(
        CREATE SEQUENCE flaky_tries;
        CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$
        BEGIN
            IF NEW.name = 'bad' THEN RAISE EXCEPTION 'refused by the test'; END IF;
            IF NEW.name = 'flaky' AND nextval('flaky_tries') = 1 THEN
                RAISE EXCEPTION 'try again' USING ERRCODE = '40001';
            END IF;
            RETURN NEW;
        END $$;
        CREATE TRIGGER refuse BEFORE INSERT ON schemes FOR EACH ROW EXECUTE FUNCTION refuse();
        BEGIN;
        LOCK TABLE schemes IN SHARE MODE;
    )sql");
    // The first writer waits for the lock inside its group; the rest queue behind it.
    const StoreCounters before = store->Counters();
    std::atomic<int> ok{0};
    std::string refusal;
    const auto write = [&](const std::string& name) {
        try {
            // "bad" replaces: its statement is sent without waiting, and fails with the write's last ones.
            if (store->InsertScheme({{name, "796", "KTVR08"}, "20261213", "p", "v"}, name == "bad", 1.0) ==
                StoreResult::Ok)
                ++ok;
        } catch (const EStoreError& e) {
            refusal = e.what();
        }
    };
    std::vector<std::thread> writers;
    writers.emplace_back(write, "first");
    while (store->Counters().Groups == before.Groups) std::this_thread::yield();
    for (const char* name : {"a", "bad", "flaky", "c"}) writers.emplace_back(write, name);
    while (store->Counters().Waiting < 4) std::this_thread::yield();
    other.ExecScript("COMMIT");
    for (auto& w : writers) w.join();

    EXPECT_EQ(ok.load(), 4);
    EXPECT_NE(refusal.find("refused by the test"), std::string::npos) << refusal;
    std::set<std::string> stored;
    for (const SchemeRow& row : store->ListSchemes("796", "KTVR08")) stored.insert(row.Key.Name);
    EXPECT_EQ(stored, (std::set<std::string>{"a", "c", "first", "flaky"}));
    const StoreCounters after = store->Counters();
    EXPECT_EQ(after.Writes - before.Writes, 5u);
    // The first writer's commit, the group of four, and the second attempt of "flaky".
    EXPECT_EQ(after.Commits - before.Commits, 3u);
}

// A check the server makes only at the commit refuses one write of a group: the whole transaction is
// gone, so no caller of the group is told its write is stored, and none of them is.
TEST(PgStore, AGroupWhoseCommitFailsAcknowledgesNoneOfItsWrites) {
    if (!SharedCluster()) GTEST_SKIP() << "PostgreSQL cannot run here: " << ClusterWhy;
    Place<TPgStore> place;
    auto store = std::make_unique<TPgStore>(SharedCluster()->Url(place.Database), 2);
    TPgConnection other(SharedCluster()->ConnInfo(place.Database));
    other.ExecScript(R"sql(
        CREATE FUNCTION refuse_late() RETURNS trigger LANGUAGE plpgsql AS $$
        BEGIN
            IF NEW.name = 'late' THEN RAISE EXCEPTION 'refused at the commit'; END IF;
            RETURN NULL;
        END $$;
        CREATE CONSTRAINT TRIGGER refuse_late AFTER INSERT ON schemes DEFERRABLE INITIALLY DEFERRED
            FOR EACH ROW EXECUTE FUNCTION refuse_late();
        BEGIN;
        LOCK TABLE schemes IN SHARE MODE;
    )sql");
    const StoreCounters before = store->Counters();
    std::mutex mutex;
    std::map<std::string, std::string> outcome;
    const auto write = [&](const std::string& name) {
        std::string what = "stored";
        try {
            store->InsertScheme({{name, "796", "KTVR08"}, "20261213", "p", "v"}, false, 1.0);
        } catch (const EStoreError& e) {
            what = e.what();
        }
        std::lock_guard lock(mutex);
        outcome[name] = what;
    };
    std::vector<std::thread> writers;
    writers.emplace_back(write, "first");
    while (store->Counters().Groups == before.Groups) std::this_thread::yield();
    for (const char* name : {"a", "late", "c"}) writers.emplace_back(write, name);
    while (store->Counters().Waiting < 3) std::this_thread::yield();
    other.ExecScript("COMMIT");
    for (auto& w : writers) w.join();

    EXPECT_EQ(outcome["first"], "stored");
    for (const char* name : {"a", "late", "c"})
        EXPECT_NE(outcome[name].find("refused at the commit"), std::string::npos)
            << name << ": " << outcome[name];
    std::set<std::string> stored;
    for (const SchemeRow& row : store->ListSchemes("796", "KTVR08")) stored.insert(row.Key.Name);
    EXPECT_EQ(stored, (std::set<std::string>{"first"}));
    // The store goes on writing.
    EXPECT_EQ(store->InsertScheme({{"after", "796", "KTVR08"}, "20261213", "p", "v"}, false, 1.0),
              StoreResult::Ok);
}

TEST(PgStore, AnUnreachableServerIsAStoreError) {
    if (!SharedCluster()) GTEST_SKIP() << "PostgreSQL cannot run here: " << ClusterWhy;
    EXPECT_THROW(TPgStore("host=" + SharedCluster()->Folder() + "/absent user=kvx dbname=postgres"),
                 EStoreError);
}

} // namespace

namespace {

// A queued job planned for its first run at due.
template <class S> std::string PlannedJob(S& s, double due, int priority = 1) {
    const std::string no = s.AddJob(Job("[p]"), "20261214");
    EXPECT_TRUE(s.PlanFirstRun(no, PlannedRun{1, due, priority}));
    return no;
}

RunFinish Finish(const RunClaim& c, bool ok, std::optional<PlannedRun> next = std::nullopt) {
    RunFinish f;
    f.RequestNo = c.Run.RequestNo;
    f.RunIndex = c.Run.RunIndex;
    f.Worker = c.Run.ClaimedBy;
    f.Ok = ok;
    f.ReportFile = ok ? "/reports/" + c.Run.RequestNo + ".html" : "";
    f.ErrorText = ok ? "" : "无此报表";
    f.FinishedAt = c.Run.StartedAt + 0.001;
    f.Next = next;
    return f;
}

} // namespace

// A store the previous version made (its claims and records in separate statements) opens, gains the
// server functions, and records a run it had claimed before.
TEST(PgStore, AStoreOfThePreviousVersionMigratesAndRecordsItsClaimedRun) {
    if (!SharedCluster()) GTEST_SKIP() << "PostgreSQL cannot run here: " << ClusterWhy;
    Place<TPgStore> place;
    auto store = place.Open();
    const std::string no = PlannedJob(*store, 1.0);
    const auto claims = store->ClaimDueRuns(2.0, "w", 0.5, 1);
    ASSERT_EQ(claims.size(), 1u);
    store.reset();
    TPgConnection c(SharedCluster()->ConnInfo(place.Database));
    c.ExecScript(
        "DROP FUNCTION kvx_finish_and_claim; DROP FUNCTION kvx_finish_run; DROP FUNCTION kvx_claim_runs;"
        "DROP INDEX runs_due; CREATE INDEX runs_due ON runs (status, priority, due_at, request_no, "
        "run_index);"
        "UPDATE kvx_schema SET version = 7");

    store = place.Open();
    EXPECT_EQ(store->SchemaVersion(), kSchemaVersion);
    EXPECT_TRUE(store->FinishRun(Finish(claims[0], true)));
    EXPECT_EQ(store->FindJob(no)->Status, "done");
    // The index of due runs now holds the claim's order.
    EXPECT_NE(c.Exec("SELECT indexdef FROM pg_indexes WHERE indexname = 'runs_due'").Text(0, 0).find("\"C\""),
              std::string::npos);
}

// A write that ends with a query sends its commit along: one round trip for a record and the claim of
// the next run. The same write failing at the server is undone alone, and the store goes on.
TEST(PgStore, ARecordAndItsClaimTakeOneRoundTripAndAFailedOneIsUndone) {
    if (!SharedCluster()) GTEST_SKIP() << "PostgreSQL cannot run here: " << ClusterWhy;
    Place<TPgStore> place;
    auto store = place.Open();
    const std::string first = PlannedJob(*store, 1.0);
    const std::string second = PlannedJob(*store, 1.5);
    auto claims = store->ClaimDueRuns(2.0, "w", 0.5, 1);
    ASSERT_EQ(claims.size(), 1u);
    std::optional<RunClaim> next;
    const uint64_t before = store->Counters().RoundTrips;
    EXPECT_TRUE(store->FinishRunAndClaim(Finish(claims[0], true), 2.0, 0.5, next));
    EXPECT_EQ(store->Counters().RoundTrips - before, 1u);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->Run.RequestNo, second);

    TPgConnection c(SharedCluster()->ConnInfo(place.Database));
    c.ExecScript(R"sql(
        CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$
        BEGIN RAISE EXCEPTION 'refused by the test'; END $$;
        CREATE TRIGGER refuse BEFORE INSERT ON messages FOR EACH ROW EXECUTE FUNCTION refuse();
    )sql");
    RunFinish refused = Finish(*next, true);
    refused.Messages.push_back({"P0001", "", "报表已产生", "正文", "", 0, 0, {}});
    EXPECT_THROW(store->FinishRunAndClaim(refused, 2.0, 0.5, next), EStoreError);
    EXPECT_EQ(store->Runs(second).at(0).Status, "running"); // nothing of it stands
    EXPECT_EQ(store->FindJob(second)->Status, "queued");
    c.ExecScript("DROP TRIGGER refuse ON messages");
    EXPECT_TRUE(store->FinishRun(refused));
    EXPECT_EQ(store->Messages("P0001").size(), 1u);
    EXPECT_EQ(store->FindJob(first)->Status, "done");
}

TYPED_TEST(StoreBoth, RunsAreClaimedInOrderAndRecordedWithTheirNotices) {
    auto& s = *this->Store;
    const std::string later = PlannedJob(s, 10.0);
    const std::string sooner = PlannedJob(s, 5.0);
    const std::string urgent = PlannedJob(s, 9.0, 0);
    EXPECT_FALSE(s.PlanFirstRun(sooner, PlannedRun{1, 1.0, 1})); // planned once
    EXPECT_TRUE(s.UnplannedJobs(10).empty());

    EXPECT_TRUE(s.ClaimDueRuns(4.0, "w1", 0.01, 10).empty()); // nothing due yet
    auto claims = s.ClaimDueRuns(20.0, "w1", 0.01, 2);
    ASSERT_EQ(claims.size(), 2u);
    EXPECT_EQ(claims[0].Run.RequestNo, urgent); // real time first, then by due moment
    EXPECT_EQ(claims[1].Run.RequestNo, sooner);
    EXPECT_EQ(claims[1].Job.ParamsText, "[p]");
    EXPECT_TRUE(claims[1].Job.Planned);

    RunFinish f = Finish(claims[1], true, PlannedRun{2, 30.0, 1});
    f.Messages.push_back({"P0001", "", "报表已产生", "正文", "", 0, 0, {}});
    f.Sms.push_back({"P0002", "+8613800000000", "", "短信", "", 0, 0, {}});
    f.Print = {"/reports/" + sooner + ".pdf", "office", 4294967301, ""};
    EXPECT_TRUE(s.FinishRun(f));
    EXPECT_FALSE(s.FinishRun(f)); // a repeat records nothing and doubles no notice
    EXPECT_EQ(s.Messages("P0001").size(), 1u);
    EXPECT_EQ(s.SmsOutbox().at(0).Address, "+8613800000000");
    EXPECT_EQ(s.FindJob(sooner)->NextRun, 30.0);

    std::optional<RunClaim> next;
    EXPECT_TRUE(s.FinishRunAndClaim(Finish(claims[0], false), 20.0, 0.01, next));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->Run.RequestNo, later);
    EXPECT_EQ(s.FindJob(urgent)->Status, "failed");
    EXPECT_EQ(s.FindJob(urgent)->ErrorText, "无此报表");

    const auto runs = s.Runs(sooner);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].Status, "done");
    EXPECT_EQ(runs[0].Print, f.Print); // what was printed where
    EXPECT_EQ(runs[1].Status, "due");
    EXPECT_EQ(runs[1].Print, RunPrint{});
    EXPECT_EQ(s.CancelJob(sooner, 21.0), StoreResult::Ok);
    EXPECT_EQ(s.CancelJob(sooner, 21.0), StoreResult::Exists);
    EXPECT_EQ(s.CancelJob("20990101000001", 21.0), StoreResult::NotFound);
    EXPECT_EQ(s.Runs(sooner)[1].Status, "cancelled");
    EXPECT_TRUE(s.ClaimDueRuns(20.005, "w2", 0.01, 10).empty()); // "later" is still held by w1
    ASSERT_EQ(s.ActiveJobs().size(), 1u);
}

// The metrics' count of the jobs that go on: due (or not planned yet) at the moment given, or ahead; an
// ended job is in neither.
TYPED_TEST(StoreBoth, TheJobsThatGoOnAreCountedDueOrAhead) {
    auto& s = *this->Store;
    s.AddJob(Job("[u]"), "20261214"); // not planned yet
    PlannedJob(s, 1.0);
    PlannedJob(s, 5.0);
    PlannedJob(s, 9.0);
    const std::string over = PlannedJob(s, 2.0);
    EXPECT_EQ(s.CancelJob(over, 2.0), StoreResult::Ok);
    const auto counted = [&](double now) {
        const ActiveJobCounts c = s.CountActiveJobs(now);
        return std::pair{c.Due, c.Scheduled};
    };
    EXPECT_EQ(counted(0.5), (std::pair<size_t, size_t>{1, 3}));
    EXPECT_EQ(counted(5.0), (std::pair<size_t, size_t>{3, 1}));
    EXPECT_EQ(counted(9.5), (std::pair<size_t, size_t>{4, 0}));
}

// Notices and missed runs go to the PostgreSQL server as arrays in one call: texts with the characters
// such a list quotes, and moments whose last digits matter, come back as they were given.
TYPED_TEST(StoreBoth, NoticesAndMissedRunsKeepEveryCharacterAndDigit) {
    auto& s = *this->Store;
    const std::string no = PlannedJob(s, 1.0);
    const auto claims = s.ClaimDueRuns(2.0, "w", 0.01, 1);
    ASSERT_EQ(claims.size(), 1u);
    const std::vector<std::string> texts = {
        "",         "NULL", "{\"a\",\"b\"}", "back\\slash \\\"", "逗号, 分号; 空格  ", "line\nbreak",
        "'quoted'", "}{",
    };
    RunFinish f = Finish(claims[0], false, PlannedRun{9, 46367.333333333336, 2});
    f.Missed = true;
    f.ErrorText = texts[2];
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string who = "P" + std::to_string(i);
        f.Messages.push_back({who, "", texts[i], texts[(i + 1) % texts.size()], "", 0, 0, {}});
        f.Sms.push_back({who, texts[i], "", texts[(i + 2) % texts.size()], "", 0, 0, {}});
    }
    f.AlsoMissed = {PlannedRun{2, 46367.333333333336, 1}, PlannedRun{3, 1e-300, 3}};
    EXPECT_TRUE(s.FinishRun(f));

    const auto messages = s.Messages();
    const auto sms = s.SmsOutbox();
    ASSERT_EQ(messages.size(), texts.size());
    ASSERT_EQ(sms.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(messages[i].Recipient, "P" + std::to_string(i)); // in the order given
        EXPECT_EQ(messages[i].Subject, texts[i]);
        EXPECT_EQ(messages[i].Body, texts[(i + 1) % texts.size()]);
        EXPECT_EQ(sms[i].Address, texts[i]);
        EXPECT_EQ(sms[i].Body, texts[(i + 2) % texts.size()]);
    }
    const auto runs = s.Runs(no);
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[1].DueAt, 46367.333333333336);
    EXPECT_EQ(runs[2].DueAt, 1e-300);
    EXPECT_EQ(runs[2].Priority, 3);
    EXPECT_EQ(runs[2].ErrorText, texts[2]);
    EXPECT_EQ(runs[3].DueAt, 46367.333333333336);
    EXPECT_EQ(runs[3].Priority, 2);
    EXPECT_EQ(s.FindJob(no)->NextRun, 46367.333333333336);
}

// A record whose next run is due already claims that run in the same call.
TYPED_TEST(StoreBoth, ARecordClaimsTheNextRunItPlannedWhenItIsDue) {
    auto& s = *this->Store;
    const std::string no = PlannedJob(s, 1.0);
    const auto claims = s.ClaimDueRuns(2.0, "w", 0.01, 1);
    ASSERT_EQ(claims.size(), 1u);
    std::optional<RunClaim> next;
    EXPECT_TRUE(s.FinishRunAndClaim(Finish(claims[0], true, PlannedRun{2, 1.5, 1}), 2.0, 0.01, next));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->Run.RequestNo, no);
    EXPECT_EQ(next->Run.RunIndex, 2);
    EXPECT_EQ(next->Run.Status, "running");
    EXPECT_EQ(next->Run.ClaimedBy, "w");
    EXPECT_EQ(next->Run.Attempts, 1);
    EXPECT_DOUBLE_EQ(next->Run.LeaseUntil, 2.01);
    EXPECT_EQ(next->Job.NextIndex, 2); // the job as the record left it
    EXPECT_EQ(s.Runs(no)[1].Status, "running");
    // A record the worker may no longer make claims nothing.
    EXPECT_FALSE(s.FinishRunAndClaim(Finish(claims[0], true), 2.0, 0.01, next));
    EXPECT_FALSE(next);
}

TYPED_TEST(StoreBoth, APausedOrSuspendedJobsRunsWaitUntilItIsActiveAgain) {
    auto& s = *this->Store;
    const std::string paused = PlannedJob(s, 1.0);
    const std::string suspended = PlannedJob(s, 1.0);
    EXPECT_EQ(s.SetJobState(paused, "paused", 1.5), StoreResult::Ok);
    EXPECT_EQ(s.SetJobState(suspended, "suspended", 1.5), StoreResult::Ok);
    EXPECT_TRUE(s.ClaimDueRuns(2.0, "w", 0.5, 10).empty());
    EXPECT_EQ(s.FindJob(paused)->State, "paused");
    EXPECT_DOUBLE_EQ(s.FindJob(paused)->StateAt, 1.5);

    EXPECT_EQ(s.SetJobState(paused, "active", 3.0), StoreResult::Ok);
    const auto claims = s.ClaimDueRuns(3.0, "w", 0.5, 10);
    ASSERT_EQ(claims.size(), 1u);
    EXPECT_EQ(claims[0].Run.RequestNo, paused);
    EXPECT_EQ(claims[0].Job.State, "active");

    // A run whose claim ran out waits too while its job is paused.
    EXPECT_EQ(s.SetJobState(paused, "paused", 3.1), StoreResult::Ok);
    EXPECT_TRUE(s.ClaimDueRuns(4.0, "w2", 0.5, 10).empty());

    EXPECT_EQ(s.CancelJob(suspended, 5.0), StoreResult::Ok);
    EXPECT_EQ(s.SetJobState(suspended, "active", 5.0), StoreResult::Exists);
    EXPECT_EQ(s.SetJobState("20990101000001", "active", 5.0), StoreResult::NotFound);
    EXPECT_THROW(s.SetJobState(paused, "asleep", 5.0), EStoreError);
}

// A failed attempt goes back to "due" until its retry moment, keeping its due moment, and records neither
// notices nor a next run; failed runs in a row are counted from the job's resumption on.
TYPED_TEST(StoreBoth, AFailedAttemptWaitsForItsRetryAndFailedRunsInARowSuspendTheJob) {
    auto& s = *this->Store;
    const std::string job = PlannedJob(s, 1.0);
    auto first = s.ClaimDueRuns(2.0, "w", 0.5, 1);
    ASSERT_EQ(first.size(), 1u);
    RunFinish retry = Finish(first[0], false, PlannedRun{2, 3.0, 1});
    retry.RetryAt = 2.5;
    retry.Messages.push_back({"P0001", "", "失败", "正文", "", 0, 0, {}});
    EXPECT_TRUE(s.FinishRun(retry));
    EXPECT_FALSE(s.FinishRun(retry)); // the claim is gone with it
    auto runs = s.Runs(job);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].Status, "due");
    EXPECT_EQ(runs[0].RetryAt, 2.5);
    EXPECT_EQ(runs[0].ErrorText, "无此报表");
    EXPECT_TRUE(s.Messages().empty());
    EXPECT_EQ(s.FindJob(job)->NextIndex, 1);
    EXPECT_EQ(s.FailedRunsInARow(job, 5), 0);

    EXPECT_TRUE(s.ClaimDueRuns(2.4, "w", 0.5, 1).empty());
    auto second = s.ClaimDueRuns(2.5, "w", 0.5, 1);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].Run.Attempts, 2);
    EXPECT_DOUBLE_EQ(second[0].Run.DueAt, 1.0); // its condition values stay those of its moment
    EXPECT_TRUE(s.FinishRun(Finish(second[0], false, PlannedRun{2, 3.0, 1})));
    runs = s.Runs(job);
    EXPECT_EQ(runs[0].Status, "failed");
    EXPECT_FALSE(runs[0].RetryAt);
    EXPECT_EQ(s.FailedRunsInARow(job, 5), 1);

    auto third = s.ClaimDueRuns(3.0, "w", 0.5, 1);
    ASSERT_EQ(third.size(), 1u);
    EXPECT_TRUE(s.FinishRun(Finish(third[0], false, PlannedRun{3, 3.5, 1})));
    EXPECT_EQ(s.FailedRunsInARow(job, 5), 2);
    EXPECT_EQ(s.FailedRunsInARow(job, 1), 1); // at most max

    auto fourth = s.ClaimDueRuns(3.5, "w", 0.5, 1);
    ASSERT_EQ(fourth.size(), 1u);
    RunFinish suspend = Finish(fourth[0], false, PlannedRun{4, 4.0, 1});
    suspend.Suspend = true;
    EXPECT_TRUE(s.FinishRun(suspend));
    EXPECT_EQ(s.FindJob(job)->State, "suspended");
    EXPECT_DOUBLE_EQ(s.FindJob(job)->StateAt, suspend.FinishedAt);
    EXPECT_EQ(s.Runs(job).back().Status, "due");           // its next run is planned
    EXPECT_TRUE(s.ClaimDueRuns(5.0, "w", 0.5, 1).empty()); // and waits

    EXPECT_EQ(s.SetJobState(job, "active", 6.0), StoreResult::Ok);
    EXPECT_EQ(s.FailedRunsInARow(job, 5), 0); // counted afresh
    auto fifth = s.ClaimDueRuns(6.0, "w", 0.5, 1);
    ASSERT_EQ(fifth.size(), 1u);
    EXPECT_TRUE(s.FinishRun(Finish(fifth[0], false, PlannedRun{5, 7.0, 1})));
    EXPECT_EQ(s.FailedRunsInARow(job, 5), 1);

    // A job cancelled while an attempt fails: the run is recorded as failed, not tried again.
    const std::string cancelled = PlannedJob(s, 0.5);
    auto claim = s.ClaimDueRuns(8.0, "w", 0.5, 1);
    ASSERT_EQ(claim.size(), 1u);
    ASSERT_EQ(claim[0].Run.RequestNo, cancelled);
    EXPECT_EQ(s.CancelJob(cancelled, 8.0), StoreResult::Ok);
    RunFinish late = Finish(claim[0], false);
    late.RetryAt = 8.5;
    EXPECT_TRUE(s.FinishRun(late));
    EXPECT_EQ(s.Runs(cancelled)[0].Status, "failed");
    for (const RunClaim& c : s.ClaimDueRuns(9.0, "w", 0.5, 10)) EXPECT_NE(c.Run.RequestNo, cancelled);
}

// What retention removes: runs finished before the moment and the jobs that ended before it; never a
// due or running run, a recent one, or the latest recorded run of a job that goes on.
TYPED_TEST(StoreBoth, ExpiredRunsAndEndedJobsAreRemovedButNothingInProgress) {
    auto& s = *this->Store;
    const auto produce = [&](double at, bool ok, std::optional<PlannedRun> next) {
        auto claims = s.ClaimDueRuns(at, "w", 0.5, 1);
        EXPECT_EQ(claims.size(), 1u);
        if (claims.empty()) return RunClaim{};
        EXPECT_TRUE(s.FinishRun(Finish(claims[0], ok, next)));
        return claims[0];
    };
    const std::string over = PlannedJob(s, 1.0);
    produce(1.0, true, std::nullopt);
    const std::string goesOn = PlannedJob(s, 2.0);
    produce(2.0, true, PlannedRun{2, 3.0, 1});
    produce(3.0, false, PlannedRun{3, 40.0, 1}); // its latest recorded run, then one due
    const std::string recent = PlannedJob(s, 20.0);
    produce(20.0, true, std::nullopt);
    const std::string running = PlannedJob(s, 4.0);
    ASSERT_EQ(s.ClaimDueRuns(4.0, "w", 100.0, 1).size(), 1u);
    const std::string due = PlannedJob(s, 5.0);

    const auto expired = s.ExpiredRuns(10.0, 100);
    std::vector<std::pair<std::string, int64_t>> keys;
    for (const RunRecord& r : expired) keys.emplace_back(r.RequestNo, r.RunIndex);
    EXPECT_EQ(keys, (std::vector<std::pair<std::string, int64_t>>{{over, 1}, {goesOn, 1}}));
    EXPECT_EQ(s.ExpiredRuns(10.0, 1).size(), 1u);

    // A run handed in that is not expired (any more) stays.
    std::vector<RunRecord> asked = expired;
    asked.push_back(s.Runs(running)[0]);
    asked.push_back(s.Runs(due)[0]);
    asked.push_back(s.Runs(goesOn)[1]);
    const RemovedCount removed = s.RemoveExpired(asked, 10.0);
    EXPECT_EQ(removed.Runs, 2u);
    EXPECT_EQ(removed.Jobs, 1u);
    EXPECT_FALSE(s.FindJob(over));
    ASSERT_TRUE(s.FindJob(goesOn));
    EXPECT_EQ(s.Runs(goesOn).size(), 2u);
    EXPECT_EQ(s.Runs(recent).size(), 1u);
    EXPECT_EQ(s.Runs(running)[0].Status, "running");
    EXPECT_EQ(s.Runs(due)[0].Status, "due");
    EXPECT_TRUE(s.ExpiredRuns(10.0, 100).empty());
    EXPECT_EQ(s.RemoveExpired({}, 10.0).Jobs, 0u);
}

// A claimed run left unproduced is recorded as missed with the runs after it that were missed as well,
// in the same transaction as the job's next run; a repeat records nothing twice.
TYPED_TEST(StoreBoth, AMissedRunIsRecordedWithTheRunsMissedAfterIt) {
    auto& s = *this->Store;
    const std::string no = PlannedJob(s, 1.0);
    const auto claims = s.ClaimDueRuns(9.5, "w", 0.01, 1);
    ASSERT_EQ(claims.size(), 1u);
    RunFinish f = Finish(claims[0], false, PlannedRun{5, 9.0, 1});
    f.ErrorText = "逾期未产生 (补产方式 catch-up)";
    f.FinishedAt = 9.5;
    f.Missed = true;
    f.AlsoMissed = {PlannedRun{2, 2.0, 1}, PlannedRun{3, 3.0, 1}, PlannedRun{4, 4.0, 1}};
    EXPECT_TRUE(s.FinishRun(f));
    EXPECT_FALSE(s.FinishRun(f));
    const auto runs = s.Runs(no);
    ASSERT_EQ(runs.size(), 5u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(runs[i].RunIndex, i + 1);
        EXPECT_EQ(runs[i].Status, "missed");
        EXPECT_DOUBLE_EQ(runs[i].DueAt, i + 1.0);
        EXPECT_DOUBLE_EQ(runs[i].FinishedAt, 9.5);
        EXPECT_EQ(runs[i].ErrorText, f.ErrorText);
    }
    EXPECT_EQ(runs[4].Status, "due");
    EXPECT_EQ(s.FindJob(no)->NextRun, 9.0);
    EXPECT_EQ(s.FindJob(no)->Status, "queued");
    // The missed runs are not claimed; the next one is.
    const auto next = s.ClaimDueRuns(9.5, "w", 0.01, 10);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].Run.RunIndex, 5);
}

TYPED_TEST(StoreBoth, AClaimWhoseLeaseRanOutIsTakenOverAndTheOldHolderRecordsNothing) {
    auto& s = *this->Store;
    PlannedJob(s, 1.0);
    auto dead = s.ClaimDueRuns(2.0, "host-a:1", 0.5, 1);
    ASSERT_EQ(dead.size(), 1u);
    EXPECT_TRUE(s.ClaimDueRuns(2.4, "host-b:1", 0.5, 1).empty()); // lease still running
    auto taken = s.ClaimDueRuns(2.6, "host-b:1", 0.5, 1);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].Run.Attempts, 2);
    EXPECT_FALSE(s.RenewLease(dead[0].Run.RequestNo, 1, "host-a:1", 9.0));
    EXPECT_FALSE(s.FinishRun(Finish(dead[0], true)));
    EXPECT_TRUE(s.FinishRun(Finish(taken[0], true)));
    EXPECT_EQ(s.Runs()[0].ClaimedBy, "host-b:1");

    PlannedJob(s, 3.0);
    ASSERT_EQ(s.ClaimDueRuns(3.0, "host-a:7", 0.5, 1).size(), 1u);
    EXPECT_EQ(s.ReleaseClaims("host-a:"), 1u); // a restarted daemon takes back its own claims
    EXPECT_EQ(s.ClaimDueRuns(3.0, "host-a:8", 0.5, 1).size(), 1u);
}

TYPED_TEST(StoreBoth, TwoServersClaimingTogetherProduceEachRunOnce) {
    auto other = this->Second();
    for (int i = 0; i < 300; ++i) PlannedJob(*this->Store, 1.0 + i * 1e-6);
    std::vector<std::string> done[4];
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&, w] {
            auto& store = w % 2 ? *other : *this->Store;
            const std::string name = "host-" + std::to_string(w % 2) + ":" + std::to_string(w);
            if (w >= 2) {
                // As the daemon's workers: each record claims the next run in its own transaction, which
                // the store may commit together with the other worker's.
                auto first = store.ClaimDueRuns(2.0, name, 1.0, 1);
                std::optional<RunClaim> claim;
                if (!first.empty()) claim = first.front();
                while (claim) {
                    std::optional<RunClaim> next;
                    EXPECT_TRUE(store.FinishRunAndClaim(Finish(*claim, true), 2.0, 1.0, next));
                    done[w].push_back(claim->Run.RequestNo);
                    claim = std::move(next);
                }
                return;
            }
            for (;;) {
                auto claims = store.ClaimDueRuns(2.0, name, 1.0, 3);
                if (claims.empty()) return;
                for (const auto& c : claims) {
                    EXPECT_TRUE(store.FinishRun(Finish(c, true)));
                    done[w].push_back(c.Run.RequestNo);
                }
            }
        });
    for (auto& t : workers) t.join();
    std::set<std::string> all;
    size_t total = 0;
    for (const auto& d : done) {
        total += d.size();
        all.insert(d.begin(), d.end());
    }
    EXPECT_EQ(total, 300u);
    EXPECT_EQ(all.size(), 300u);
}

namespace {

// A run of a new job finished at the moment at, with a system message for each recipient (its subject
// the one given); the message ids in recipient order.
template <class S>
std::vector<int64_t> Deliver(S& s, double at, const std::vector<std::string>& recipients,
                             const std::string& subject) {
    const std::string no = PlannedJob(s, at);
    const auto claims = s.ClaimDueRuns(at, "w", 1.0, 1);
    EXPECT_EQ(claims.size(), 1u);
    if (claims.empty() || claims[0].Run.RequestNo != no) return {};
    RunFinish f = Finish(claims[0], true);
    f.FinishedAt = at;
    for (const std::string& r : recipients)
        f.Messages.push_back({r, "", subject, "正文 " + subject, "", 0, 0, {}});
    EXPECT_TRUE(s.FinishRun(f));
    std::vector<int64_t> ids;
    for (const std::string& r : recipients)
        for (const StoredNotice& n : s.Messages(r))
            if (n.RequestNo == no) ids.push_back(n.Id);
    return ids;
}

std::vector<std::string> Subjects(const std::vector<StoredNotice>& notices) {
    std::vector<std::string> out;
    for (const StoredNotice& n : notices) out.push_back(n.Subject);
    return out;
}

} // namespace

TYPED_TEST(StoreBoth, UnreadMessagesAreTheLatestOldestFirstAndOnlyTheirRecipientMarksThem) {
    auto& s = *this->Store;
    const int64_t first = Deliver(s, 1.0, {"P1"}, "m1").at(0);
    const std::vector<int64_t> shared = Deliver(s, 2.0, {"P1", "P2"}, "m2");
    const int64_t third = Deliver(s, 3.0, {"P1"}, "m3").at(0);
    ASSERT_EQ(shared.size(), 2u);
    const int64_t foreign = shared[1];

    const auto unread = s.UnreadMessages("P1", 10);
    EXPECT_EQ(Subjects(unread), (std::vector<std::string>{"m1", "m2", "m3"}));
    EXPECT_EQ(unread[0].Id, first);
    EXPECT_EQ(unread[2].Id, third);
    EXPECT_EQ(unread[1].Body, "正文 m2");
    EXPECT_EQ(unread[1].CreatedAt, 2.0);
    EXPECT_FALSE(unread[1].DoneAt);
    EXPECT_EQ(Subjects(s.UnreadMessages("P1", 2)), (std::vector<std::string>{"m2", "m3"})); // the latest
    EXPECT_TRUE(s.UnreadMessages("P3", 10).empty());
    EXPECT_TRUE(s.UnreadMessages("", 10).empty()); // no recipient is not every recipient

    // Another recipient's id, an unknown id and a repeated id mark nothing more than the own one.
    EXPECT_EQ(s.MarkMessagesRead("P1", {foreign, first, first, 987654321}, 5.0), 1u);
    EXPECT_EQ(s.MarkMessagesRead("P1", {first}, 6.0), 0u); // marking again changes nothing
    EXPECT_EQ(s.MarkMessagesRead("P1", {}, 6.0), 0u);
    EXPECT_EQ(Subjects(s.UnreadMessages("P1", 10)), (std::vector<std::string>{"m2", "m3"}));
    EXPECT_EQ(s.UnreadMessages("P2", 10).size(), 1u);
    const auto all = s.Messages("P1");
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].Id, first);
    EXPECT_EQ(all[0].DoneAt, 5.0); // read when first marked
    EXPECT_FALSE(all[1].DoneAt);
}

namespace {

// The store as the module's object holds it, owned by the test.
std::shared_ptr<IStore> Borrowed(IStore& store) {
    return std::shared_ptr<IStore>(&store, [](IStore*) {});
}

// A job of Request by user in database db, planned for its first run at due.
template <class S> std::string UsersJob(S& s, const std::string& user, const std::string& db, double due) {
    JobRecord j = Job("[p]");
    j.Summary.UserId = user;
    j.Summary.DbName = db;
    j.ReceivedAt = due;
    const std::string no = s.AddJob(j, "20261214");
    EXPECT_TRUE(s.PlanFirstRun(no, PlannedRun{1, due, 1}));
    return no;
}

} // namespace

// A user lists and changes only its own jobs; the job administrator's rights row (for exactly that user
// and program) opens every job of its database, or of all with "*". Another user's job is refused as an
// unknown one, and a wildcard rights row makes nobody an administrator.
TYPED_TEST(StoreBoth, UsersActOnTheirOwnJobsAndAnAdministratorOnThoseOfItsDatabases) {
    auto& s = *this->Store;
    const std::string own = UsersJob(s, "DS", "ERP1", 10.0);
    const std::string zhang = UsersJob(s, "ZHANG", "ERP2", 11.0);
    s.PutRights("*", "*", "*", {"YYYYYYYY,YYYYYYYY", "", "", "", {}});
    s.PutRights("*", "*", kJobAdminProgram, {"YYYYYYYY", "", "", "", {}});
    s.PutRights("*", "BOSS", kJobAdminProgram, {"YYYYYYYY", "", "", "", {}});
    s.PutRights("ERP2", "LEAD", kJobAdminProgram, {"Y", "", "", "", {}});
    s.PutRights("*", "NOPE", kJobAdminProgram, {"NNNNNNNN", "", "", "", {}});
    ASSERT_EQ(s.ExactRights("LEAD", kJobAdminProgram).size(), 1u);
    EXPECT_EQ(s.ExactRights("LEAD", kJobAdminProgram)[0].DbName, "ERP2");

    ModuleOptions options;
    options.Clock = [] { return rt::TDateTime(20.0); };
    TReportCounter module(Borrowed(s), options);
    const auto call = [&](const char* op, const std::string& user, const rt::Variant& arg) {
        std::vector<rt::Variant> args{rt::Variant(user), arg};
        return module.Invoke(op, rt::DispatchKind::Method, args);
    };
    const auto why = [&] {
        std::vector<rt::Variant> none;
        return rt::VarToStr(module.Invoke("ErrorDescript", rt::DispatchKind::Method, none));
    };
    const auto requests = [](const rt::Variant& rows) {
        std::vector<std::string> out;
        for (int i = rows.LowBound(); i <= rows.HighBound(); ++i) out.push_back(rt::VarToStr(rows[i][0]));
        return out;
    };
    using Requests = std::vector<std::string>;
    EXPECT_EQ(requests(call("ListJobs", "DS", rt::Variant(false))), Requests{own});
    EXPECT_EQ(requests(call("ListJobs", "BOSS", rt::Variant(true))), (Requests{zhang, own})); // latest first
    EXPECT_EQ(requests(call("ListJobs", "LEAD", rt::Variant(true))), Requests{zhang});
    EXPECT_EQ(requests(call("ListJobs", "BOSS", rt::Variant(false))), Requests{});
    for (const char* user : {"DS", "NOPE"}) {
        EXPECT_EQ(rt::VarToStr(call("ListJobs", user, rt::Variant(true))), "ERROR") << user;
        EXPECT_NE(why().find("没有管理所有作业的权限"), std::string::npos) << why();
    }

    const struct {
        const char* Op;
        const char* User;
        std::string Request;
        const char* Refused; // nullptr: done
    } cases[] = {
        {"PauseJob", "DS", zhang, "不存在"},
        {"JobRuns", "DS", zhang, "不存在"},
        {"RunJobNow", "LEAD", own, "不存在"},
        {"CancelJob", "NOPE", own, "不存在"},
        {"PauseJob", "DS", "20990101000001", "不存在"},
        {"PauseJob", "DS", own, nullptr},
        {"RunJobNow", "DS", own, "已暂停"},
        {"ResumeJob", "BOSS", own, nullptr},
        {"PauseJob", "LEAD", zhang, nullptr},
        {"ResumeJob", "ZHANG", zhang, nullptr},
        {"RunJobNow", "ZHANG", zhang, nullptr},
        {"RunJobNow", "BOSS", zhang, "等候"},
        {"CancelJob", "LEAD", zhang, nullptr},
        {"ResumeJob", "ZHANG", zhang, "已结束或已取消"},
    };
    for (const auto& c : cases) {
        const rt::Variant answer = call(c.Op, c.User, rt::Variant(c.Request));
        const std::string text = rt::VarToStr(answer);
        if (c.Refused) {
            EXPECT_EQ(text, "ERROR") << c.Op << " " << c.User << " " << c.Request;
            EXPECT_NE(why().find(c.Refused), std::string::npos) << c.Op << " " << c.User << ": " << why();
        } else {
            EXPECT_NE(text, "ERROR") << c.Op << " " << c.User << ": " << why();
        }
    }
    EXPECT_EQ(s.FindJob(own)->State, "active");
    EXPECT_DOUBLE_EQ(s.FindJob(own)->StateAt, 20.0);
    EXPECT_EQ(s.FindJob(zhang)->Status, "cancelled");
    const auto runs = s.Runs(zhang);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].RunIndex, -1); // the run asked for, cancelled with its job
    EXPECT_EQ(runs[0].Status, "cancelled");
}

// A run on demand takes a number below the schedule's, one at a time, and recording it changes
// nothing of its job: the next scheduled run stays, and the job does not end.
TYPED_TEST(StoreBoth, ARunOnDemandLeavesItsJobsScheduleAsItWas) {
    auto& s = *this->Store;
    const std::string no = UsersJob(s, "DS", "ERP1", 10.0);
    int64_t index = 0;
    EXPECT_EQ(s.AddRunOnDemand(no, 2.0, index), StoreResult::Ok);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(s.AddRunOnDemand(no, 2.0, index), StoreResult::Exists); // one is waiting
    EXPECT_EQ(s.AddRunOnDemand("20990101000001", 2.0, index), StoreResult::NotFound);

    auto claims = s.ClaimDueRuns(3.0, "w", 0.5, 10);
    ASSERT_EQ(claims.size(), 1u);
    EXPECT_TRUE(claims[0].Run.OnDemand());
    EXPECT_EQ(claims[0].Run.Priority, 0);
    EXPECT_EQ(s.AddRunOnDemand(no, 3.0, index), StoreResult::Exists); // one is being produced
    EXPECT_TRUE(s.FinishRun(Finish(claims[0], false)));
    auto job = s.FindJob(no);
    EXPECT_EQ(job->Status, "queued");
    EXPECT_EQ(job->NextIndex, 1);
    EXPECT_EQ(job->NextRun, 10.0);

    EXPECT_EQ(s.AddRunOnDemand(no, 4.0, index), StoreResult::Ok);
    EXPECT_EQ(index, -2);
    claims = s.ClaimDueRuns(4.0, "w", 0.5, 10);
    ASSERT_EQ(claims.size(), 1u);
    EXPECT_TRUE(s.FinishRun(Finish(claims[0], true)));

    // The list shows the latest run that ended, with its job's next run.
    const auto listed = s.ListJobs("DS", "", 10);
    ASSERT_EQ(listed.size(), 1u);
    ASSERT_TRUE(listed[0].LastRun);
    EXPECT_EQ(listed[0].LastRun->RunIndex, -2);
    EXPECT_EQ(listed[0].LastRun->Status, "done");
    EXPECT_EQ(listed[0].Job.NextRun, 10.0);
    EXPECT_TRUE(s.ListJobs("ZHANG", "", 10).empty());
    EXPECT_EQ(s.ListJobs("", "ERP1", 10).size(), 1u);
    EXPECT_TRUE(s.ListJobs("", "ERP2", 10).empty());
}

namespace {

// The plan of the retention sweep's query, one line per step, from the database itself.
std::string SweepPlan(Place<TStore>& place, TStore& store) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(place.Dir.File("server.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    const std::string sql = "EXPLAIN QUERY PLAN " + store.ExpiredRunsQuery();
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    std::string plan;
    while (st && sqlite3_step(st) == SQLITE_ROW)
        plan += reinterpret_cast<const char*>(sqlite3_column_text(st, 3)) + std::string("\n");
    sqlite3_finalize(st);
    sqlite3_close(db);
    return plan;
}

std::string SweepPlan(Place<TPgStore>& place, TPgStore& store) {
    TPgConnection c(SharedCluster()->ConnInfo(place.Database));
    std::string sql = store.ExpiredRunsQuery();
    for (const auto& [mark, value] :
         {std::pair{"?1", "46000.5"}, std::pair{"?2", "500"}, std::pair{"?3", "46000.1"},
          std::pair{"?4", "'20261214000001'"}, std::pair{"?5", "3"}})
        for (size_t at; (at = sql.find(mark)) != std::string::npos;) sql.replace(at, 2, value);
    // Few rows: a scan of the whole table would cost less, which says nothing of a store of years.
    c.ExecScript("SET enable_seqscan = off");
    const auto r = c.Exec("EXPLAIN " + sql);
    std::string plan;
    for (int i = 0; i < r.Rows(); ++i) plan += r.Text(i, 0) + "\n";
    return plan;
}

} // namespace

// The sweep reads the oldest runs that are over from the index of finished runs, in its order and from
// where its last batch ended, rather than sorting every run that ever finished.
TYPED_TEST(StoreBoth, TheRetentionSweepReadsTheIndexOfFinishedRuns) {
    auto& s = *this->Store;
    for (int i = 0; i < 20; ++i) {
        PlannedJob(s, 1.0 + i);
        const auto claims = s.ClaimDueRuns(1.0 + i, "w", 0.5, 1);
        ASSERT_EQ(claims.size(), 1u);
        ASSERT_TRUE(s.FinishRun(Finish(claims[0], true)));
    }
    const std::string plan = SweepPlan(*this->FPlace, s);
    EXPECT_NE(plan.find("runs_finished"), std::string::npos) << plan;
    // From the position on: a batch does not walk the index from its start again.
    EXPECT_TRUE(plan.find("runs_finished (<expr>>?") != std::string::npos ||
                plan.find(">= '46000.1'::double precision") != std::string::npos)
        << plan;
    EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan; // SQLite: no sort of its own
    EXPECT_EQ(s.ExpiredRuns(5.5, 100).size(), 5u);
}

// A sweep reads the expired runs in batches, each after the position where the last one ended: together
// they are the runs one read gives, in its order, runs finished at the same moment included and none
// twice, whether a batch's runs were removed or not.
TYPED_TEST(StoreBoth, TheSweepsBatchesGoOnAfterTheLastPosition) {
    auto& s = *this->Store;
    for (int i = 0; i < 5; ++i) PlannedJob(s, 1.0);
    for (const RunClaim& c : s.ClaimDueRuns(1.0, "w", 0.5, 10)) // five finished at one moment
        ASSERT_TRUE(s.FinishRun(Finish(c, true)));
    for (int i = 0; i < 3; ++i) {
        PlannedJob(s, 2.0 + i);
        const auto claims = s.ClaimDueRuns(2.0 + i, "w", 0.5, 1);
        ASSERT_EQ(claims.size(), 1u);
        ASSERT_TRUE(s.FinishRun(Finish(claims[0], true)));
    }
    using Keys = std::vector<std::pair<std::string, int64_t>>;
    Keys all, read;
    for (const RunRecord& r : s.ExpiredRuns(10.0, 100)) all.emplace_back(r.RequestNo, r.RunIndex);
    ASSERT_EQ(all.size(), 8u);

    SweepPosition at;
    for (int batch = 0; batch < 10; ++batch) {
        const auto runs = s.ExpiredRuns(10.0, 3, &at);
        for (const RunRecord& r : runs) read.emplace_back(r.RequestNo, r.RunIndex);
        if (batch == 1) {
            EXPECT_EQ(s.RemoveExpired(runs, 10.0).Runs, 3u);
        }
        if (runs.size() < 3) break;
    }
    EXPECT_EQ(read, all);
    const SweepPosition end = at;
    EXPECT_TRUE(s.ExpiredRuns(10.0, 3, &at).empty());
    EXPECT_EQ(at.RequestNo, end.RequestNo); // nothing read: the position stays
    EXPECT_EQ(s.ExpiredRuns(10.0, 100).size(), 5u);
}

// A request a client registered and never completed (the client died) is ended after the age given; a
// younger one, a completed one and a job of Request are left as they are. A late completion is still
// recorded, and the ended request goes with the other ended jobs.
TYPED_TEST(StoreBoth, RegisteredRequestsLeftUnfinishedAreEndedAndThenRemoved) {
    auto& s = *this->Store;
    const auto add = [&](const char* origin, const char* status, double received) {
        JobRecord j = Job("[r]");
        j.Origin = origin;
        j.Status = status;
        j.ReceivedAt = j.StatusAt = received;
        return s.AddJob(j, "20261214");
    };
    const std::string abandoned = add("Request1", "registered", 1.0);
    const std::string late = add("Request1", "registered", 1.5);
    const std::string young = add("Request1", "registered", 9.5);
    const std::string completed = add("Request1", "done", 1.0);
    const std::string queued = add("Request", "queued", 1.0);

    EXPECT_EQ(s.EndAbandonedRequests(9.0, 10.0, "客户端未完成"), 2u);
    const auto ended = s.FindJob(abandoned);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->Status, "failed");
    EXPECT_EQ(ended->ErrorText, "客户端未完成");
    EXPECT_EQ(ended->StatusAt, 10.0);
    EXPECT_EQ(s.FindJob(young)->Status, "registered");
    EXPECT_EQ(s.FindJob(completed)->Status, "done");
    EXPECT_EQ(s.FindJob(queued)->Status, "queued");
    EXPECT_EQ(s.EndAbandonedRequests(9.0, 10.5, "again"), 0u); // ended once

    EXPECT_TRUE(s.UpdateJobStatus(late, "Request1", "done", "", 10.2)); // its client came back
    EXPECT_EQ(s.FindJob(late)->Status, "done");
    // The ended request and the completed one, looked for two jobs at a time.
    size_t removed = 0, steps = 0;
    for (std::string after;; ++steps) {
        const EndedJobsStep step = s.RemoveEndedJobs(10.1, after, 2);
        removed += step.Jobs;
        if (step.Last.empty()) break;
        EXPECT_GT(step.Last, after);
        after = step.Last;
    }
    EXPECT_EQ(removed, 2u);
    EXPECT_EQ(steps, 3u); // five jobs
    EXPECT_FALSE(s.FindJob(abandoned));
    EXPECT_TRUE(s.FindJob(late));
    EXPECT_TRUE(s.FindJob(young));
}

// A claim locks the runs it claims and no others: while its transaction is open, another server finds
// every other claimable run free, and claims the next one; and a claim passes over a run another
// transaction holds.
TEST(PgStore, AClaimLocksOnlyTheRunsItClaims) {
    if (!SharedCluster()) GTEST_SKIP() << "PostgreSQL cannot run here: " << ClusterWhy;
    Place<TPgStore> place;
    auto store = place.Open();
    const std::string expired = PlannedJob(*store, 1.0);
    ASSERT_EQ(store->ClaimDueRuns(1.0, "gone", 0.5, 1).size(), 1u); // its lease runs out at 1.5
    const std::string second = PlannedJob(*store, 2.0);
    const std::string third = PlannedJob(*store, 3.0);
    const std::string fourth = PlannedJob(*store, 4.0);
    store.reset();

    TPgConnection a(SharedCluster()->ConnInfo(place.Database)), b(SharedCluster()->ConnInfo(place.Database));
    const auto claim = [](TPgConnection& c, const char* worker, int max) {
        const auto r = c.Exec("SELECT (run).request_no FROM kvx_claim_runs(10, $1, 11, $2)",
                              {std::string(worker), std::to_string(max)});
        std::vector<std::string> out;
        for (int i = 0; i < r.Rows(); ++i) out.push_back(r.Text(i, 0));
        return out;
    };
    const auto unlocked = [](TPgConnection& c) {
        const auto r = c.Exec("SELECT request_no FROM runs ORDER BY request_no FOR UPDATE SKIP LOCKED");
        std::vector<std::string> out;
        for (int i = 0; i < r.Rows(); ++i) out.push_back(r.Text(i, 0));
        return out;
    };

    a.ExecScript("BEGIN");
    EXPECT_EQ(claim(a, "a", 1), std::vector<std::string>{expired}); // the run whose claim ran out first
    b.ExecScript("BEGIN");
    EXPECT_EQ(unlocked(b), (std::vector<std::string>{second, third, fourth}));
    b.ExecScript("ROLLBACK");
    b.ExecScript("BEGIN");
    EXPECT_EQ(claim(b, "b", 1), std::vector<std::string>{second});
    b.ExecScript("COMMIT");
    a.ExecScript("COMMIT");

    // A run held by another transaction is passed over, and the claim takes as many as it may.
    const std::string fifth = [&] {
        auto again = place.Open();
        return PlannedJob(*again, 5.0);
    }();
    b.ExecScript("BEGIN");
    b.Exec("SELECT 1 FROM runs WHERE request_no = $1 FOR UPDATE", {third});
    a.ExecScript("BEGIN");
    EXPECT_EQ(claim(a, "a", 2), (std::vector<std::string>{fourth, fifth}));
    a.ExecScript("COMMIT");
    b.ExecScript("ROLLBACK");
}
