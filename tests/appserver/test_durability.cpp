// Durability of the store: what it refuses to open, power losses during commits (through the crash VFS),
// and group commits where one write fails.
#include "CrashVfs.h"
#include "Store.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <sqlite3.h>
#include <thread>

using namespace appsrv;
using namespace appsrv_test;

namespace {

// Rows of table t, 0 when the table itself is gone.
int CountRows(sqlite3* db) {
    sqlite3_stmt* s = nullptr;
    int n = 0;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM t", -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW)
        n = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    return n;
}

std::string IntegrityCheck(const std::string& path) {
    sqlite3* db = nullptr;
    std::string result = "cannot open";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        result = "cannot check";
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            result = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return result;
}

// After a simulated power loss: power on again, and the shared-memory index goes as it would with the
// machine's memory.
void Restart(const std::string& path) {
    crashvfs::Restart();
    std::error_code ec;
    std::filesystem::remove(path + "-shm", ec);
}

// The harness itself: with synchronous=OFF nothing is ever synced, so a power loss takes acknowledged
// commits with it; with FULL every commit survives. A crash test on this VFS can therefore fail.
TEST(CrashVfs, APowerLossKeepsExactlyWhatWasSynced) {
    for (const char* sync : {"OFF", "FULL"}) {
        TempDir dir;
        const std::string path = dir.File("vfs.db");
        sqlite3* db = nullptr;
        ASSERT_EQ(
            sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, crashvfs::Name()),
            SQLITE_OK);
        const std::string setup =
            std::string("PRAGMA journal_mode = WAL; PRAGMA synchronous = ") + sync + "; CREATE TABLE t (v);";
        ASSERT_EQ(sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(sqlite3_exec(db, "INSERT INTO t VALUES (randomblob(100))", nullptr, nullptr, nullptr),
                      SQLITE_OK);
        crashvfs::PowerLoss();
        sqlite3_close(db);
        Restart(path);

        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        if (std::string(sync) == "OFF")
            EXPECT_LT(CountRows(db), 20) << "unsynced commits survived the power loss";
        else
            EXPECT_EQ(CountRows(db), 20);
        sqlite3_close(db);
        EXPECT_EQ(IntegrityCheck(path), "ok") << sync;
    }
}

// Four writers store schemes and jobs until the power fails in the middle of their commits, after a
// varying number of writes and syncs. Every write that was acknowledged must be there afterwards, in a
// sound file that the store opens again.
TEST(StoreDurability, EveryAcknowledgedWriteSurvivesAPowerLoss) {
    for (int crashAfter : {1, 2, 3, 4, 5, 6, 7, 9, 12, 17, 25, 40, 64, 101, 160, 257, 400}) {
        SCOPED_TRACE("power loss at operation " + std::to_string(crashAfter));
        TempDir dir;
        const std::string path = dir.File("crash.db");
        std::mutex mutex;
        std::set<std::string> schemes, jobs;
        {
            TStore store(path, crashvfs::Name());
            crashvfs::ArmPowerLoss(crashAfter);
            std::vector<std::thread> writers;
            for (int t = 0; t < 4; ++t)
                writers.emplace_back([&, t] {
                    try {
                        for (int i = 0; i < 5000 && !crashvfs::PowerLost(); ++i) {
                            if (t == 0) {
                                JobRecord job;
                                job.Origin = "Request";
                                job.Status = "queued";
                                job.ParamsText = "[" + std::to_string(i) + "]";
                                const std::string number = store.AddJob(job, "20261213");
                                std::lock_guard lock(mutex);
                                jobs.insert(number);
                            } else {
                                const std::string name = std::to_string(t) + "-" + std::to_string(i);
                                // A scheme of every size, so that a row may span pages when the power goes.
                                const std::string values(static_cast<size_t>(i % 7) * 1500 + 1, 'v');
                                if (store.InsertScheme({{name, "796", "KTVR08"}, "20261213", "p", values},
                                                       false, 1.0) == StoreResult::Ok) {
                                    std::lock_guard lock(mutex);
                                    schemes.insert(name);
                                }
                            }
                        }
                    } catch (const EStoreError&) {
                        // The power failed under this write: it was not acknowledged.
                    }
                });
            for (auto& w : writers) w.join();
            ASSERT_TRUE(crashvfs::PowerLost());
        }
        Restart(path);

        EXPECT_EQ(IntegrityCheck(path), "ok");
        TStore store(path);
        std::set<std::string> stored;
        for (const SchemeRow& row : store.ListSchemes("796", "KTVR08")) {
            stored.insert(row.Key.Name);
            // A scheme is there whole or not at all.
            const size_t i = static_cast<size_t>(std::stoi(row.Key.Name.substr(row.Key.Name.find('-') + 1)));
            EXPECT_EQ(row.VCondition, std::string((i % 7) * 1500 + 1, 'v'))
                << "partial scheme " << row.Key.Name;
            EXPECT_EQ(row.SCondition, "p");
            EXPECT_EQ(row.CreateDate, "20261213");
        }
        for (const std::string& name : schemes) EXPECT_TRUE(stored.count(name)) << "lost scheme " << name;
        for (const std::string& number : jobs) EXPECT_TRUE(store.FindJob(number)) << "lost job " << number;
        // The store goes on where the file stands: new numbers follow the surviving ones.
        JobRecord job;
        job.Origin = "Request";
        job.Status = "queued";
        const std::string next = store.AddJob(job, "20261213");
        EXPECT_FALSE(jobs.count(next)) << next << " handed out twice";
    }
}

TEST(StoreDurability, AStoreThatCannotBeKeptDurableIsRefused) {
    // An in-memory database has no WAL journal.
    try {
        TStore store(":memory:");
        FAIL() << "opened";
    } catch (const EStoreError& e) {
        EXPECT_NE(std::string(e.what()).find("cannot be kept durable"), std::string::npos) << e.what();
    }
}

// Writes that queue up behind a busy file share one commit; the one write a trigger refuses is rolled
// back alone and only its caller hears of it.
TEST(StoreGroupCommit, AFailingWriteFailsOnlyItsOwnCaller) {
    TempDir dir;
    const std::string path = dir.File("group.db");
    TStore store(path);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other,
                           "CREATE TRIGGER refuse BEFORE INSERT ON schemes WHEN NEW.name = 'bad' "
                           "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Another connection holds the write lock: the first writer waits in BEGIN, the rest queue behind it.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const StoreCounters before = store.Counters();
    const char* names[] = {"first", "a", "bad", "b", "c"};
    std::atomic<int> ok{0};
    std::string refusal;
    std::vector<std::thread> writers;
    writers.emplace_back([&] {
        if (store.InsertScheme({{"first", "796", "KTVR08"}, "20261213", "p", "v"}, false, 1.0) ==
            StoreResult::Ok)
            ++ok;
    });
    while (store.Counters().Groups == before.Groups) std::this_thread::yield(); // the first writer's group
    for (const char* name : {"a", "bad", "b", "c"})
        writers.emplace_back([&, name] {
            try {
                if (store.InsertScheme({{name, "796", "KTVR08"}, "20261213", "p", "v"}, false, 1.0) ==
                    StoreResult::Ok)
                    ++ok;
            } catch (const EStoreError& e) {
                refusal = e.what();
            }
        });
    while (store.Counters().Waiting < 4) std::this_thread::yield();
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    for (auto& w : writers) w.join();
    sqlite3_close(other);

    EXPECT_EQ(ok.load(), 4);
    EXPECT_NE(refusal.find("refused by the test"), std::string::npos) << refusal;
    std::set<std::string> stored;
    for (const SchemeRow& row : store.ListSchemes("796", "KTVR08")) stored.insert(row.Key.Name);
    EXPECT_EQ(stored, (std::set<std::string>{"a", "b", "c", "first"}));
    const StoreCounters after = store.Counters();
    EXPECT_EQ(after.Writes - before.Writes, std::size(names));
    EXPECT_EQ(after.Commits - before.Commits, 2u); // the first writer's, then one for the other four
}

} // namespace
