// Storage: schema versions, durability across the death of the process, request numbers, rights.
#include "OpenStore.h"
#include "Store.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace appsrv;
using namespace appsrv_test;

namespace {

void SetUserVersion(const std::string& path, int version) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, ("PRAGMA user_version = " + std::to_string(version)).c_str(), nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(db);
}

// A file with a damaged page is found when it is opened and not served; the message names the file.
TEST(Store, ADamagedFileIsRefusedAtOpen) {
    TempDir dir;
    const std::string path = dir.File("server.db");
    {
        TStore store(path);
        for (int i = 0; i < 200; ++i)
            store.InsertScheme(
                {{"方案" + std::to_string(i), "796", "KTVR08"}, "20261211", std::string(2000, 'p'), "v"},
                false, 1.0);
    } // closing the last connection writes the log back into the file
    {
        TStore again(path); // an intact file opens
        EXPECT_EQ(again.ListSchemes("796", "KTVR08").size(), 200u);
    }
    // Garbage over a page in the middle of the file, where the schemes are.
    const auto size = std::filesystem::file_size(path);
    ASSERT_GT(size, 64u * 4096);
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(size / 4096 / 2 * 4096));
        const std::string garbage(4096, '\xa5');
        f.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    try {
        TStore damaged(path);
        ADD_FAILURE() << "a damaged file was opened";
    } catch (const EStoreError& e) {
        EXPECT_NE(e.Message().find("is damaged"), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find(path), std::string::npos) << e.Message();
    }
}

// Opening by address: a store that is not there is an error naming the address and leaves nothing
// behind; creating one is asked for.
TEST(Store, OpeningAMissingStoreNamesItAndCreatesNothing) {
    TempDir dir;
    const std::string missing = dir.File("mistyped/server.db");
    for (auto open : {&OpenStore, &SharedStore}) {
        try {
            open(missing, StoreOpening::Existing);
            ADD_FAILURE() << "a missing store was opened";
        } catch (const EStoreError& e) {
            EXPECT_NE(e.Message().find("no store at \"" + missing + "\""), std::string::npos) << e.Message();
        }
        EXPECT_FALSE(std::filesystem::exists(dir.File("mistyped")));
    }
    EXPECT_THROW(OpenStore(dir.File(""), StoreOpening::CreateIfMissing), EStoreError); // a folder
    EXPECT_THROW(OpenStore("", StoreOpening::CreateIfMissing), EStoreError);

    const auto created = OpenStore(missing, StoreOpening::CreateIfMissing);
    EXPECT_EQ(created->SchemaVersion(), kSchemaVersion);
    created->InsertScheme({{"甲", "796", "KTVR08"}, "20261211", "p", "v"}, false, 1.0);
    EXPECT_EQ(OpenStore(missing)->ListSchemes("796", "KTVR08").size(), 1u);
    // One store per address in a process.
    EXPECT_EQ(SharedStore(missing).get(), SharedStore(dir.File("mistyped/../mistyped/server.db")).get());
}

TEST(Store, ANewFileGetsTheCurrentSchemaAndANewerOneIsRefusedUntouched) {
    TempDir dir;
    const std::string path = dir.File("sub/folder/server.db"); // folders are created too
    {
        TStore store(path);
        EXPECT_EQ(store.SchemaVersion(), kSchemaVersion);
        store.InsertScheme({{"甲", "796", "KTVR08"}, "20261211", "p", "v"}, false, 1.0);
    }
    {
        TStore again(path); // reopening migrates nothing and keeps the rows
        EXPECT_EQ(again.ListSchemes("796", "KTVR08").size(), 1u);
    }
    SetUserVersion(path, kSchemaVersion + 1);
    EXPECT_THROW(TStore{path}, EStoreError);
    SetUserVersion(path, kSchemaVersion);
    EXPECT_EQ(TStore(path).ListSchemes("796", "KTVR08").size(), 1u);
}

// Runs sql on the file with a connection of its own; the first column of the first row, 0 for none.
int64_t SqlOn(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_stmt* s = nullptr;
    int64_t value = 0;
    int rc = sqlite3_open(path.c_str(), &db);
    if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(s);
    if (rc == SQLITE_ROW)
        value = sqlite3_column_int64(s, 0);
    else if (rc != SQLITE_DONE)
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
    sqlite3_finalize(s);
    sqlite3_close(db);
    return value;
}

// A file made by an earlier version keeps its jobs and loses the index that no query reads, which only
// cost each job write a page.
TEST(Store, AnEarlierFilesUnusedIndexIsDroppedAndItsJobsKept) {
    TempDir dir;
    const std::string path = dir.File("server.db");
    const char* const hasIndex = "SELECT count(*) FROM sqlite_schema WHERE name = 'jobs_by_user'";
    TStore(path).AddJob(StoredJob("[1]"), "20261211");
    EXPECT_EQ(SqlOn(path, hasIndex), 0); // a new file never has it
    SqlOn(path, "CREATE INDEX jobs_by_user ON jobs (user_id, program_id)");
    ASSERT_EQ(SqlOn(path, hasIndex), 1); // as an earlier version made it
    TStore store(path);
    EXPECT_EQ(SqlOn(path, hasIndex), 0);
    EXPECT_EQ(store.FindJob("20261211000001")->ParamsText, "[1]");
    EXPECT_EQ(store.AddJob(StoredJob("[2]"), "20261211"), "20261211000002");
}

TEST(Store, CommittedRowsSurviveAKilledProcess) {
    TempDir dir;
    const std::string path = dir.File("server.db");
    TStore(path).SchemaVersion(); // create before forking
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // No clean shutdown: the store is never closed and the process is killed after its commits.
        auto* store = new TStore(path);
        store->InsertScheme({{"甲", "796", "KTVR08"}, "20261211", "p", "v"}, false, 1.0);
        store->AddJob(StoredJob("[1]"), "20261211");
        ::kill(::getpid(), SIGKILL);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    TStore store(path);
    EXPECT_EQ(store.ListSchemes("796", "KTVR08").size(), 1u);
    const auto job = store.FindJob("20261211000001");
    ASSERT_TRUE(job);
    EXPECT_EQ(job->ParamsText, "[1]");
}

TEST(Store, RequestNumbersCountPerDay) {
    TempDir dir;
    TStore store(dir.File("server.db"));
    EXPECT_EQ(store.AddJob(StoredJob("a"), "20261211"), "20261211000001");
    EXPECT_EQ(store.AddJob(StoredJob("b"), "20261211"), "20261211000002");
    EXPECT_EQ(store.AddJob(StoredJob("c"), "20261212"), "20261212000001");
    EXPECT_EQ(store.FindJob("20261211000002")->ParamsText, "b");
    EXPECT_FALSE(store.FindJob("20261211000009"));
    EXPECT_EQ(store.JobsWithStatus("queued").size(), 3u);
    EXPECT_TRUE(store.UpdateJobStatus("20261212000001", "Request", "done", "", 2.0));
    EXPECT_FALSE(store.UpdateJobStatus("20261211000001", "Request1", "done", "", 2.0));
    EXPECT_FALSE(store.UpdateJobStatus("nope", "Request", "done", "", 2.0));
    EXPECT_EQ(store.JobsWithStatus("done").size(), 1u);
}

TEST(Store, RightsComeFromTheMostSpecificRow) {
    TempDir dir;
    TStore store(dir.File("server.db"));
    EXPECT_FALSE(store.FindRights("DB", "796", "KTVR08"));
    store.PutRights("*", "*", "*", {"all", "", "", "", {}});
    store.PutRights("*", "796", "*", {"user", "", "", "", {}});
    store.PutRights("DB", "796", "KTVR08", {"exact", "", "", "P", {"x", "y"}});
    EXPECT_EQ(store.FindRights("DB", "796", "KTVR08")->Rights, "exact");
    EXPECT_EQ(store.FindRights("DB", "796", "KTVR08")->BaseLimitItems, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(store.FindRights("DB2", "796", "KTVR08")->Rights, "user");
    EXPECT_EQ(store.FindRights("DB", "123", "KTVR08")->Rights, "all");
}

// Each row added here is more specific than every row before it, so it is the one found: fewer "*"
// first, then a named user before a named program. A "*" asked for matches only rows holding "*".
TEST(Store, RightsPrecedence) {
    TempDir dir;
    TStore store(dir.File("server.db"));
    const char* const rows[][3] = {{"*", "*", "*"},        {"DB", "*", "*"},       {"*", "*", "KTVR08"},
                                   {"*", "796", "*"},      {"DB", "*", "KTVR08"},  {"DB", "796", "*"},
                                   {"*", "796", "KTVR08"}, {"DB", "796", "KTVR08"}};
    for (const auto& r : rows) {
        const std::string name = std::string(r[0]) + "/" + r[1] + "/" + r[2];
        store.PutRights(r[0], r[1], r[2], {name, "", "", "", {}});
        const auto found = store.FindRights("DB", "796", "KTVR08");
        ASSERT_TRUE(found) << name;
        EXPECT_EQ(found->Rights, name);
    }
    EXPECT_EQ(store.FindRights("DB", "*", "KTVR08")->Rights, "DB/*/KTVR08");
    EXPECT_EQ(store.FindRights("*", "796", "X")->Rights, "*/796/*");
    EXPECT_EQ(store.FindRights("X", "Y", "Z")->Rights, "*/*/*");
}

TEST(Store, TextsAreBoundNotSpliced) {
    TempDir dir;
    TStore store(dir.File("server.db"));
    const appsrv::SchemeKey key{"x'); DROP TABLE schemes; --", "7'96", "KTVR08"};
    EXPECT_EQ(store.InsertScheme({key, "20261211", "p", "v"}, false, 1.0), StoreResult::Ok);
    const auto rows = store.ListSchemes("7'96", "KTVR08");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Key.Name, key.Name);
}

} // namespace
