// The HTTP surfaces as processes under attack: kvx-appweb, kvx-portal and kvx-appserver's health and
// metrics listener, each sent requests meant to exhaust it (huge request line or header, many headers, a
// huge declared or endless chunked body, headers sent slowly, a flood of idle connections) from
// 127.0.0.2 while a legitimate client at 127.0.0.1 keeps asking. Each legitimate request is answered,
// and the daemon's peak memory (VmHWM, reset before each attack) stays within kPeakBound of its size
// when idle.
#include "RawHttp.h"
#include "common/ServiceProcess.h"
#include "common/TestEnv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace kvxtest::raw;
using Clock = std::chrono::steady_clock;

// The growth allowed over the idle size: the attacks below hold at most a few dozen connections, each
// bounded by the server's limits (head 16 KiB, body 64 KiB for kvx-appweb, 256 KiB for kvx-portal), with
// room for the allocator. Unbounded, a single one of them grows the daemon by hundreds of MiB.
constexpr long kPeakBoundKiB = 16 << 10;
constexpr auto kAttackTime = std::chrono::milliseconds(1500);
constexpr int kAttackers = 8;

long StatusKiB(pid_t pid, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
    return -1;
}

// Sets the peak back to the current size (so that each attack's peak is its own); false when the system
// does not allow it.
bool ResetPeak(pid_t pid) {
    std::ofstream out("/proc/" + std::to_string(pid) + "/clear_refs");
    out << "5";
    out.flush();
    return static_cast<bool>(out);
}

// Sends pieces made by next as fast as the daemon takes them, until it closes or the time is up.
void Push(int s, const std::function<std::string()>& next, Clock::time_point until) {
    while (Clock::now() < until)
        if (!SendAll(s, next())) return;
}

struct Attack {
    const char* Name;
    std::function<void(int port, Clock::time_point until)> Run; // one attacker
    bool Flood = false;                                         // run once, not by kAttackers
};

std::vector<Attack> Attacks(const std::string& postPath) {
    const std::string piece(64 << 10, 'a');
    return {
        {"huge request line",
         [=](int port, Clock::time_point until) {
             const int s = Connect(port, "127.0.0.2", 200);
             if (s < 0) return;
             SendAll(s, "GET /");
             Push(
                 s, [&] { return piece; }, until);
             close(s);
         }},
        {"huge header line",
         [=](int port, Clock::time_point until) {
             const int s = Connect(port, "127.0.0.2", 200);
             if (s < 0) return;
             SendAll(s, "GET / HTTP/1.1\r\nX-Huge: ");
             Push(
                 s, [&] { return piece; }, until);
             close(s);
         }},
        {"many headers",
         [=](int port, Clock::time_point until) {
             const int s = Connect(port, "127.0.0.2", 200);
             if (s < 0) return;
             SendAll(s, "GET / HTTP/1.1\r\n");
             int n = 0;
             Push(
                 s, [&] { return "X-" + std::to_string(n++) + ": v\r\n"; }, until);
             close(s);
         }},
        {"declared huge body",
         [=](int port, Clock::time_point until) {
             const int s = Connect(port, "127.0.0.2", 200);
             if (s < 0) return;
             SendAll(s, "POST " + postPath + " HTTP/1.1\r\nHost: a\r\nContent-Length: 1073741824\r\n\r\n");
             Push(
                 s, [&] { return piece; }, until);
             close(s);
         }},
        {"chunked body without end",
         [=](int port, Clock::time_point until) {
             const int s = Connect(port, "127.0.0.2", 200);
             if (s < 0) return;
             SendAll(s, "POST " + postPath + " HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n");
             Push(
                 s, [&] { return "10000\r\n" + piece + "\r\n"; }, until);
             close(s);
         }},
        {"slow headers",
         [](int port, Clock::time_point until) {
             const int s = Connect(port, "127.0.0.2", 200);
             if (s < 0) return;
             SendAll(s, "GET / HTTP/1.1\r\n");
             for (int n = 0; Clock::now() < until; ++n) {
                 if (!SendAll(s, "X-" + std::to_string(n) + ": v\r\n")) break;
                 std::this_thread::sleep_for(std::chrono::milliseconds(400));
             }
             close(s);
         }},
        {"idle connection flood",
         [](int port, Clock::time_point until) {
             std::vector<int> held;
             sockaddr_in local{}, a{};
             local.sin_family = a.sin_family = AF_INET;
             inet_pton(AF_INET, "127.0.0.2", &local.sin_addr);
             a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
             a.sin_port = htons(static_cast<uint16_t>(port));
             for (int i = 0; i < 3000 && Clock::now() < until; ++i) {
                 const int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
                 if (s < 0) break;
                 bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local);
                 connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
                 held.push_back(s);
             }
             while (Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(50));
             for (const int s : held) close(s);
         },
         true},
    };
}

struct Surface {
    const char* Name;
    const char* Program;
    std::vector<std::string> Options;
    std::string Request;  // what the legitimate client asks
    int Status;           // and the answer's status
    std::string PostPath; // where the attacks with a body go
};

std::vector<Surface> Surfaces(const std::string& dir) { // dir: the daemon's folder
    std::vector<Surface> all = {
        {"kvx-appweb",
         "kvx-appweb",
         {},
         "GET /download/none.zip HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n",
         404,
         "/download/x.zip"},
        {"kvx-appserver --metrics",
         "kvx-appserver",
         {"--db", dir + "store.db", "--create", "--workers", "0", "--metrics", "127.0.0.1:0"},
         "GET /health HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n",
         200,
         "/health"},
    };
#ifdef KVX_HAS_PORTAL
    const std::string soap = "<?xml version=\"1.0\"?><Envelope><Body><getAllUser/></Body></Envelope>";
    all.push_back(
        {"kvx-portal",
         "kvx-portal",
         {},
         "POST /portal HTTP/1.1\r\nHost: a\r\nConnection: close\r\nSOAPAction: \"PORTAL.getAllUser\"\r\n"
         "Content-Type: text/xml\r\nContent-Length: " +
             std::to_string(soap.size()) + "\r\n\r\n" + soap,
         200,
         "/portal"});
#endif
    return all;
}

// The port of the HTTP surface: the metrics listener's (0 until it is named), else the daemon's.
int SurfacePort(const kvxtest::ServiceProcess& daemon, bool metrics) {
    if (!metrics) return daemon.Port();
    std::smatch m;
    const std::string out = daemon.Output();
    return std::regex_search(out, m, std::regex("metrics on http://127\\.0\\.0\\.1:([0-9]+)/"))
               ? std::stoi(m[1])
               : 0;
}

TEST(HttpAttacks, EachSurfaceStaysBoundedAndServesItsClientsThroughout) {
    kvxtest::TempDir dir("kvx-http-attacks");
    for (const Surface& surface : Surfaces(dir.Path())) {
        SCOPED_TRACE(surface.Name);
        kvxtest::ServiceProcess daemon(surface.Program, dir.Path(), "daemon", surface.Options);
        ASSERT_NE(daemon.Port(), 0) << daemon.Errors();
        int port = 0;
        for (int i = 0; i < 200 && port == 0; ++i) {
            port = SurfacePort(daemon, std::string(surface.Program) == "kvx-appserver");
            if (port == 0) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        ASSERT_NE(port, 0) << daemon.Output();
        ASSERT_EQ(StatusOf(Exchange(port, surface.Request)), surface.Status) << daemon.Errors();
        const long idle = StatusKiB(daemon.Pid(), "VmRSS");
        ASSERT_GT(idle, 0);

        for (const Attack& attack : Attacks(surface.PostPath)) {
            SCOPED_TRACE(attack.Name);
            const bool reset = ResetPeak(daemon.Pid());
            const auto until = Clock::now() + kAttackTime;
            std::vector<std::thread> attackers;
            for (int i = 0; i < (attack.Flood ? 1 : kAttackers); ++i)
                attackers.emplace_back([&] { attack.Run(port, until); });
            std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the attack under way
            int asked = 0, served = 0;
            while (Clock::now() < until) {
                const std::string answer = Exchange(port, surface.Request);
                ++asked;
                if (StatusOf(answer) == surface.Status)
                    ++served;
                else
                    ADD_FAILURE() << "not served: " << answer.substr(0, 200);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            for (auto& t : attackers) t.join();
            const long peak = StatusKiB(daemon.Pid(), "VmHWM");
            EXPECT_GT(asked, 0);
            EXPECT_EQ(served, asked);
            EXPECT_LT(peak, idle + kPeakBoundKiB) << "idle " << idle << " KiB";
            EXPECT_TRUE(daemon.Running());
            std::printf("%-24s %-26s idle %6ld KiB, peak %6ld KiB%s, %d/%d served\n", surface.Name,
                        attack.Name, idle, peak, reset ? "" : " (since start)", served, asked);
        }
    }
}

} // namespace

namespace {

// An archive of the download area goes out as the client reads it: clients that ask for a large one and
// read nothing cost the daemon no more than the bound above, and a client that reads gets all of it.
TEST(HttpAttacks, LargeArchivesAreSentAsTheyAreRead) {
    kvxtest::TempDir dir("kvx-http-attacks");
    const std::string area = dir.Path() + "area";
    std::filesystem::create_directories(area);
    constexpr off_t kSize = off_t{64} << 20;
    {
        const int fd = open((area + "/big.zip").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, kSize), 0);
        ASSERT_EQ(pwrite(fd, "PK", 2, kSize - 2), 2);
        close(fd);
    }
    kvxtest::ServiceProcess daemon("kvx-appweb", dir.Path(), "appweb", {"--download-area", area});
    ASSERT_NE(daemon.Port(), 0) << daemon.Errors();
    const std::string ask = "GET /download/big.zip HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n";
    const long idle = StatusKiB(daemon.Pid(), "VmRSS");
    ResetPeak(daemon.Pid());

    std::vector<int> idleReaders;
    for (int i = 0; i < kAttackers; ++i) {
        const int s = Connect(daemon.Port(), "127.0.0.2");
        ASSERT_GE(s, 0);
        SendAll(s, ask);
        idleReaders.push_back(s);
    }
    std::this_thread::sleep_for(kAttackTime);
    const long peak = StatusKiB(daemon.Pid(), "VmHWM");
    for (const int s : idleReaders) close(s);
    EXPECT_LT(peak, idle + kPeakBoundKiB) << "idle " << idle << " KiB";

    const std::string answer = Exchange(daemon.Port(), ask);
    EXPECT_EQ(StatusOf(answer), 200) << answer.substr(0, 200);
    EXPECT_NE(answer.find("Content-Length: " + std::to_string(kSize) + "\r\n"), std::string::npos);
    const std::string body = BodyOf(answer);
    ASSERT_EQ(body.size(), static_cast<size_t>(kSize));
    EXPECT_EQ(body.substr(body.size() - 2), "PK");
    std::printf("%-24s %-26s idle %6ld KiB, peak %6ld KiB\n", "kvx-appweb", "8 unread 64 MiB downloads", idle,
                peak);
}

} // namespace
