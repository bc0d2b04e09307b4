// The store's durable writes: schemes stored by 1 and 4 concurrent clients (group commit), beside the
// floor, one fdatasync of a small write to a file in the same folder, and the naive form, one SQLite
// commit per write (WAL, synchronous FULL) from 4 clients taking turns on one connection.
#include "Store.h"
#include "TestSupport.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <mutex>
#include <sqlite3.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWritesPerClient = 500;

// What one durable write cannot beat: a small record made durable with fdatasync, appended to a file in
// the database's folder (append:1, the file grows as the journal does until it is reset) or written over
// the start of a file of fixed size (append:0, as the journal is reused after a checkpoint).
void BM_FloorFdatasyncOfASmallWrite(benchmark::State& state) {
    const bool append = state.range(0) != 0;
    appsrv_test::TempDir dir;
    const int fd = ::open(dir.File("floor.log").c_str(), O_WRONLY | O_CREAT | (append ? O_APPEND : 0), 0600);
    if (fd < 0) {
        state.SkipWithError("cannot create the file");
        return;
    }
    const std::string record(100, 'x');
    if (!append && (::pwrite(fd, std::string(4096, 'y').data(), 4096, 0) != 4096 || ::fsync(fd) != 0))
        state.SkipWithError("cannot prepare the file");
    for (auto _ : state) {
        const ssize_t n = append ? ::write(fd, record.data(), record.size())
                                 : ::pwrite(fd, record.data(), record.size(), 0);
        if (n != static_cast<ssize_t>(record.size()) || ::fdatasync(fd) != 0)
            state.SkipWithError("write or fdatasync failed");
    }
    ::close(fd);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FloorFdatasyncOfASmallWrite)
    ->Arg(1)
    ->Arg(0)
    ->ArgNames({"append"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// Clients store schemes through one shared store, each as fast as its writes are acknowledged.
void BM_DurableSchemeWrites(benchmark::State& state) {
    const int clients = static_cast<int>(state.range(0));
    appsrv_test::TempDir dir;
    appsrv::TStore store(dir.File("bench.db"));
    int round = 0;
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c)
            threads.emplace_back([&, c] {
                for (int i = 0; i < kWritesPerClient; ++i) {
                    const std::string name =
                        std::to_string(round) + "-" + std::to_string(c) + "-" + std::to_string(i);
                    store.InsertScheme({{name, "796", "KTVR08"},
                                        "20261213",
                                        "sp01.style;",
                                        "sp01\x03"
                                        "A0001"},
                                       false, 46369.5);
                }
            });
        for (auto& t : threads) t.join();
        ++round;
    }
    const appsrv::StoreCounters counters = store.Counters();
    state.SetItemsProcessed(state.iterations() * clients * kWritesPerClient);
    state.counters["writes_per_commit"] =
        counters.Commits ? static_cast<double>(counters.Writes) / static_cast<double>(counters.Commits) : 0;
}
BENCHMARK(BM_DurableSchemeWrites)
    ->Arg(1)
    ->Arg(4)
    ->ArgNames({"clients"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The naive form: every write its own BEGIN IMMEDIATE ... COMMIT.
void BM_NaiveOneCommitPerWrite(benchmark::State& state) {
    constexpr int kClients = 4;
    appsrv_test::TempDir dir;
    sqlite3* db = nullptr;
    sqlite3_open(dir.File("naive.db").c_str(), &db);
    sqlite3_exec(
        db,
        "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; "
        "CREATE TABLE schemes (creator TEXT, programme TEXT, name TEXT, create_date TEXT, scondition TEXT, "
        "vcondition TEXT, updated_at REAL, PRIMARY KEY (creator, programme, name)) WITHOUT ROWID",
        nullptr, nullptr, nullptr);
    std::mutex mutex;
    int round = 0;
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int c = 0; c < kClients; ++c)
            threads.emplace_back([&, c] {
                for (int i = 0; i < kWritesPerClient; ++i) {
                    const std::string name =
                        std::to_string(round) + "-" + std::to_string(c) + "-" + std::to_string(i);
                    std::lock_guard lock(mutex);
                    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
                    sqlite3_stmt* s = nullptr;
                    sqlite3_prepare_v2(
                        db, "INSERT INTO schemes VALUES ('796', 'KTVR08', ?1, '20261213', 'p', 'v', 1.0)", -1,
                        &s, nullptr);
                    sqlite3_bind_text(s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
                    sqlite3_step(s);
                    sqlite3_finalize(s);
                    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
                        state.SkipWithError("commit failed");
                }
            });
        for (auto& t : threads) t.join();
        ++round;
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kClients * kWritesPerClient);
}
BENCHMARK(BM_NaiveOneCommitPerWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
