// kvx-appserver as a user runs it: a separate process on a free port, stopped by a signal or killed.
#include "ReportCounter.h"
#include "Store.h"
#include "TestSupport.h"
#include "common/AppServerDaemon.h"

#include "data/SocketConnection.h"
#include "data/WireCodec.h"
#include "data/WireSocket.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <regex>
#include <set>
#include <sstream>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace rt;
using namespace std::chrono_literals;

namespace {

using kvxtest::DaemonSetup;
using kvxtest::TDaemon;

TEST(Daemon, ServesClientsAndStopsCleanlyOnSigterm) {
    appsrv_test::TempDir dir;
    TDaemon daemon(dir.File("daemon.db"));
    ASSERT_GT(daemon.Port(), 0);
    TOwnedPtr<TSocketConnection> connOwner{New<TSocketConnection>()};
    TSocketConnection& conn = *connOwner;
    daemon.Connect(conn);
    EXPECT_EQ(
        VarToStr(OleCall(conn.AppServer(), "InsertConTable", {appsrv_test::SchemeArray("甲", "796", false)})),
        "");

    daemon.Signal(SIGTERM); // with the session still open
    EXPECT_NE(daemon.ReadLine().find("stopping"), std::string::npos);
    const int status = daemon.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(appsrv::TStore(dir.File("daemon.db")).ListSchemes("796", "KTVR08").size(), 1u);
}

// A mistyped --db does not start a new, empty store: the server stops naming the address, and serves once
// the store is created with init.
TEST(Daemon, AMissingStoreStopsTheServerUntilInitCreatesIt) {
    appsrv_test::TempDir dir;
    const std::string db = dir.File("mistyped.db");
    DaemonSetup existing;
    existing.Args = {"--workers", "0"};
    existing.Create = false;
    {
        TDaemon daemon(db, existing);
        EXPECT_LE(daemon.Port(), 0);
        const std::string error = daemon.ReadErrorLine();
        EXPECT_NE(error.find("no store at \"" + db + "\""), std::string::npos) << error;
        const int status = daemon.Wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    }
    EXPECT_FALSE(std::filesystem::exists(db));
    const std::string init = std::string(KVX_BIN_DIR) + "/kvx-appserver --db '" + db + "' init >/dev/null";
    ASSERT_EQ(std::system(init.c_str()), 0);
    ASSERT_EQ(std::system(init.c_str()), 0); // again: the store is kept
    TDaemon daemon(db, existing);
    EXPECT_GT(daemon.Port(), 0) << daemon.ReadErrorLine();
}

TEST(Daemon, AKilledServerGivesTheClientAConnectionError) {
    appsrv_test::TempDir dir;
    TDaemon daemon(dir.File("daemon.db"));
    ASSERT_GT(daemon.Port(), 0);
    TOwnedPtr<TSocketConnection> connOwner{New<TSocketConnection>()};
    TSocketConnection& conn = *connOwner;
    daemon.Connect(conn);
    ASSERT_EQ(OleCall(conn.AppServer(), "SQLType").AsInteger(), 0);
    daemon.Signal(SIGKILL);
    daemon.Wait();
    EXPECT_THROW(OleCall(conn.AppServer(), "SQLType"), ESocketConnectionError);
    EXPECT_FALSE(conn.Connected());
    EXPECT_THROW(conn.Open(), ESocketConnectionError); // nobody listens any more
}

// The server is killed while a client saves schemes one after another, some of them large: every save
// the client saw acknowledged is there after a restart, none is there in part, and the client hears of
// the failure instead of a success.
TEST(Daemon, KilledInTheMiddleOfSavesItKeepsEverySchemeWholeOrNotAtAll) {
    appsrv_test::TempDir dir;
    const std::string db = dir.File("daemon.db");
    const auto valuesOf = [](int i) { return std::string(static_cast<size_t>(i % 5) * 40000 + 1, 'v'); };
    size_t saved = 0;
    for (int killAfterMs : {5, 20, 60}) {
        SCOPED_TRACE("killed after " + std::to_string(killAfterMs) + " ms");
        std::set<std::string> acknowledged;
        bool clientFailed = false;
        {
            TDaemon daemon(db);
            ASSERT_GT(daemon.Port(), 0);
            std::thread client([&] {
                TOwnedPtr<TSocketConnection> connOwner{New<TSocketConnection>()};
                TSocketConnection& conn = *connOwner;
                try {
                    daemon.Connect(conn);
                    OleCall(conn.AppServer(), "LoadTable",
                            {VarArrayOf({Variant(u"796"), Variant(u"KTVR08")})});
                    for (int i = 0; i < 100000; ++i) {
                        const std::string name = std::to_string(killAfterMs) + "-" + std::to_string(i);
                        const Variant answer =
                            OleCall(conn.AppServer(), "InsertConTable",
                                    {appsrv_test::SchemeArray(name, "796", false, valuesOf(i))});
                        if (VarToStr(answer) == "") acknowledged.insert(name);
                    }
                } catch (const rt::Exception&) {
                    clientFailed = true;
                }
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(killAfterMs));
            daemon.Signal(SIGKILL);
            daemon.Wait();
            client.join();
        }
        EXPECT_TRUE(clientFailed);
        appsrv::TStore store(db);
        std::set<std::string> stored;
        for (const auto& row : store.ListSchemes("796", "KTVR08")) {
            stored.insert(row.Key.Name);
            const int i = std::stoi(row.Key.Name.substr(row.Key.Name.find('-') + 1));
            EXPECT_EQ(row.VCondition.size(), valuesOf(i).size()) << "partial scheme " << row.Key.Name;
            EXPECT_EQ(row.SCondition, "sp01.style;sp01.text;");
        }
        for (const std::string& name : acknowledged) EXPECT_TRUE(stored.count(name)) << "lost " << name;
        saved += acknowledged.size();
    }
    EXPECT_GT(saved, 0u) << "the kills came before any save";
}

TEST(Daemon, OnTheNetworkItNeedsAKey) {
    appsrv_test::TempDir dir;
    {
        TDaemon unkeyed(dir.File("daemon.db"), {{"--address", "0.0.0.0"}});
        EXPECT_EQ(unkeyed.Port(), -1);
        EXPECT_NE(unkeyed.ReadErrorLine().find("without a key"), std::string::npos);
        const int status = unkeyed.Wait();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_NE(WEXITSTATUS(status), 0);
    }
    TDaemon keyed(dir.File("daemon.db"), {{"--address", "0.0.0.0"}, "s3cret"});
    ASSERT_GT(keyed.Port(), 0);
    TOwnedPtr<TSocketConnection> strangerOwner{New<TSocketConnection>()};
    TSocketConnection& stranger = *strangerOwner;
    TOwnedPtr<TSocketConnection> memberOwner{New<TSocketConnection>()};
    TSocketConnection& member = *memberOwner;
    EXPECT_THROW(keyed.Connect(stranger), ESocketKeyRefusedError);
    stranger.SetKey("guess");
    EXPECT_THROW(keyed.Connect(stranger), ESocketKeyRefusedError);
    member.SetKey("s3cret");
    keyed.Connect(member);
    EXPECT_EQ(OleCall(member.AppServer(), "SQLType").AsInteger(), 0);
    TOwnedPtr<TSocketConnection> lostOwner{New<TSocketConnection>()};
    lostOwner->SetKey("s3cret");
    lostOwner->SetServerName("NoSuch.Module");
    lostOwner->SetAddress("127.0.0.1");
    lostOwner->SetPort(keyed.Port());
    EXPECT_THROW(lostOwner->Open(), ESocketConnectionError);
    // A name from the client cannot start a log line of its own.
    lostOwner->SetServerName("NoSuch\nforged line");
    EXPECT_THROW(lostOwner->Open(), ESocketConnectionError);

    // The log says when, from where and why each session was turned away.
    std::vector<std::string> refusals;
    for (std::string line; refusals.size() < 4 && !(line = keyed.ReadErrorLine()).empty();)
        if (line.find(" WARN rpc: ") != std::string::npos || line.rfind("forged", 0) == 0)
            refusals.push_back(line);
    ASSERT_EQ(refusals.size(), 4u);
    const std::regex moment(
        "^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}[+-][0-9]{2}:[0-9]{2} WARN rpc: ");
    const char* const why[] = {"No key from 127.0.0.1", "Wrong key from 127.0.0.1",
                               "Session of 127.0.0.1 not opened: No server \"NoSuch.Module\"",
                               "Session of 127.0.0.1 not opened: No server \"NoSuch\\x0aforged line\""};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(std::regex_search(refusals[i], moment)) << refusals[i];
        EXPECT_NE(refusals[i].find(why[i]), std::string::npos) << refusals[i];
    }
}

// CPU time (user and system) the process has used, in seconds.
double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2)); // after the command name
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14) ticks += std::stod(field); // utime and stime
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

TEST(Daemon, OutOfDescriptorsItWaitsInsteadOfSpinningAndRecovers) {
    if (KVX_TEST_ASAN)
        GTEST_SKIP() << "the address sanitizer's runtime needs the descriptors this test takes away";
    appsrv_test::TempDir dir;
    // No production workers: what is measured below is the accept loop alone.
    TDaemon daemon(dir.File("daemon.db"), {{"--workers", "0"}, nullptr, 24});
    ASSERT_GT(daemon.Port(), 0);
    // More connections than the daemon has descriptors for: the rest wait in the listen queue.
    std::vector<int> waiting;
    for (int i = 0; i < 40; ++i) {
        std::string error;
        const int fd = wire::ConnectTcp("127.0.0.1", daemon.Port(), std::chrono::milliseconds(2000), error);
        ASSERT_GE(fd, 0) << error;
        waiting.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double before = CpuSeconds(daemon.Pid());
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // A spinning accept loop takes the whole second; a waiting one next to nothing, on a busy machine too.
    EXPECT_LT(CpuSeconds(daemon.Pid()) - before, 0.5);

    // Once the clients give up, the daemon works through the dead connections still queued for it and
    // serves again; a slow build (the sanitizers) may need a few tries while that queue drains.
    for (int fd : waiting) ::close(fd);
    std::string lastError;
    for (int attempt = 0; attempt < 50; ++attempt) {
        TOwnedPtr<TSocketConnection> connOwner{New<TSocketConnection>()};
        try {
            daemon.Connect(*connOwner);
            EXPECT_EQ(OleCall(connOwner->AppServer(), "SQLType").AsInteger(), 0);
            return;
        } catch (const ESocketConnectionError& e) {
            lastError = e.Message();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "the daemon did not serve again: " << lastError;
}

// The daemon and this process write one database file at the same time, each through its own store:
// SQLite's locks keep them apart, no write is lost and no request number is handed out twice.
TEST(Daemon, SharesItsDatabaseFileWithAnotherProcessWithoutLosingWrites) {
    appsrv_test::TempDir dir;
    const std::string db = dir.File("shared.db");
    TDaemon daemon(db);
    ASSERT_GT(daemon.Port(), 0);
    constexpr int kSchemes = 60, kJobs = 40;
    const Variant job = appsrv_test::SampleJob(false);
    std::vector<std::string> numbers[2];
    int failures[2] = {0, 0};
    const auto work = [&](int side, const Variant& app) {
        const std::string prefix = side == 0 ? "tcp-" : "local-";
        for (int i = 0; i < kSchemes; ++i) {
            if (VarToStr(OleCall(app, "InsertConTable",
                                 {appsrv_test::SchemeArray(prefix + std::to_string(i), "796", false)})) != "")
                ++failures[side];
            if (i < kJobs) numbers[side].push_back(VarToStr(OleCall(app, "Request", {job})));
        }
    };
    std::thread remote([&] {
        TOwnedPtr<TSocketConnection> connOwner{New<TSocketConnection>()};
        TSocketConnection& conn = *connOwner;
        daemon.Connect(conn);
        work(0, conn.AppServer());
    });
    {
        auto store = std::make_shared<appsrv::TStore>(db);
        work(1, Variant(DispatchPtr(std::make_shared<appsrv::TReportCounter>(store))));
    }
    remote.join();

    EXPECT_EQ(failures[0] + failures[1], 0);
    appsrv::TStore store(db);
    EXPECT_EQ(store.ListSchemes("796", "KTVR08").size(), 2u * kSchemes);
    std::set<std::string> distinct;
    for (const auto& side : numbers)
        for (const std::string& n : side) {
            EXPECT_NE(n, "ERROR");
            EXPECT_TRUE(store.FindJob(n)) << n;
            distinct.insert(n);
        }
    EXPECT_EQ(distinct.size(), 2u * kJobs);
}

// Mebibytes of a /proc/<pid>/status line ("VmRSS", "VmHWM").
double StatusMiB(pid_t pid, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1)) / 1024;
    return 0;
}

// Sixteen clients reading at once a user's schemes full of control characters (each six times its size
// on the wire: 23 MiB of answer for the user's 60 schemes), while an older client asks for them all at
// once and another leaves its answer unread: the daemon stays within its request budget over its idle
// size, every reader gets every scheme, and the older client is told to read in parts.
TEST(Daemon, ReadersOfLargeSchemesStayWithinTheRequestBudget) {
    constexpr int kSchemes = 60, kReaders = 16;
    appsrv_test::TempDir dir;
    const std::string db = dir.File("daemon.db");
    {
        appsrv::TStore store(db);
        const std::string controls(appsrv::kMaxSchemeText, '\x01');
        for (int i = 0; i < kSchemes; ++i)
            ASSERT_EQ(store.InsertScheme(
                          {{"方案" + std::to_string(i), "796", "KTVR08"}, "20261211", controls, controls},
                          false, 46367.0),
                      appsrv::StoreResult::Ok);
    }
    TDaemon daemon(db, {{"--workers", "0", "--max-clients-per-peer", "32"}});
    ASSERT_GT(daemon.Port(), 0);
    const auto login = [&](TSocketConnection& conn) {
        daemon.Connect(conn);
        OleCall(conn.AppServer(), "LoadTable", {VarArrayOf({Variant(u"796"), Variant(u"KTVR08")})});
    };
    TOwnedPtr<TSocketConnection> idleOwner{New<TSocketConnection>()};
    login(*idleOwner);
    const double idle = StatusMiB(daemon.Pid(), "VmRSS");

    // A client that asks for a part and never reads it.
    const int unread = [&] {
        std::string error;
        return wire::ConnectTcp("127.0.0.1", daemon.Port(), 2000ms, error);
    }();
    ASSERT_GE(unread, 0);
    const int small = 4 << 10;
    ::setsockopt(unread, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    std::string answer;
    for (const std::string& request :
         {wire::EncodeRequest({"1",
                               wire::kOpenMethod,
                               DispatchKind::Method,
                               {Variant(wire::kProtocolVersion), Variant(Utf8ToUtf16(appsrv::kProgId))}}),
          wire::EncodeRequest({"2",
                               "LoadTable",
                               DispatchKind::Method,
                               {VarArrayOf({Variant(u"796"), Variant(u"KTVR08")})}})}) {
        ASSERT_EQ(wire::WriteFrame(unread, request, wire::DeadlineIn(2000ms)), wire::IoStatus::Ok);
        ASSERT_EQ(wire::ReadFrame(unread, answer, wire::kMaxFrameSize, wire::DeadlineIn(5000ms), 5000ms),
                  wire::IoStatus::Ok);
    }
    ASSERT_EQ(
        wire::WriteFrame(
            unread,
            wire::EncodeRequest(
                {"3", "AS_GetRecords", DispatchKind::Method, {Variant(u"pvdConSave"), Variant::Null()}}),
            wire::DeadlineIn(2000ms)),
        wire::IoStatus::Ok);

    std::vector<int> read(kReaders, 0);
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r)
        readers.emplace_back([&, r] {
            try {
                TOwnedPtr<TSocketConnection> conn{New<TSocketConnection>()};
                login(*conn);
                Variant from = Variant::Null();
                for (int part = 0; part <= kSchemes; ++part) {
                    const Variant got =
                        OleCall(conn->AppServer(), "AS_GetRecords", {Variant(u"pvdConSave"), from});
                    read[static_cast<size_t>(r)] += got[1].HighBound(1) - got[1].LowBound(1) + 1;
                    from = got[3];
                    if (from.IsNull()) break;
                }
            } catch (const std::exception& e) {
                ADD_FAILURE() << "reader " << r << ": " << e.what();
            }
        });
    try {
        OleCall(idleOwner->AppServer(), "AS_GetRecords", {Variant(u"pvdConSave")});
        ADD_FAILURE() << "the whole selection was answered at once";
    } catch (const EOleException& e) {
        EXPECT_NE(e.Message().find("分段读取"), std::string::npos) << e.Message();
    }
    for (auto& t : readers) t.join();
    for (int n : read) EXPECT_EQ(n, kSchemes);
    const double peak = StatusMiB(daemon.Pid(), "VmHWM");
    // The sanitizer's allocator keeps freed memory in quarantine: the peak says nothing of the budget there.
    if (!KVX_TEST_ASAN) EXPECT_LE(peak - idle, 64.0) << "idle " << idle << " MiB, peak " << peak << " MiB";
    std::printf("daemon: idle %.1f MiB, peak %.1f MiB\n", idle, peak);
    ::close(unread);
}

} // namespace
