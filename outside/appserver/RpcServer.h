#pragma once
// Serving automation objects over TCP with the remote-data wire protocol (docs/wire-protocol.md). Each
// client connection is a session on its own thread: "rpc.open" names the module, the server creates one
// object of it for the session, and every later call is Invoke on that object. A malformed frame or call
// gets an error answer; a client that vanishes ends only its own session. docs/appserver.md ("Trust and
// limits") describes the limits on connections, idle time and request memory.
#include "automation/Dispatch.h"
#include "core/Exceptions.h"
#include "data/WireCodec.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace appsrv {

using rt::Exception;
KVRT_EXCEPTION(EServerError, Exception)

struct RpcServerOptions {
    std::string Address = "127.0.0.1";
    int Port = rt::wire::kDefaultPort; // 0 picks a free port (see Port())
    // Connections served at once, in all and from one peer address. A connection over either limit
    // takes the place of the oldest one of that scope that has not opened a session yet; when there is
    // none it is answered "busy" and closed.
    size_t MaxClients = 64;
    size_t MaxClientsPerPeer = 16;
    std::chrono::milliseconds FrameTimeout{30000};   // to finish a frame once begun, and to send an answer
    std::chrono::milliseconds OpenTimeout{30000};    // from the connection to rpc.open
    std::chrono::milliseconds IdleTimeout{600000};   // between calls of an open session
    size_t MaxFrameSize = rt::wire::kMaxRequestSize; // largest request; bigger ones end the connection
    size_t MaxAnswerSize = rt::wire::kMaxFrameSize;  // what a client accepts
    // Request bytes held at once by all sessions (read, decoded and being answered); a request that
    // does not fit is read past and answered "busy".
    size_t RequestBudget = size_t{64} << 20;
    // Required as the third argument of rpc.open when not empty.
    std::string Key;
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
    struct Session {
        int Fd = -1;
        std::string Peer;
        std::thread Thread;
        std::atomic<bool> Done{false};
        bool Opened = false;  // rpc.open succeeded (FMutex)
        bool Evicted = false; // closed to make room for a newer connection (FMutex)
    };
    class Reservation;

    void AcceptLoop();
    void Admit(int fd);
    bool EvictOldestUnopened(const std::string* peer);
    void Pause(std::chrono::milliseconds ms);
    void Serve(Session& session);
    void ServeFrames(Session& session);
    void Reap(bool all);
    std::string Call(rt::wire::CallRequest& request, rt::DispatchPtr& session, bool* endSession);
    std::string Open(const rt::wire::CallRequest& request, rt::DispatchPtr& session, bool* endSession);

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
};

// Compares a given key with the expected one in a time that depends only on the expected key's length.
bool SameKey(const std::string& expected, const std::string& given);

} // namespace appsrv
