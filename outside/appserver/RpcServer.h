#pragma once
// Serving automation objects over TCP with the remote-data wire protocol (docs/wire-protocol.md). Each
// client connection is a session on its own thread: "rpc.open" names the module, the server creates one
// object of it for the session, and every later call is Invoke on that object. A malformed frame or call
// gets an error answer; a client that vanishes ends only its own session. docs/appserver.md ("Trust and
// limits") describes the limits on connections, idle time and request memory.
#include "automation/Dispatch.h"
#include "core/Exceptions.h"
#include "data/WireCodec.h"
#include "support/TextLanguage.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace appsrv {

using rt::Exception;
KVRT_EXCEPTION(EServerError, Exception)

struct RpcServerOptions {
    std::string Address = "127.0.0.1";
    int Port = rt::wire::kDefaultPort; // 0 picks a free port (see Port())
    // Connections served at once, in all and from one peer address. A connection over either limit
    // takes the place of the oldest one of that scope that has not opened a session yet; then of the
    // open session of the same address that has waited longest for its next call; at the overall limit
    // last of such a session of the address with the most connections. When none can give way it is
    // answered "busy" and closed.
    size_t MaxClients = 64;
    size_t MaxClientsPerPeer = 16;
    std::chrono::milliseconds FrameTimeout{30000};   // to finish a frame once begun, and to send an answer
    std::chrono::milliseconds OpenTimeout{30000};    // from the connection to rpc.open
    std::chrono::milliseconds IdleTimeout{600000};   // between calls of an open session
    size_t MaxFrameSize = rt::wire::kMaxRequestSize; // largest request; bigger ones end the connection
    size_t MaxOpenFrameSize = size_t{16} << 10;      // largest frame before a session is open
    // What a client accepts; an answer is also held to an eighth of RequestBudget, at least 1 MiB (one
    // session's share).
    size_t MaxAnswerSize = rt::wire::kMaxFrameSize;
    // Memory of requests held at once by all sessions: their bytes, what decoding them builds (as the
    // wire codec estimates it), the copies a call keeps and the answers until they are sent. A request
    // that does not fit is read past, or stopped while it is decoded, and answered "busy"; so is a call
    // whose answer does not fit. Requests over 64 KiB leave an eighth of it (at most what leaves room for
    // one request of MaxFrameSize) to the smaller ones.
    size_t RequestBudget = size_t{64} << 20;
    // Required as the third argument of rpc.open when not empty.
    std::string Key;
    // A right key opens the session at once. A wrong or missing one is answered (and the connection
    // closed) only after KeyDelay, and wrong keys of all addresses together are answered at most one per
    // KeyFailureInterval; the connection keeps its place among the connections until then, so guessing
    // is bounded by the connections a guesser may hold. Nothing is kept of an address once its
    // connection has ended.
    std::chrono::milliseconds KeyDelay{1000};
    std::chrono::milliseconds KeyFailureInterval{100};
    // Where the server reports refused keys and sessions closed to make room; none: not reported.
    std::function<void(const std::string&)> Log;
    // What the server tells of its work, for the log and the metrics; each may be left empty. Refused
    // names the reason in a word: too_many_from_peer, too_many_clients, no_key, wrong_key,
    // protocol_version, unknown_server, server_failed, frame_too_large or busy.
    std::function<void(const std::string& peer)> Connected;
    std::function<void(const std::string& peer, const std::string& module)> SessionOpened;
    std::function<void(const std::string& reason)> Refused;
    std::function<void()> Request; // each frame read (a call, or a request refused as too large or busy)
};

// Creates the object of one session; raising refuses the session.
using ModuleFactory = std::function<rt::DispatchPtr()>;

class TRpcServer {
public:
    // modules: server name (matched ignoring case) -> factory.
    TRpcServer(RpcServerOptions options, std::map<std::string, ModuleFactory> modules);
    ~TRpcServer();
    TRpcServer(const TRpcServer&) = delete;
    TRpcServer& operator=(const TRpcServer&) = delete;

    // Binds and starts accepting; raises EServerError when the address cannot be bound.
    void Start();
    // Closes the listening socket and every session, and waits for their threads.
    void Stop();
    int Port() const { return FPort; }
    // Connections being served: not those ended or given way to a newcomer (on their way out).
    size_t ActiveSessions();

    // One frame's answer for a session (empty for a notification). endSession, when given, is set when
    // the connection must be closed after the answer (a refused key). Public for the fuzz target.
    std::string Handle(const std::string& payload, rt::DispatchPtr& session, bool* endSession = nullptr);

private:
    using Steady = std::chrono::steady_clock;
    struct Session {
        int Fd = -1;
        std::string Peer;
        std::thread Thread;
        std::atomic<bool> Done{false};
        bool Opened = false;     // rpc.open succeeded (FMutex)
        bool Evicted = false;    // closed to make room for a newer connection (FMutex)
        bool KeyRefused = false; // held until its wrong key is answered: it gives way to nobody (FMutex)
        // Since when an open session waits for its next call; none while a call is read or served.
        std::optional<Steady::time_point> IdleSince; // (FMutex)
    };
    class Reservation;
    // What one frame is served with: its sender, and the budget's grants for its memory.
    struct FrameContext {
        std::string Peer;
        std::function<bool(size_t)> Take;
        // The session's language, named when it opened (none: not named); null outside a session.
        std::optional<kvx::TextLanguage>* Language = nullptr;
        Session* Owner = nullptr; // none for Handle
    };

    void AcceptLoop();
    void Admit(int fd);
    bool EvictOldestUnopened(const std::string* peer);
    bool EvictLongestIdle(const std::string& peer);
    std::string BusiestPeer();
    void Report(const std::string& message);
    void Refuse(const std::string& reason);
    void Pause(std::chrono::milliseconds ms);
    void Serve(Session& session);
    void ServeFrames(Session& session);
    void SetIdle(Session& session, bool idle);
    void Reap(bool all);
    std::string HandleFrame(const std::string& payload, rt::DispatchPtr& session, bool* endSession,
                            const FrameContext& context);
    std::string Call(rt::wire::CallRequest& request, rt::DispatchPtr& session, bool* endSession,
                     const FrameContext& context);
    std::string Open(const rt::wire::CallRequest& request, rt::DispatchPtr& session, bool* endSession,
                     const FrameContext& context);
    bool KeyAccepted(const std::string& given, const FrameContext& context);

    RpcServerOptions FOptions;
    std::map<std::string, ModuleFactory> FModules; // keys in upper case
    int FListenFd = -1;
    int FWake[2] = {-1, -1};
    int FPort = -1;
    std::atomic<bool> FStopping{false};
    std::thread FAcceptThread;
    std::mutex FMutex;
    std::list<std::unique_ptr<Session>> FSessions; // in the order they were accepted
    std::atomic<size_t> FRequestBytes{0};
    std::atomic<bool> FTrimWanted{false}; // a large request ended since the budget was last empty
    std::mutex FKeyMutex;
    Steady::time_point FNextKeyFailure; // the earliest answer to the next wrong key (FKeyMutex)
};

// Compares a given key with the expected one in a time that depends only on the expected key's length.
bool SameKey(const std::string& expected, const std::string& given);

} // namespace appsrv
