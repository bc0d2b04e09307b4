// The TCP session server and the client connection: by-reference arguments, malformed frames, vanished
// clients and dead servers, idle and surplus connections, memory limits and the key.
#include "AllocationFault.h"
#include "RpcServer.h"

#include "data/SocketConnection.h"
#include "data/WireCodec.h"
#include "data/WireSocket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <future>
#include <iterator>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace rt;
using namespace std::chrono_literals;

namespace {

constexpr const char* kName = "Test.Object";

// A small server object: Swap exchanges its two by-reference arguments; Hold waits until released; Big
// answers a text of the given length.
class TTestObject : public TAutoObject {
public:
    std::promise<void>* Entered = nullptr;
    std::shared_future<void> Release;
    TTestObject() {
        AddMethod("Swap", [](std::vector<Variant>& a) {
            CheckArgCount("Swap", a, 2, 2);
            std::swap(a[0], a[1]);
            return Variant(u"swapped");
        });
        AddMethod("Hold", [this](std::vector<Variant>&) {
            if (Entered) Entered->set_value();
            Release.wait();
            return Variant(1);
        });
        AddMethod("Fail", [](std::vector<Variant>&) -> Variant {
            throw EConvertError("'abc' is not a valid integer");
        });
        AddMethod("Big", [](std::vector<Variant>& a) {
            CheckArgCount("Big", a, 1, 1);
            return Variant(std::string(static_cast<size_t>(a[0].AsInteger()), 'x'));
        });
        AddMethod("Object",
                  [this](std::vector<Variant>&) { return Variant(DispatchPtr(shared_from_this())); });
    }
};

class RpcServerTest : public ::testing::Test {
protected:
    void SetUp() override { StartServer(); }
    // (Re)starts the server with the fixture's options, changed by tweak.
    void StartServer(const std::function<void(appsrv::RpcServerOptions&)>& tweak = {}) {
        if (server) server->Stop();
        appsrv::RpcServerOptions o;
        o.Port = 0;
        o.MaxFrameSize = 1 << 20;
        o.KeyDelay = 1ms;
        o.KeyFailureInterval = 1ms;
        o.Log = [this](const std::string& line) {
            std::lock_guard lock(logMutex);
            log.push_back(line);
        };
        if (tweak) tweak(o);
        server = std::make_unique<appsrv::TRpcServer>(
            o, std::map<std::string, appsrv::ModuleFactory>{{kName, [this] {
                                                                 auto obj = std::make_shared<TTestObject>();
                                                                 obj->Entered = entered;
                                                                 obj->Release = release;
                                                                 return obj;
                                                             }}});
        server->Start();
    }
    void Connect(TSocketConnection& c, const std::string& name = kName) {
        c.SetAddress("127.0.0.1");
        c.SetPort(server->Port());
        c.SetServerName(name);
        c.Open();
    }
    // A raw client socket for frames the connection would never send.
    int RawClient() {
        std::string error;
        const int fd = wire::ConnectTcp("127.0.0.1", server->Port(), 2000ms, error);
        EXPECT_GE(fd, 0) << error;
        return fd;
    }
    wire::CallResponse Exchange(int fd, const std::string& payload) {
        EXPECT_EQ(wire::WriteFrame(fd, payload, wire::DeadlineIn(2000ms)), wire::IoStatus::Ok);
        return Answer(fd);
    }
    wire::CallResponse Answer(int fd) {
        std::string answer;
        EXPECT_EQ(wire::ReadFrame(fd, answer, wire::kMaxFrameSize, wire::DeadlineIn(5000ms), 5000ms),
                  wire::IoStatus::Ok);
        return wire::DecodeResponse(answer);
    }
    std::string OpenRequest(const char* name = kName) {
        return wire::EncodeRequest({"1",
                                    wire::kOpenMethod,
                                    DispatchKind::Method,
                                    {Variant(wire::kProtocolVersion), Variant(Utf8ToUtf16(name))}});
    }

    // The server's log lines.
    std::vector<std::string> Log() {
        std::lock_guard lock(logMutex);
        return log;
    }

    std::mutex logMutex;
    std::vector<std::string> log;
    std::promise<void>* entered = nullptr;
    std::promise<void> releaser;
    std::shared_future<void> release = releaser.get_future().share();
    std::unique_ptr<appsrv::TRpcServer> server;
};

TEST_F(RpcServerTest, ByReferenceArgumentsComeBackIntoTheCallersVariables) {
    TOwnedPtr<TSocketConnection> cOwner{New<TSocketConnection>()};
    TSocketConnection& c = *cOwner;
    Connect(c);
    Variant a = VarArrayOf({Variant(1), Variant(u"一")});
    Variant b = Variant(TDateTime(46367.5));
    const Variant aBefore = a, bBefore = b;
    EXPECT_EQ(VarToStr(OleCall(c.AppServer(), "swap", {OleArg::ByRef(a), OleArg::ByRef(b)})), "swapped");
    EXPECT_TRUE(a.Identical(bBefore));
    EXPECT_TRUE(b.Identical(aBefore));
}

TEST_F(RpcServerTest, ServerExceptionsAndUntravellableValuesBecomeErrors) {
    TOwnedPtr<TSocketConnection> cOwner{New<TSocketConnection>()};
    TSocketConnection& c = *cOwner;
    Connect(c);
    try {
        OleCall(c.AppServer(), "Fail");
        ADD_FAILURE() << "no exception";
    } catch (const EOleException& e) {
        EXPECT_EQ(e.Message(), "'abc' is not a valid integer");
        EXPECT_EQ(e.Source(), "EConvertError"); // the server's class travels with the message
    }
    EXPECT_THROW(OleCall(c.AppServer(), "Object"), EOleException);
    EXPECT_THROW(OleCall(c.AppServer(), "Swap", {Variant(c.AppServer())}), wire::EWireError); // not sent
    EXPECT_TRUE(c.Connected()); // all of these leave the session usable
    Variant x = 1, y = 2;
    OleCall(c.AppServer(), "Swap", {OleArg::ByRef(x), OleArg::ByRef(y)});
    EXPECT_EQ(x.AsInteger(), 2);
}

// A caller tells failures of the call itself apart by status code, and sees the same one whether the
// object lives in its process or behind the daemon.
TEST_F(RpcServerTest, CallFailuresCarryTheSameStatusInProcessAndOverTcp) {
    TOwnedPtr<TSocketConnection> cOwner{New<TSocketConnection>()};
    TSocketConnection& c = *cOwner;
    Connect(c);
    const Variant local(DispatchPtr(std::make_shared<TTestObject>()));
    const Variant remote = c.AppServer();
    struct Case {
        const char* what;
        std::function<void(const Variant&)> call;
        int32_t status;
    };
    const Case cases[] = {
        {"unknown name", [](const Variant& o) { OleCall(o, "NoSuchMember"); }, hr::DISP_E_UNKNOWNNAME},
        {"assigning a method", [](const Variant& o) { OleSet(o, "Swap", Variant(1)); },
         hr::DISP_E_MEMBERNOTFOUND},
        {"wrong argument count", [](const Variant& o) { OleCall(o, "Swap", {Variant(1)}); },
         hr::DISP_E_BADPARAMCOUNT},
    };
    for (const Case& k : cases)
        for (const Variant* target : {&local, &remote}) {
            SCOPED_TRACE(std::string(k.what) + (target == &local ? " in-process" : " over TCP"));
            try {
                k.call(*target);
                ADD_FAILURE() << "no exception";
            } catch (const EOleSysError& e) {
                EXPECT_EQ(e.ErrorCode(), k.status);
                EXPECT_STREQ(e.ClassName(), "EOleSysError");
            }
        }
    EXPECT_TRUE(c.Connected());
}

TEST_F(RpcServerTest, SessionsNeedAKnownServerAndProtocolVersion) {
    TOwnedPtr<TSocketConnection> cOwner{New<TSocketConnection>()};
    TSocketConnection& c = *cOwner;
    EXPECT_THROW(Connect(c, "Other.Module"), ESocketConnectionError);
    EXPECT_FALSE(c.Connected());

    const int fd = RawClient();
    EXPECT_EQ(Exchange(fd, wire::EncodeRequest({"1", "Swap", DispatchKind::Method, {}})).ErrorCode,
              wire::errSessionNotOpen);
    EXPECT_EQ(
        Exchange(fd,
                 wire::EncodeRequest(
                     {"2", wire::kOpenMethod, DispatchKind::Method, {Variant(99), Variant(u"Test.Object")}}))
            .ErrorCode,
        wire::errProtocolVersion);
    EXPECT_TRUE(Exchange(fd, OpenRequest()).Ok);
    EXPECT_EQ(Exchange(fd, OpenRequest()).ErrorCode, wire::errInvalidRequest); // already open
    ::close(fd);
}

TEST_F(RpcServerTest, MalformedFramesGetErrorAnswersAndTheSessionGoesOn) {
    const int fd = RawClient();
    ASSERT_TRUE(Exchange(fd, OpenRequest()).Ok);
    struct Case {
        std::string payload;
        int code;
    };
    const Case cases[] = {
        {"", wire::errParse},
        {"{\"jsonrpc\":\"2.0\",", wire::errParse},
        {"\xff\xfe", wire::errParse},
        {R"([1,2])", wire::errInvalidRequest},
        {R"({"jsonrpc":"2.0","id":3})", wire::errInvalidRequest},
        {R"({"jsonrpc":"2.0","id":4,"method":"Nope"})", wire::errMethodNotFound},
        {R"({"jsonrpc":"2.0","id":5,"method":"Swap","params":{"args":[{"t":"i4"}]}})",
         wire::errInvalidParams},
        {R"({"jsonrpc":"2.0","id":6,"method":"Swap","params":{"args":[{"t":"i4","v":1}]}})",
         wire::errInvalidParams}, // one argument where Swap takes two
    };
    for (const auto& c : cases) {
        const wire::CallResponse r = Exchange(fd, c.payload);
        EXPECT_FALSE(r.Ok) << c.payload;
        EXPECT_EQ(r.ErrorCode, c.code) << c.payload;
    }
    // A notification gets no answer; the next call's answer is the next frame.
    ASSERT_EQ(wire::WriteFrame(fd, R"({"jsonrpc":"2.0","method":"Swap"})", wire::DeadlineIn(2000ms)),
              wire::IoStatus::Ok);
    const wire::CallResponse r = Exchange(
        fd,
        R"({"jsonrpc":"2.0","id":"last","method":"Swap","params":{"args":[{"t":"i4","v":1},{"t":"null"}]}})");
    EXPECT_TRUE(r.Ok);
    EXPECT_EQ(r.IdJson, "\"last\"");
    ASSERT_EQ(r.ByRef.size(), 2u);
    ::close(fd);
}

TEST_F(RpcServerTest, AnOversizedFrameIsAnsweredAndEndsOnlyThatSession) {
    TOwnedPtr<TSocketConnection> bystanderOwner{New<TSocketConnection>()};
    TSocketConnection& bystander = *bystanderOwner;
    Connect(bystander);
    const int fd = RawClient();
    const unsigned char header[4] = {0x7f, 0xff, 0xff, 0xff};
    ASSERT_EQ(::send(fd, header, 4, MSG_NOSIGNAL), 4);
    const wire::CallResponse r = Answer(fd);
    EXPECT_EQ(r.ErrorCode, wire::errFrameTooLarge);
    std::string more;
    EXPECT_EQ(wire::ReadFrame(fd, more, 100, wire::DeadlineIn(5000ms), 5000ms), wire::IoStatus::Closed);
    ::close(fd);

    Variant x = 1, y = 2;
    EXPECT_NO_THROW(OleCall(bystander.AppServer(), "Swap", {OleArg::ByRef(x), OleArg::ByRef(y)}));
}

// A frame above the limit is refused in the language the client named when it opened the session; one
// that named none is told in English, as always. The client shows the server's words as they are.
TEST_F(RpcServerTest, AnOversizedFrameIsRefusedInTheSessionsLanguage) {
    StartServer([](appsrv::RpcServerOptions& o) { o.MaxFrameSize = 1024; });
    const struct {
        const char* CodePage;
        const char* Words;
    } cases[] = {{"", "A frame of "},
                 {"936", " 字节的请求超过了服务器 1024 字节的上限"},
                 {"950", " 位元組的請求超過了伺服器 1024 位元組的上限"},
                 {"437", "A frame of "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.CodePage);
        TOwnedPtr<TSocketConnection> owner{New<TSocketConnection>()};
        owner->SetCodePage(c.CodePage);
        Connect(*owner);
        Variant big(std::u16string(3000, u'x')), other = 1;
        try {
            OleCall(owner->AppServer(), "Swap", {OleArg::ByRef(big), OleArg::ByRef(other)});
            ADD_FAILURE() << "not refused";
        } catch (const ESocketConnectionError& e) {
            EXPECT_NE(e.Message().find(c.Words), std::string::npos) << e.Message();
            EXPECT_EQ(e.Message().find("refused the call"), std::string::npos) << e.Message();
        }
    }
}

// The refusals of rpc.open are worded in the language the opening client names (English when it names
// none); a second open, in the open session's. Their codes stay as they are.
TEST_F(RpcServerTest, OpenRefusalsAreInTheLanguageTheClientNamed) {
    const struct {
        const char* CodePage;
        const char* NoServer;
        const char* AlreadyOpen;
    } cases[] = {{"", "No server \"NOPE\" here", "The session is already open"},
                 {"936", "此处没有服务器 \"NOPE\"", "连接已经打开"},
                 {"950", "此處沒有伺服器 \"NOPE\"", "連線已經開啟"},
                 {"437", "No server \"NOPE\" here", "The session is already open"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.CodePage);
        const auto open = [&](const char* name) {
            return wire::EncodeRequest({"1",
                                        wire::kOpenMethod,
                                        DispatchKind::Method,
                                        {Variant(wire::kProtocolVersion), Variant(Utf8ToUtf16(name))},
                                        c.CodePage});
        };
        const int fd = RawClient();
        wire::CallResponse r = Exchange(fd, open("NOPE"));
        EXPECT_EQ(r.ErrorCode, wire::errUnknownServer);
        EXPECT_EQ(r.ErrorMessage, c.NoServer);
        ASSERT_TRUE(Exchange(fd, open(kName)).Ok);
        // A second open names no code page: the session's language answers it.
        r = Exchange(fd, OpenRequest());
        EXPECT_EQ(r.ErrorCode, wire::errInvalidRequest);
        EXPECT_EQ(r.ErrorMessage, c.AlreadyOpen);
        ::close(fd);
    }
    // The log tells the administrator in English whatever the client's language.
    const std::vector<std::string> lines = Log();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) {
                                return l.find("not opened: No server \"NOPE\" here") != std::string::npos;
                            }),
              4);
}

TEST_F(RpcServerTest, AClientThatVanishesMidCallCostsNothingElse) {
    std::promise<void> inCall;
    entered = &inCall;
    const int fd = RawClient();
    ASSERT_TRUE(Exchange(fd, OpenRequest()).Ok);
    ASSERT_EQ(wire::WriteFrame(fd, wire::EncodeRequest({"2", "Hold", DispatchKind::Method, {}}),
                               wire::DeadlineIn(2000ms)),
              wire::IoStatus::Ok);
    inCall.get_future().wait(); // the server is inside the call
    ::close(fd);
    entered = nullptr;
    releaser.set_value(); // the call ends; its answer has nowhere to go

    TOwnedPtr<TSocketConnection> nextOwner{New<TSocketConnection>()};

    TSocketConnection& next = *nextOwner;
    Connect(next);
    Variant x = 1, y = 2;
    OleCall(next.AppServer(), "Swap", {OleArg::ByRef(x), OleArg::ByRef(y)});
    EXPECT_EQ(y.AsInteger(), 1);
    server->Stop(); // and the server still stops cleanly with a session open
    EXPECT_THROW(OleCall(next.AppServer(), "Swap", {OleArg::ByRef(x), OleArg::ByRef(y)}),
                 ESocketConnectionError);
    EXPECT_FALSE(next.Connected());
}

// Waits (up to five seconds) until the server counts n sessions.
bool SessionsReach(appsrv::TRpcServer& server, size_t n) {
    for (int i = 0; i < 500 && server.ActiveSessions() < n; ++i) std::this_thread::sleep_for(10ms);
    return server.ActiveSessions() >= n;
}

TEST_F(RpcServerTest, IdleAndHalfOpenConnectionsDoNotLockOutAClient) {
    StartServer([](auto& o) {
        o.MaxClients = 64;
        o.MaxClientsPerPeer = 64;
    });
    std::vector<int> idle;
    for (int i = 0; i < 64; ++i) {
        idle.push_back(RawClient());
        if (i % 2) {
            ASSERT_EQ(::send(idle.back(), "\0\0", 2, MSG_NOSIGNAL), 2); // half a frame header
        }
    }
    ASSERT_TRUE(SessionsReach(*server, 64));
    TOwnedPtr<TSocketConnection> cOwner{New<TSocketConnection>()};
    TSocketConnection& c = *cOwner;
    Connect(c);
    Variant x = 1, y = 2;
    EXPECT_NO_THROW(OleCall(c.AppServer(), "Swap", {OleArg::ByRef(x), OleArg::ByRef(y)}));
    EXPECT_LE(server->ActiveSessions(), 64u);
    for (int fd : idle) ::close(fd);
}

TEST_F(RpcServerTest, AClientOverThePerPeerCapIsRefusedCleanly) {
    StartServer([](auto& o) { o.MaxClientsPerPeer = 2; });
    // Connections that never open a session make room for ones that do.
    const int idle[2] = {RawClient(), RawClient()};
    ASSERT_TRUE(SessionsReach(*server, 2));
    TOwnedPtr<TSocketConnection> aOwner{New<TSocketConnection>()};
    TSocketConnection& a = *aOwner;
    TOwnedPtr<TSocketConnection> bOwner{New<TSocketConnection>()};
    TSocketConnection& b = *bOwner;
    TOwnedPtr<TSocketConnection> cOwner{New<TSocketConnection>()};
    TSocketConnection& c = *cOwner;
    // Both sessions inside a call: neither is idle, so neither gives way.
    std::promise<void> inCall[2];
    std::future<Variant> calls[2];
    TSocketConnection* both[2] = {&a, &b};
    for (int i = 0; i < 2; ++i) {
        entered = &inCall[i]; // each session's object is told of its own
        Connect(*both[i]);
    }
    entered = nullptr;
    for (int i = 0; i < 2; ++i) {
        calls[i] = std::async(std::launch::async, [&, i] { return OleCall(both[i]->AppServer(), "Hold"); });
        inCall[i].get_future().wait();
    }
    try {
        Connect(c);
        ADD_FAILURE() << "a third session from the same address was served";
    } catch (const ESocketConnectionError& e) {
        EXPECT_NE(e.Message().find("Too many connections from 127.0.0.1"), std::string::npos) << e.Message();
    }
    EXPECT_FALSE(c.Connected());
    releaser.set_value();
    for (auto& call : calls) EXPECT_EQ(call.get().AsInteger(), 1);
    Variant x = 1, y = 2;
    EXPECT_NO_THROW(OleCall(a.AppServer(), "Swap", {OleArg::ByRef(x), OleArg::ByRef(y)}));
    EXPECT_NO_THROW(OleCall(b.AppServer(), "Swap", {OleArg::ByRef(x), OleArg::ByRef(y)}));
    for (int fd : idle) ::close(fd);
}

// Idle open sessions of an address do not lock that address out: at the cap the one that has waited
// longest for its next call is closed, and the server says so.
TEST_F(RpcServerTest, TheLongestIdleSessionOfAnAddressGivesWay) {
    StartServer([](auto& o) { o.MaxClientsPerPeer = 2; });
    const int first = RawClient();
    ASSERT_TRUE(Exchange(first, OpenRequest()).Ok);
    const int second = RawClient();
    ASSERT_TRUE(Exchange(second, OpenRequest()).Ok);
    ASSERT_TRUE(Exchange(first, wire::EncodeRequest({"2", "Big", DispatchKind::Method, {Variant(1)}})).Ok);
    // second has now waited longest.
    TOwnedPtr<TSocketConnection> cOwner{New<TSocketConnection>()};
    TSocketConnection& c = *cOwner;
    ASSERT_NO_THROW(Connect(c));
    Variant x = 1, y = 2;
    EXPECT_NO_THROW(OleCall(c.AppServer(), "Swap", {OleArg::ByRef(x), OleArg::ByRef(y)}));
    std::string frame;
    EXPECT_EQ(wire::ReadFrame(second, frame, 100, wire::DeadlineIn(5000ms), 5000ms), wire::IoStatus::Closed);
    EXPECT_TRUE(Exchange(first, wire::EncodeRequest({"3", "Big", DispatchKind::Method, {Variant(1)}})).Ok);
    const auto lines = Log();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Closed the session of 127.0.0.1 idle for"), std::string::npos) << lines[0];
    ::close(first);
    ::close(second);
}

TEST_F(RpcServerTest, SilentConnectionsAreClosedAfterTheirTimeout) {
    StartServer([](auto& o) {
        o.OpenTimeout = 100ms;
        o.IdleTimeout = 200ms;
    });
    for (const bool open : {false, true}) {
        const int fd = RawClient();
        if (open) {
            ASSERT_TRUE(Exchange(fd, OpenRequest()).Ok);
        }
        std::string frame;
        EXPECT_EQ(wire::ReadFrame(fd, frame, 100, wire::DeadlineIn(10000ms), 10000ms), wire::IoStatus::Closed)
            << (open ? "an idle session" : "a connection without a session");
        ::close(fd);
    }

    // A session that stalls halfway through a frame has the frame time, not the idle time.
    StartServer([](auto& o) { o.FrameTimeout = 100ms; });
    const int fd = RawClient();
    ASSERT_TRUE(Exchange(fd, OpenRequest()).Ok);
    ASSERT_EQ(::send(fd, "\0\0", 2, MSG_NOSIGNAL), 2);
    std::string frame;
    EXPECT_EQ(wire::ReadFrame(fd, frame, 100, wire::DeadlineIn(10000ms), 10000ms), wire::IoStatus::Closed);
    ::close(fd);
}

TEST_F(RpcServerTest, AnswersMayExceedTheRequestLimit) {
    TOwnedPtr<TSocketConnection> cOwner{New<TSocketConnection>()};
    TSocketConnection& c = *cOwner;
    Connect(c); // the fixture's requests are limited to 1 MiB
    EXPECT_EQ(OleCall(c.AppServer(), "Big", {Variant(3 << 20)}).AsString().size(), size_t{3} << 20);
}

TEST_F(RpcServerTest, RequestsBeyondTheBudgetInFlightAreAnsweredBusy) {
    // A held call of 60 KiB takes about three times that: its bytes, the text decoded, and the copy of
    // the arguments kept while it runs.
    StartServer([](auto& o) { o.RequestBudget = 300 << 10; });
    std::promise<void> inCall;
    entered = &inCall;
    const std::string chunk(60 << 10, 'x');
    TOwnedPtr<TSocketConnection> holderOwner{New<TSocketConnection>()};
    TSocketConnection& holder = *holderOwner;
    Connect(holder);
    auto held =
        std::async(std::launch::async, [&] { return OleCall(holder.AppServer(), "Hold", {Variant(chunk)}); });
    inCall.get_future().wait(); // 60 KiB are held by the server now
    entered = nullptr;

    TOwnedPtr<TSocketConnection> cOwner{New<TSocketConnection>()};

    TSocketConnection& c = *cOwner;
    Connect(c);
    Variant big = Variant(chunk), other = 1;
    try {
        OleCall(c.AppServer(), "Swap", {OleArg::ByRef(big), OleArg::ByRef(other)});
        ADD_FAILURE() << "a request beyond the budget was taken";
    } catch (const EOleException& e) {
        EXPECT_NE(e.Message().find("busy"), std::string::npos) << e.Message();
    }
    EXPECT_TRUE(c.Connected()); // the session goes on; a small request fits
    Variant x = 1, y = 2;
    EXPECT_NO_THROW(OleCall(c.AppServer(), "Swap", {OleArg::ByRef(x), OleArg::ByRef(y)}));

    releaser.set_value();
    EXPECT_EQ(held.get().AsInteger(), 1);
    OleCall(c.AppServer(), "Swap", {OleArg::ByRef(big), OleArg::ByRef(other)}); // the budget is free again
    EXPECT_EQ(VarToStr(other).size(), chunk.size());
}

// Until a session is open only a frame the size of an rpc.open is read; after it, the request limit
// applies.
TEST_F(RpcServerTest, BeforeASessionOnlyASmallFrameIsRead) {
    const int fd = RawClient();
    const std::string frame(64 << 10, ' ');
    ASSERT_EQ(wire::WriteFrame(fd, frame, wire::DeadlineIn(2000ms)), wire::IoStatus::Ok);
    const wire::CallResponse r = Answer(fd);
    EXPECT_EQ(r.ErrorCode, wire::errFrameTooLarge);
    EXPECT_NE(r.ErrorMessage.find("before a session is open"), std::string::npos) << r.ErrorMessage;
    std::string more;
    EXPECT_EQ(wire::ReadFrame(fd, more, 100, wire::DeadlineIn(5000ms), 5000ms), wire::IoStatus::Closed);
    ::close(fd);

    const int open = RawClient();
    ASSERT_TRUE(Exchange(open, OpenRequest()).Ok);
    EXPECT_EQ(Exchange(open, frame).ErrorCode, wire::errParse); // read, and found to be no message
    ::close(open);
}

// A client that goes on sending an oversized first frame is answered and cut off at once: its sending
// fails within moments, it is not left filling the connection until a timeout of its own.
TEST_F(RpcServerTest, AnOversizedFirstFrameEndsTheConnectionAtOnce) {
    const int fd = RawClient();
    const auto started = std::chrono::steady_clock::now();
    const wire::IoStatus sent = wire::WriteFrame(fd, std::string(64 << 20, ' '), wire::DeadlineIn(20000ms));
    EXPECT_NE(sent, wire::IoStatus::Ok);
    EXPECT_NE(sent, wire::IoStatus::TimedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    ::close(fd);
    EXPECT_EQ(server->ActiveSessions(), 0u);
}

// Frames made to cost the decoder memory, sent at once from several sessions: each is answered with an
// error, the sessions go on, an ordinary client is served meanwhile, and the server's heap never grows
// past the budget by more than the frames' buffers.
TEST_F(RpcServerTest, HostileFramesStayWithinTheRequestBudget) {
    const size_t budget = size_t{8} << 20, frameSize = size_t{1} << 20;
    StartServer([&](auto& o) { o.RequestBudget = budget; });
    std::vector<std::string> frames = {std::string(frameSize, '[')};
    for (std::string f; frames.size() < 2; f += R"({"a":)")
        if (f.size() + 5 >= frameSize) frames.push_back(f);
    for (const char* piece : {"{},", "[],", "0,", "\"\","})
        for (std::string f = "["; frames.size() < 8; f += piece)
            if (f.size() + 4 >= frameSize) {
                frames.push_back(f + "0]");
                break;
            }
    std::vector<int> clients;
    for (size_t i = 0; i < frames.size(); ++i) {
        clients.push_back(RawClient());
        ASSERT_TRUE(Exchange(clients.back(), OpenRequest()).Ok);
    }
    std::optional<appsrv_test::HeapPeak> peak;
    if (appsrv_test::kAllocationFaults) peak.emplace();
    TOwnedPtr<TSocketConnection> cOwner{New<TSocketConnection>()};
    TSocketConnection& c = *cOwner;
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < frames.size(); ++i)
            ASSERT_EQ(wire::WriteFrame(clients[i], frames[i], wire::DeadlineIn(5000ms)), wire::IoStatus::Ok);
        // Meanwhile an ordinary client is served from the part of the budget kept for small requests.
        if (round == 0) Connect(c);
        Variant x = 1, y = 2;
        EXPECT_NO_THROW(OleCall(c.AppServer(), "Swap", {OleArg::ByRef(x), OleArg::ByRef(y)}));
        for (size_t i = 0; i < frames.size(); ++i) {
            const wire::CallResponse r = Answer(clients[i]);
            EXPECT_FALSE(r.Ok);
            EXPECT_TRUE(r.ErrorCode == wire::errInvalidRequest || r.ErrorCode == wire::errServerBusy)
                << i << ": " << r.ErrorCode << " " << r.ErrorMessage;
        }
    }
    if (peak) {
        EXPECT_LE(peak->Growth(), budget + frames.size() * 2 * frameSize);
    }
    for (int fd : clients) ::close(fd);
}

// A raw client that takes in little of an answer at a time: the server's answer stays with the server.
int SlowReader(int fd) {
    const int small = 16 << 10;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    return fd;
}

// An answer holds its session's share of the budget (an eighth) until it has left: a client that does
// not read its answer keeps that much and no more, others are served meanwhile, a larger answer is
// refused before it is held, and an answer not taken within the frame time is given up with its session.
TEST_F(RpcServerTest, AnUnreadAnswerHoldsOnlyItsSessionsShare) {
    const int share = 8 << 20, big = share - (64 << 10); // more than the sockets' buffers take in
    StartServer([](auto& o) {
        o.RequestBudget = 64 << 20;
        o.FrameTimeout = 3000ms;
    });
    const int slow = SlowReader(RawClient());
    ASSERT_TRUE(Exchange(slow, OpenRequest()).Ok);
    ASSERT_EQ(wire::WriteFrame(slow, wire::EncodeRequest({"2", "Big", DispatchKind::Method, {Variant(big)}}),
                               wire::DeadlineIn(2000ms)),
              wire::IoStatus::Ok);
    pollfd p{slow, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1); // the answer has begun to leave: it is held by the budget now

    TOwnedPtr<TSocketConnection> cOwner{New<TSocketConnection>()};
    TSocketConnection& c = *cOwner;
    Connect(c);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(OleCall(c.AppServer(), "Big", {Variant(big)}).AsString().size(), size_t(big));
    try {
        OleCall(c.AppServer(), "Big", {Variant(share + 1)});
        ADD_FAILURE() << "an answer beyond the share was sent";
    } catch (const EOleException& e) {
        EXPECT_NE(e.Message().find("one session's answer may hold"), std::string::npos) << e.Message();
    }
    EXPECT_TRUE(c.Connected());
    // The slow client does not read: after the frame time its session has ended.
    std::this_thread::sleep_for(3500ms);
    std::string rest;
    EXPECT_NE(wire::ReadFrame(slow, rest, wire::kMaxFrameSize, wire::DeadlineIn(10000ms), 10000ms),
              wire::IoStatus::Ok);
    ::close(slow);
}

// A raw client from a loopback address of its own (127.0.0.n), so that tests can be several peers.
int ClientFrom(const std::string& address, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{}, remote{};
    local.sin_family = remote.sin_family = AF_INET;
    ::inet_pton(AF_INET, address.c_str(), &local.sin_addr);
    ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    remote.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// rpc.open with a key on a raw client; the answer, or none when the connection ended without one.
std::optional<wire::CallResponse> OpenWithKey(int fd, const char16_t* key, std::chrono::milliseconds wait) {
    const std::string open =
        wire::EncodeRequest({"1",
                             wire::kOpenMethod,
                             DispatchKind::Method,
                             {Variant(wire::kProtocolVersion), Variant(Utf8ToUtf16(kName)), Variant(key)}});
    std::string answer;
    if (wire::WriteFrame(fd, open, wire::DeadlineIn(wait)) != wire::IoStatus::Ok ||
        wire::ReadFrame(fd, answer, wire::kMaxFrameSize, wire::DeadlineIn(wait), wait) != wire::IoStatus::Ok)
        return std::nullopt;
    return wire::DecodeResponse(answer);
}

// A wrong key costs its own connection, which is answered after the delay; the right key from the same
// address meanwhile opens its session at once, and nothing of the failures outlives their connections.
TEST_F(RpcServerTest, AWrongKeyDelaysItsOwnConnectionNotItsAddress) {
    StartServer([](auto& o) {
        o.Key = "k3y";
        o.KeyDelay = 1500ms;
        o.KeyFailureInterval = 10ms;
    });
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    std::vector<std::future<std::optional<wire::CallResponse>>> wrong;
    for (int i = 0; i < 4; ++i)
        wrong.push_back(std::async(std::launch::async, [&] {
            const int fd = RawClient();
            auto r = OpenWithKey(fd, u"old key", 10000ms);
            ::close(fd);
            return r;
        }));
    // The wrong keys have arrived and wait for their answer ...
    for (const auto end = Clock::now() + 5s; Log().size() < 4 && Clock::now() < end;)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(Log().size(), 4u);
    // ... while the right one from the same address is served at once.
    const auto rightAt = Clock::now();
    const int fd = RawClient();
    const auto right = OpenWithKey(fd, u"k3y", 5000ms);
    ASSERT_TRUE(right);
    EXPECT_TRUE(right->Ok);
    EXPECT_LT(Clock::now() - rightAt, 1000ms);
    ::close(fd);
    for (auto& w : wrong) {
        const auto r = w.get();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->ErrorCode, wire::errNotAuthorised);
    }
    EXPECT_GE(Clock::now() - started, 1500ms);
    for (const std::string& line : Log())
        EXPECT_NE(line.find("Wrong key from 127.0.0.1; answered in "), std::string::npos) << line;
    // A later wrong key waits the delay of its own, not one that grew with those before it.
    {
        std::lock_guard lock(logMutex);
        log.clear();
    }
    const int again = RawClient();
    EXPECT_EQ(OpenWithKey(again, u"old key", 10000ms)->ErrorCode, wire::errNotAuthorised);
    ::close(again);
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_NE(Log()[0].find("answered in 1500 ms"), std::string::npos) << Log()[0];
}

// Guessers from many addresses at once are answered at most one wrong key an interval in all, beyond
// what the connections they may hold take at once: the guesses they get are bounded whatever the number
// of addresses.
TEST_F(RpcServerTest, WrongKeysOfAllAddressesAreLimitedTogether) {
    constexpr int kAddresses = 8, kPerAddress = 2;
    StartServer([](auto& o) {
        o.Key = "k3y";
        o.KeyDelay = 1ms;
        o.KeyFailureInterval = 50ms;
        o.MaxClients = 8;
        o.Log = nullptr;
    });
    std::atomic<int> answered{0};
    const auto end = std::chrono::steady_clock::now() + 1000ms;
    std::vector<std::thread> guessers;
    for (int a = 0; a < kAddresses; ++a)
        for (int k = 0; k < kPerAddress; ++k)
            guessers.emplace_back([&, a] {
                const std::string address = "127.0.0." + std::to_string(a + 2);
                for (int tries = 0; tries < 1000 && std::chrono::steady_clock::now() < end; ++tries) {
                    const int fd = ClientFrom(address, server->Port());
                    if (fd < 0) continue;
                    const auto r = OpenWithKey(fd, u"guess", 3000ms);
                    if (r && r->ErrorCode == wire::errNotAuthorised) ++answered;
                    ::close(fd);
                }
            });
    for (auto& t : guessers) t.join();
    // One second: the connections held at first (8), then one answer each 50 ms (20), and the guesses
    // already in the queue when the second ended (up to 8 more).
    EXPECT_GT(answered.load(), 0);
    EXPECT_LE(answered.load(), 8 + 20 + 8 + 4);
}

TEST_F(RpcServerTest, RunningOutOfMemoryWhileDecodingIsAnsweredNotFatal) {
    if (!appsrv_test::kAllocationFaults) GTEST_SKIP() << "the sanitizer's allocator cannot be made to fail";
    rt::DispatchPtr session;
    ASSERT_TRUE(wire::DecodeResponse(server->Handle(OpenRequest(), session)).Ok);
    const std::string payload = wire::EncodeRequest(
        {"7", "Swap", DispatchKind::Method, {Variant(std::string(1 << 20, 'x')), Variant(1)}});
    std::string answer;
    {
        appsrv_test::FailLargeAllocations fail(256 << 10);
        EXPECT_NO_THROW(answer = server->Handle(payload, session));
    }
    const wire::CallResponse r = wire::DecodeResponse(answer);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.ErrorCode, wire::errServerBusy);
    EXPECT_TRUE(wire::DecodeResponse(server->Handle(payload, session)).Ok); // and then it is served
}

TEST_F(RpcServerTest, AServerWithAKeyOpensSessionsOnlyForIt) {
    StartServer([](auto& o) { o.Key = "k3y-0f-the-server"; });
    struct Case {
        const char* what;
        std::string key; // set on the connection
        const char* env; // KVX_APPSERVER_KEY, or none
        bool served;
    };
    const Case cases[] = {
        {"no key", "", nullptr, false},
        {"a wrong key", "k3y-0f-the-serveR", nullptr, false},
        {"a prefix of the key", "k3y-0f", nullptr, false},
        {"the key and more", "k3y-0f-the-server!", nullptr, false},
        {"the key", "k3y-0f-the-server", nullptr, true},
        {"the key from the environment", "", "k3y-0f-the-server", true},
        {"the connection's key before the environment's", "k3y-0f-the-server", "wrong", true},
    };
    for (const auto& c : cases) {
        if (c.env)
            ::setenv("KVX_APPSERVER_KEY", c.env, 1);
        else
            ::unsetenv("KVX_APPSERVER_KEY");
        TOwnedPtr<TSocketConnection> connOwner{New<TSocketConnection>()};
        TSocketConnection& conn = *connOwner;
        conn.SetKey(c.key);
        if (c.served) {
            EXPECT_NO_THROW(Connect(conn)) << c.what;
        } else {
            EXPECT_THROW(Connect(conn), ESocketConnectionError) << c.what;
        }
        EXPECT_EQ(conn.Connected(), c.served) << c.what;
    }
    ::unsetenv("KVX_APPSERVER_KEY");

    // One guess per connection: a refused key ends it.
    const int fd = RawClient();
    const auto r = Exchange(fd, wire::EncodeRequest({"1",
                                                     wire::kOpenMethod,
                                                     DispatchKind::Method,
                                                     {Variant(wire::kProtocolVersion),
                                                      Variant(u"Test.Object"), Variant(u"guess")}}));
    EXPECT_EQ(r.ErrorCode, wire::errNotAuthorised);
    std::string more;
    EXPECT_EQ(wire::ReadFrame(fd, more, 100, wire::DeadlineIn(5000ms), 5000ms), wire::IoStatus::Closed);
    ::close(fd);

    // A server without a key takes a client that sends one.
    StartServer();
    TOwnedPtr<TSocketConnection> connOwner{New<TSocketConnection>()};
    TSocketConnection& conn = *connOwner;
    conn.SetKey("anything");
    EXPECT_NO_THROW(Connect(conn));
}

// A stand-in for a server that dies or hangs: accepts one client, reads its first frame, then acts.
class TDyingServer {
public:
    enum Mode { CloseAfterRequest, StayMute };
    explicit TDyingServer(Mode mode) {
        std::string error;
        FListen = wire::ListenTcp("127.0.0.1", 0, 4, error);
        FPort = wire::LocalPort(FListen);
        FThread = std::thread([this, mode] {
            pollfd p{FListen, POLLIN, 0};
            ::poll(&p, 1, 10000);
            const int fd = ::accept(FListen, nullptr, nullptr);
            if (fd < 0) return;
            std::string frame;
            wire::ReadFrame(fd, frame, wire::kMaxFrameSize, wire::DeadlineIn(10000ms), 10000ms);
            if (mode == StayMute) FDone.get_future().wait();
            ::close(fd);
        });
    }
    ~TDyingServer() {
        FDone.set_value();
        FThread.join();
        ::close(FListen);
    }
    int Port() const { return FPort; }

private:
    int FListen = -1;
    int FPort = 0;
    std::promise<void> FDone;
    std::thread FThread;
};

TEST(SocketConnection, AServerThatDiesDuringTheCallGivesAConnectionError) {
    TDyingServer dying(TDyingServer::CloseAfterRequest);
    TOwnedPtr<TSocketConnection> cOwner{New<TSocketConnection>()};
    TSocketConnection& c = *cOwner;
    c.SetAddress("127.0.0.1");
    c.SetPort(dying.Port());
    c.SetServerName(kName);
    EXPECT_THROW(c.Open(), ESocketConnectionError);
    EXPECT_FALSE(c.Connected());
}

TEST(SocketConnection, AServerThatNeverAnswersGivesAConnectionErrorAfterTheCallTimeout) {
    TDyingServer mute(TDyingServer::StayMute);
    TOwnedPtr<TSocketConnection> cOwner{New<TSocketConnection>()};
    TSocketConnection& c = *cOwner;
    c.SetAddress("127.0.0.1");
    c.SetPort(mute.Port());
    c.SetServerName(kName);
    c.SetCallTimeout(200ms);
    EXPECT_THROW(c.Open(), ESocketConnectionError);
}

TEST(SocketConnection, NoServerListeningGivesAConnectionError) {
    std::string error;
    const int fd = wire::ListenTcp("127.0.0.1", 0, 1, error);
    const int port = wire::LocalPort(fd);
    ::close(fd); // the port is free now: nobody listens there
    TOwnedPtr<TSocketConnection> cOwner{New<TSocketConnection>()};
    TSocketConnection& c = *cOwner;
    c.SetAddress("127.0.0.1");
    c.SetPort(port);
    c.SetServerName(kName);
    EXPECT_THROW(c.Open(), ESocketConnectionError);
    EXPECT_EQ(c.AppServer().VarType(), varEmpty);
}

} // namespace

namespace {

// The server tells of each connection, each session opened, each frame read and each refusal with its
// reason, for the log and the metrics.
TEST_F(RpcServerTest, ConnectionsSessionsRequestsAndRefusalsAreTold) {
    std::mutex m;
    std::vector<std::string> connected, opened, refused;
    int requests = 0;
    StartServer([&](auto& o) {
        o.Key = "k3y";
        o.Connected = [&](const std::string& peer) {
            std::lock_guard lock(m);
            connected.push_back(peer);
        };
        o.SessionOpened = [&](const std::string& peer, const std::string& module) {
            std::lock_guard lock(m);
            opened.push_back(peer + " " + module);
        };
        o.Refused = [&](const std::string& reason) {
            std::lock_guard lock(m);
            refused.push_back(reason);
        };
        o.Request = [&] {
            std::lock_guard lock(m);
            ++requests;
        };
    });
    const auto open = [&](int fd, int version, const char* name, std::optional<const char16_t*> key) {
        std::vector<Variant> args{Variant(version), Variant(Utf8ToUtf16(name))};
        if (key) args.push_back(Variant(*key));
        return Exchange(fd, wire::EncodeRequest({"1", wire::kOpenMethod, DispatchKind::Method, args}));
    };
    const struct {
        int Version;
        const char* Name;
        std::optional<const char16_t*> Key;
    } refusedOpens[] = {{wire::kProtocolVersion, kName, std::nullopt},
                        {wire::kProtocolVersion, kName, u"guess"},
                        {99, kName, u"k3y"},
                        {wire::kProtocolVersion, "No.Such", u"k3y"}};
    for (const auto& r : refusedOpens) {
        const int fd = RawClient();
        EXPECT_FALSE(open(fd, r.Version, r.Name, r.Key).Ok) << r.Name;
        ::close(fd);
    }
    const int fd = RawClient();
    ASSERT_TRUE(open(fd, wire::kProtocolVersion, kName, u"k3y").Ok);
    EXPECT_TRUE(Exchange(fd, wire::EncodeRequest({"2", "Big", DispatchKind::Method, {Variant(1)}})).Ok);
    const unsigned char header[4] = {0x7f, 0xff, 0xff, 0xff};
    ASSERT_EQ(::send(fd, header, 4, MSG_NOSIGNAL), 4);
    EXPECT_EQ(Answer(fd).ErrorCode, wire::errFrameTooLarge);
    ::close(fd);
    server->Stop();

    std::lock_guard lock(m);
    EXPECT_EQ(connected, std::vector<std::string>(5, "127.0.0.1"));
    EXPECT_EQ(opened, std::vector<std::string>{std::string("127.0.0.1 ") + kName});
    EXPECT_EQ(refused, (std::vector<std::string>{"no_key", "wrong_key", "protocol_version", "unknown_server",
                                                 "frame_too_large"}));
    EXPECT_EQ(requests, 7);
}

} // namespace
