// The application-server daemon's memory under hostile frames: 16 clients at once each send frames of 4
// MiB made to cost a JSON decoder as much as possible (deep nesting, long lists of empty values, many
// members), round after round, before and after opening a session. Reported beside the idle daemon's
// size in the same run: its peak resident size (the goal is under 512 MiB), its size once the attack is
// over, and the calls of a fresh client made throughout (all of them are to be served).
#include "common/AppServerDaemon.h"

#include "TestSupport.h"
#include "data/WireCodec.h"
#include "data/WireSocket.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace rt;
using namespace std::chrono_literals;

namespace {

constexpr size_t kFrame = size_t{4} << 20;
constexpr int kAttackers = 16;
constexpr int kRounds = 3;

std::string Repeat(std::string_view head, std::string_view piece, std::string_view tail) {
    std::string out(head);
    while (out.size() + piece.size() + tail.size() <= kFrame) out += piece;
    return out + std::string(tail);
}

std::vector<std::string> HostileFrames() {
    const std::string request = R"({"jsonrpc":"2.0","id":1,"method":"SQLType","params":{"args":[)";
    return {
        std::string(kFrame, '['),
        Repeat("", R"({"a":)", ""),
        Repeat("[", "{},", "{}]"),
        Repeat("[", "[],", "[]]"),
        Repeat("[", "0,", "0]"),
        Repeat("[", R"("",)", R"(""])"),
        Repeat("{", R"("a":{},)", R"("b":0})"),
        Repeat(request, R"({"v":null,"t":"empty"},)", R"({"t":"empty"}]}})"), // a well-formed request
    };
}

// Kibibytes of a /proc/<pid>/status line ("VmRSS", "VmHWM").
double StatusMiB(pid_t pid, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1)) / 1024;
    return 0;
}

std::string OpenRequest() {
    return wire::EncodeRequest({"1",
                                wire::kOpenMethod,
                                DispatchKind::Method,
                                {Variant(wire::kProtocolVersion), Variant(Utf8ToUtf16(appsrv::kProgId))}});
}

// A connection from 127.0.0.2: the attackers are one address, the fresh client (127.0.0.1) another.
int ConnectFromAnotherAddress(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{}, to{};
    from.sin_family = to.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.2", &from.sin_addr);
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    to.sin_port = htons(static_cast<uint16_t>(port));
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    return fd;
}

// One attacker: a connection per frame (the server may end it), the frame, its answer.
void Attack(int port, const std::vector<std::string>& frames, int first, bool openSession) {
    for (int round = 0; round < kRounds; ++round) {
        const std::string& frame = frames[static_cast<size_t>(first + round) % frames.size()];
        std::string answer;
        const int fd = ConnectFromAnotherAddress(port);
        if (fd < 0) continue;
        if (openSession) {
            wire::WriteFrame(fd, OpenRequest(), wire::DeadlineIn(5000ms));
            wire::ReadFrame(fd, answer, wire::kMaxFrameSize, wire::DeadlineIn(30000ms), 30000ms);
        }
        wire::WriteFrame(fd, frame, wire::DeadlineIn(30000ms));
        wire::ReadFrame(fd, answer, wire::kMaxFrameSize, wire::DeadlineIn(60000ms), 60000ms);
        ::close(fd);
    }
}

void BM_DaemonPeakMemoryUnderHostileFrames(benchmark::State& state) {
    const bool openSession = state.range(0) != 0;
    const std::vector<std::string> frames = HostileFrames();
    for (auto _ : state) {
        appsrv_test::TempDir dir;
        kvxtest::TDaemon daemon(dir.File("bench.db"), {{"--workers", "0"}});
        if (daemon.Port() <= 0) {
            state.SkipWithError("the daemon did not start");
            return;
        }
        {
            TOwnedPtr<TSocketConnection> warmOwner{New<TSocketConnection>()};
            daemon.Connect(*warmOwner);
            OleCall(warmOwner->AppServer(), "SQLType");
        }
        const double idle = StatusMiB(daemon.Pid(), "VmRSS");

        std::atomic<bool> attacking{true};
        std::atomic<int> served{0}, refused{0};
        std::thread fresh([&] {
            while (attacking) {
                try {
                    TOwnedPtr<TSocketConnection> cOwner{New<TSocketConnection>()};
                    daemon.Connect(*cOwner);
                    OleCall(cOwner->AppServer(), "SQLType");
                    ++served;
                } catch (const std::exception&) {
                    ++refused;
                }
                std::this_thread::sleep_for(20ms);
            }
        });
        std::vector<std::thread> attackers;
        for (int i = 0; i < kAttackers; ++i)
            attackers.emplace_back(Attack, daemon.Port(), std::cref(frames), i, openSession);
        for (auto& t : attackers) t.join();
        attacking = false;
        fresh.join();
        std::this_thread::sleep_for(500ms); // the last sessions end and give their memory back

        state.counters["idle_rss_mib"] = idle;
        state.counters["peak_rss_mib"] = StatusMiB(daemon.Pid(), "VmHWM");
        state.counters["after_rss_mib"] = StatusMiB(daemon.Pid(), "VmRSS");
        state.counters["fresh_served"] = served.load();
        state.counters["fresh_refused"] = refused.load();
    }
}
// 0: the frames come before a session is open (no key needed); 1: after rpc.open.
BENCHMARK(BM_DaemonPeakMemoryUnderHostileFrames)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
