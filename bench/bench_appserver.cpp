// Application server: a durable Request in-process and over loopback TCP beside their floors (one
// fdatasync of a small write, and that plus a raw loopback round trip), GetPower beside SQLType (a call
// that reads one setting), 10,000 schemes inserted and listed through the provider, requests per second
// from 4 concurrent TCP clients, and what a TCP call adds over an in-process call beside a raw loopback
// round trip. Times and rates are wall time.
#include "ReportCounter.h"
#include "RpcServer.h"
#include "TestSupport.h"

#include "data/ClientDataSet.h"
#include "data/SocketConnection.h"
#include "data/WireSocket.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace rt;

namespace {

// A server on a fresh database, reachable both ways.
struct Fixture {
    appsrv_test::TempDir dir;
    std::shared_ptr<appsrv::TStore> store = std::make_shared<appsrv::TStore>(dir.File("bench.db"));
    std::unique_ptr<appsrv::TRpcServer> server;

    Variant Local() { return Variant(DispatchPtr(std::make_shared<appsrv::TReportCounter>(store))); }
    void StartTcp() {
        appsrv::RpcServerOptions o;
        o.Port = 0;
        server = std::make_unique<appsrv::TRpcServer>(
            o, std::map<std::string, appsrv::ModuleFactory>{
                   {appsrv::kProgId, [this] { return std::make_shared<appsrv::TReportCounter>(store); }}});
        server->Start();
    }
    void Connect(TSocketConnection& c) {
        c.SetAddress("127.0.0.1");
        c.SetPort(server->Port());
        c.SetServerName(appsrv::kProgId);
        c.Open();
    }
};

// A raw loopback round trip of a small frame between two sockets, with the server's framing, echoed by
// a thread as the server's session thread would.
struct RawEcho {
    int listenFd = -1, client = -1, server = -1;
    std::thread echo;
    RawEcho() {
        std::string error;
        listenFd = wire::ListenTcp("127.0.0.1", 0, 4, error);
        client = wire::ConnectTcp("127.0.0.1", wire::LocalPort(listenFd), std::chrono::seconds(5), error);
        pollfd p{listenFd, POLLIN, 0};
        ::poll(&p, 1, 5000);
        server = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        wire::PrepareSocket(server);
        echo = std::thread([this] {
            std::string frame;
            while (wire::ReadFrame(server, frame, 1 << 20, std::nullopt, std::chrono::seconds(5)) ==
                       wire::IoStatus::Ok &&
                   wire::WriteFrame(server, frame, wire::DeadlineIn(std::chrono::seconds(5))) ==
                       wire::IoStatus::Ok) {
            }
        });
    }
    ~RawEcho() {
        ::shutdown(client, SHUT_RDWR);
        echo.join();
        ::close(client);
        ::close(server);
        ::close(listenFd);
    }
    // spin: the reader's wait, as in ReadFrame (none: it sleeps until the answer wakes it).
    bool RoundTrip(const std::string& ping, std::chrono::microseconds spin = {}) {
        std::string pong;
        return wire::WriteFrame(client, ping, wire::DeadlineIn(std::chrono::seconds(5))) ==
                   wire::IoStatus::Ok &&
               wire::ReadFrame(client, pong, 1 << 20, wire::DeadlineIn(std::chrono::seconds(5)),
                               std::chrono::seconds(5), nullptr, spin) == wire::IoStatus::Ok;
    }
};

bool RawRoundTrip(RawEcho& raw) {
    static const std::string ping =
        R"({"jsonrpc":"2.0","id":1,"method":"Request","params":{"kind":"call","args":[]}})";
    return raw.RoundTrip(ping, wire::kAnswerSpin);
}
// A small record appended to a file in the given folder and made durable: what one durable job write
// cannot beat.
struct SyncedLog {
    explicit SyncedLog(const std::string& path)
        : fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600)) {}
    ~SyncedLog() {
        if (fd >= 0) ::close(fd);
    }
    bool Append() {
        return fd >= 0 && ::write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size()) &&
               ::fdatasync(fd) == 0;
    }
    int fd;
    const std::string record = std::string(100, 'x');
};

// Each iteration times one durable Request and, right after it, its floor: one fdatasync of a small
// write in the database's folder, and with raw a raw loopback round trip too. A busy disk slows both
// alike. The figure is the Request's wall time; the counters give the floor's and the ratio.
void RequestLoop(benchmark::State& state, const Variant& app, Fixture& f, RawEcho* raw = nullptr) {
    const Variant job = appsrv_test::SampleJob(true);
    SyncedLog log(f.dir.File("floor.log"));
    using Clock = std::chrono::steady_clock;
    Clock::duration requests{}, floors{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        Variant answer = OleCall(app, "Request", {job});
        const auto t1 = Clock::now();
        if (VarToStr(answer) == "ERROR") state.SkipWithError("refused");
        if ((raw && !RawRoundTrip(*raw)) || !log.Append()) state.SkipWithError("the floor failed");
        const auto t2 = Clock::now();
        requests += t1 - t0;
        floors += t2 - t1;
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    const double n = static_cast<double>(state.iterations());
    const double requestUs = std::chrono::duration<double, std::micro>(requests).count() / n;
    const double floorUs = std::chrono::duration<double, std::micro>(floors).count() / n;
    state.counters[raw ? "floor_fdatasync_rtt_us" : "floor_fdatasync_us"] = floorUs;
    state.counters["per_floor"] = requestUs / floorUs;
    state.SetItemsProcessed(state.iterations());
}

void BM_RequestInProcess(benchmark::State& state) {
    Fixture f;
    RequestLoop(state, f.Local(), f);
}
BENCHMARK(BM_RequestInProcess)->Unit(benchmark::kMicrosecond)->UseManualTime();

void BM_RequestLoopbackTcp(benchmark::State& state) {
    Fixture f;
    f.StartTcp();
    TOwnedPtr<TSocketConnection> cOwner{New<TSocketConnection>()};
    TSocketConnection& c = *cOwner;
    f.Connect(c);
    RawEcho raw;
    RequestLoop(state, c.AppServer(), f, &raw);
}
BENCHMARK(BM_RequestLoopbackTcp)->Unit(benchmark::kMicrosecond)->UseManualTime();

// The fdatasync floor on its own, in a fresh folder.
void BM_FloorFdatasync(benchmark::State& state) {
    appsrv_test::TempDir dir;
    SyncedLog log(dir.File("floor.log"));
    for (auto _ : state)
        if (!log.Append()) state.SkipWithError("write or fdatasync failed");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FloorFdatasync)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The user's rights in-process (one row of the rights table matches), each call followed by its floor,
// SQLType, a call that reads one setting, so that a busy machine slows both alike, and by the store's
// rights read alone, what GetPower adds to the call. The figure is GetPower's wall time; the counters
// give SQLType's, the store read's and the ratios.
void BM_GetPowerInProcess(benchmark::State& state) {
    Fixture f;
    f.store->PutRights("*", "796", "*", {"Y,Y,Y,Y,YYYYYYNY,Y", "t2", "t3", "BASE", {"A01", "A02"}});
    f.store->PutSetting("SQLType", "1");
    const Variant app = f.Local();
    const std::vector<Variant> args = {
        VarArrayOf({Variant(u"ERPDB01"), Variant(u"796"), Variant(u"KTVR08"), Variant(u"")})};
    using Clock = std::chrono::steady_clock;
    Clock::duration calls{}, floors{}, reads{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        std::vector<Variant> a = args;
        Variant rights = app.AsDispatch()->Invoke("GetPower", DispatchKind::Method, a);
        benchmark::DoNotOptimize(rights);
        const auto t1 = Clock::now();
        std::vector<Variant> none;
        Variant type = app.AsDispatch()->Invoke("SQLType", DispatchKind::Method, none);
        benchmark::DoNotOptimize(type);
        const auto t2 = Clock::now();
        std::optional<appsrv::RightsRecord> row = f.store->FindRights("ERPDB01", "796", "KTVR08");
        benchmark::DoNotOptimize(row);
        const auto t3 = Clock::now();
        calls += t1 - t0;
        floors += t2 - t1;
        reads += t3 - t2;
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    const double callUs = std::chrono::duration<double, std::micro>(calls).count();
    const double floorUs = std::chrono::duration<double, std::micro>(floors).count();
    const double readUs = std::chrono::duration<double, std::micro>(reads).count();
    state.counters["floor_sqltype_us"] = floorUs / static_cast<double>(state.iterations());
    state.counters["per_floor"] = callUs / floorUs;
    state.counters["store_read_us"] = readUs / static_cast<double>(state.iterations());
    state.counters["per_store_read"] = callUs / readUs;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetPowerInProcess)->Unit(benchmark::kMicrosecond)->UseManualTime();

// 10,000 schemes stored one call each, then one provider read of all of them into a dataset. Its floor
// is 10,000 times BM_FloorFdatasync: each store is durable before the next is sent.
void BM_TenThousandSchemesInsertedAndListed(benchmark::State& state) {
    const bool tcp = state.range(0) != 0;
    for (auto _ : state) {
        Fixture f;
        TOwnedPtr<TSocketConnection> cOwner{New<TSocketConnection>()};
        TSocketConnection& c = *cOwner;
        if (tcp) {
            f.StartTcp();
            f.Connect(c);
        } else {
            c.SetAppServer(f.Local());
        }
        const Variant app = c.AppServer();
        for (int i = 0; i < 10000; ++i)
            OleCall(app, "InsertConTable",
                    {appsrv_test::SchemeArray("方案" + std::to_string(i), "796", false)});
        OleCall(app, "LoadTable", {VarArrayOf({Variant(u"796"), Variant(u"KTVR08")})});
        TOwnedPtr<TClientDataSet> dsOwner{New<TClientDataSet>()};
        TClientDataSet& ds = *dsOwner;
        ds.SetRemoteServer(&c);
        ds.SetProviderName("pvdConSave");
        ds.SetIndexFieldNames("NCONDITION;CREATOR;PROGRAMME");
        ds.Open();
        if (ds.RecordCount() != 10000) state.SkipWithError("schemes missing");
        benchmark::DoNotOptimize(ds.FindKey({Variant(u"方案5000")}));
    }
}
BENCHMARK(BM_TenThousandSchemesInsertedAndListed)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"tcp"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// Four clients, each with its own connection, sending Request as fast as answers come. Its naive form is
// one BM_FloorFdatasync per request; the store's group commit lets concurrent requests share one.
void BM_RequestsFromFourClients(benchmark::State& state) {
    constexpr int kClients = 4, kPerClient = 250;
    Fixture f;
    f.StartTcp();
    const Variant job = appsrv_test::SampleJob(false);
    for (auto _ : state) {
        std::vector<std::thread> clients;
        for (int c = 0; c < kClients; ++c)
            clients.emplace_back([&] {
                TOwnedPtr<TSocketConnection> connOwner{New<TSocketConnection>()};
                TSocketConnection& conn = *connOwner;
                f.Connect(conn);
                const Variant app = conn.AppServer();
                for (int i = 0; i < kPerClient; ++i) OleCall(app, "Request", {job});
            });
        for (auto& t : clients) t.join();
    }
    state.SetItemsProcessed(state.iterations() * kClients * kPerClient);
}
BENCHMARK(BM_RequestsFromFourClients)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a TCP call adds over the same call made in-process, beside the floor measured in the same run:
// a raw loopback round trip of a small frame between two sockets, with the same framing, echoed by a
// thread as the server's session thread would, once with the reader sleeping for the answer and once
// asking for it first as the client does. All are interleaved per iteration so that a busy
// machine slows them alike. Counters in microseconds per call.
void BM_TcpCallOverhead(benchmark::State& state) {
    Fixture f;
    f.StartTcp();
    TOwnedPtr<TSocketConnection> cOwner{New<TSocketConnection>()};
    TSocketConnection& c = *cOwner;
    f.Connect(c);
    const Variant local = f.Local(), remote = c.AppServer();
    // 0: SQLType, nothing but the call; 1: GetPower, a store read; 2: Request of a periodic job that is
    // refused after its checks (its run time is invalid), so the job array travels but nothing is written.
    const char* method = "SQLType";
    std::vector<Variant> args;
    if (state.range(0) == 1) {
        method = "GetPower";
        args = {VarArrayOf({Variant(u"ERPDB01"), Variant(u"796"), Variant(u"KTVR08"), Variant(u"")})};
    } else if (state.range(0) == 2) {
        method = "Request";
        Variant job = appsrv_test::SampleJob(true);
        job[3][1] = Variant(u"25:99");
        args = {job};
    }
    RawEcho raw;
    // A frame the size of a small call.
    const std::string ping =
        R"({"jsonrpc":"2.0","id":1,"method":"SQLType","params":{"kind":"call","args":[]}})";
    using Clock = std::chrono::steady_clock;
    Clock::duration inProcess{}, tcp{}, floor{}, spinFloor{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        std::vector<Variant> a = args;
        Variant r1 = local.AsDispatch()->Invoke(method, DispatchKind::Method, a);
        benchmark::DoNotOptimize(r1);
        auto t1 = Clock::now();
        a = args;
        Variant r2 = remote.AsDispatch()->Invoke(method, DispatchKind::Method, a);
        benchmark::DoNotOptimize(r2);
        auto t2 = Clock::now();
        if (!raw.RoundTrip(ping)) state.SkipWithError("raw round trip failed");
        auto t3 = Clock::now();
        if (!raw.RoundTrip(ping, wire::kAnswerSpin)) state.SkipWithError("raw round trip failed");
        auto t4 = Clock::now();
        inProcess += t1 - t0;
        tcp += t2 - t1;
        floor += t3 - t2;
        spinFloor += t4 - t3;
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    const double n = static_cast<double>(state.iterations());
    auto us = [n](Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count() / n; };
    state.counters["inproc_us"] = us(inProcess);
    state.counters["tcp_us"] = us(tcp);
    state.counters["added_us"] = us(tcp) - us(inProcess);
    state.counters["floor_rtt_us"] = us(floor);
    state.counters["added_per_floor"] = (us(tcp) - us(inProcess)) / us(floor);
    // The same raw round trip with the reader waiting as the client does (asking before sleeping): where
    // the threads run, and so what a wake-up costs, depends on how the reader waits.
    state.counters["spin_floor_rtt_us"] = us(spinFloor);
    state.counters["added_per_spin_floor"] = (us(tcp) - us(inProcess)) / us(spinFloor);
}
BENCHMARK(BM_TcpCallOverhead)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgNames({"call"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace
