#include "RpcServer.h"
#include "core/SysUtils.h"

#include "automation/Dispatch.h"
#include "data/WireSocket.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <new>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace appsrv {
namespace {

namespace wire = rt::wire;
using rt::Variant;

} // namespace

TRpcServer::TRpcServer(RpcServerOptions options, std::map<std::string, ModuleFactory> modules)
    : FOptions(std::move(options)) {
    for (auto& [name, factory] : modules) FModules[rt::UpperCase(name)] = std::move(factory);
}

TRpcServer::~TRpcServer() {
    Stop();
}

void TRpcServer::Start() {
    if (FListenFd >= 0) return;
    std::string error;
    FListenFd = wire::ListenTcp(FOptions.Address, FOptions.Port, 64, error);
    if (FListenFd < 0) throw EServerError(error);
    FPort = wire::LocalPort(FListenFd);
    if (::pipe2(FWake, O_CLOEXEC | O_NONBLOCK) != 0) {
        ::close(FListenFd);
        FListenFd = -1;
        throw EServerError("Cannot create the wake-up pipe");
    }
    FStopping = false;
    FAcceptThread = std::thread([this] { AcceptLoop(); });
}

void TRpcServer::Stop() {
    if (FListenFd < 0) return;
    FStopping = true;
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(FWake[1], &byte, 1);
    if (FAcceptThread.joinable()) FAcceptThread.join();
    {
        // Wake every session blocked in a read; each thread then ends by itself.
        std::lock_guard lock(FMutex);
        for (auto& s : FSessions) ::shutdown(s->Fd, SHUT_RDWR);
    }
    Reap(true);
    ::close(FListenFd);
    ::close(FWake[0]);
    ::close(FWake[1]);
    FListenFd = FWake[0] = FWake[1] = -1;
}

size_t TRpcServer::ActiveSessions() {
    std::lock_guard lock(FMutex);
    return static_cast<size_t>(
        std::count_if(FSessions.begin(), FSessions.end(), [](auto& s) { return !s->Done && !s->Evicted; }));
}

void TRpcServer::Reap(bool all) {
    std::list<std::unique_ptr<Session>> finished;
    {
        std::lock_guard lock(FMutex);
        for (auto it = FSessions.begin(); it != FSessions.end();) {
            if (all || (*it)->Done) {
                finished.push_back(std::move(*it));
                it = FSessions.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& s : finished) {
        if (s->Thread.joinable()) s->Thread.join();
        ::close(s->Fd); // only now: a descriptor number must not be reused while Stop may shut it down
    }
}

// Request bytes of one frame counted against the server's budget while the request is held.
class TRpcServer::Reservation {
public:
    Reservation(std::atomic<size_t>& used, size_t budget, size_t bytes) : FUsed(used) {
        size_t now = FUsed.load();
        do {
            if (bytes > budget || now > budget - bytes) return;
        } while (!FUsed.compare_exchange_weak(now, now + bytes));
        FBytes = bytes;
        FHeld = true;
    }
    ~Reservation() { Release(); }
    // The request is done with: its bytes count no more.
    void Release() {
        if (FHeld) FUsed -= FBytes;
        FHeld = false;
    }
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;
    explicit operator bool() const { return FHeld; }

private:
    std::atomic<size_t>& FUsed;
    size_t FBytes = 0;
    bool FHeld = false;
};

bool SameKey(const std::string& expected, const std::string& given) {
    // Every byte of the expected key is looked at whatever the given one holds, and the lengths are
    // folded in last: the time says nothing about how much of the key was right.
    unsigned char diff = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        const unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
        diff |= static_cast<unsigned char>(static_cast<unsigned char>(expected[i]) ^ g);
    }
    return (diff | static_cast<unsigned char>(expected.size() != given.size())) == 0;
}

void TRpcServer::Pause(std::chrono::milliseconds ms) {
    pollfd p{FWake[0], POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(ms.count())); // Stop ends it early
}

void TRpcServer::AcceptLoop() {
    while (!FStopping) {
        pollfd p[2] = {{FListenFd, POLLIN, 0}, {FWake[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
            if (errno != EINTR) Pause(std::chrono::milliseconds(100));
            continue;
        }
        if (p[1].revents) break;
        if (!(p[0].revents & POLLIN)) continue;
        int fd;
        do {
            fd = ::accept4(FListenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            // Out of descriptors or memory: the connection stays queued and poll would report it at
            // once again, so wait a little (and let finished sessions give their descriptors back).
            // Anything else (a connection aborted while queued, ...) concerns that connection only.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                Reap(false);
                Pause(std::chrono::milliseconds(100));
            }
            continue;
        }
        Admit(fd);
    }
}

bool TRpcServer::EvictOldestUnopened(const std::string* peer) {
    for (auto& s : FSessions) {
        if (s->Done || s->Evicted || s->Opened || (peer && s->Peer != *peer)) continue;
        s->Evicted = true;
        ::shutdown(s->Fd, SHUT_RDWR); // its thread sees the end and finishes
        return true;
    }
    return false;
}

void TRpcServer::Admit(int fd) {
    wire::PrepareSocket(fd);
    wire::SetKeepAlive(fd, 60, 10, 6); // a peer gone without a word is noticed within two minutes
    std::string peer = wire::PeerAddress(fd);
    Reap(false);
    std::string refusal;
    {
        std::lock_guard lock(FMutex);
        size_t total = 0, fromPeer = 0;
        for (auto& s : FSessions) {
            if (s->Done || s->Evicted) continue;
            ++total;
            if (s->Peer == peer) ++fromPeer;
        }
        if (fromPeer >= FOptions.MaxClientsPerPeer) {
            if (EvictOldestUnopened(&peer))
                --total;
            else
                refusal = "Too many connections from " + peer;
        }
        if (refusal.empty() && total >= FOptions.MaxClients && !EvictOldestUnopened(nullptr))
            refusal = "The server has too many clients";
        if (refusal.empty()) {
            auto session = std::make_unique<Session>();
            session->Fd = fd;
            session->Peer = std::move(peer);
            Session& s = *session;
            FSessions.push_back(std::move(session));
            try {
                s.Thread = std::thread([this, &s] { Serve(s); });
                return;
            } catch (const std::system_error&) {
                // No thread to be had (the process is at its limit): this client is told so, the
                // others go on.
                FSessions.pop_back();
                refusal = "The server cannot take another client now";
            }
        }
    }
    wire::WriteFrame(fd, wire::EncodeError("null", wire::errServerBusy, refusal),
                     wire::DeadlineIn(std::chrono::milliseconds(1000)));
    ::close(fd);
}

void TRpcServer::Serve(Session& session) {
    try {
        ServeFrames(session);
    } catch (...) {
        // A failure of the server's own (memory, a thread resource) ends this session only.
    }
    // The peer sees the end now; the descriptor itself is closed when the thread is reaped.
    ::shutdown(session.Fd, SHUT_RDWR);
    session.Done = true;
}

void TRpcServer::ServeFrames(Session& session) {
    rt::DispatchPtr module;
    std::string payload;
    const auto answerBy = [this] { return wire::DeadlineIn(FOptions.FrameTimeout); };
    while (!FStopping) {
        // An open session may wait for its next call up to the idle time; a connection that has not
        // opened one yet only up to the open time.
        uint32_t size = 0;
        wire::Deadline rest;
        wire::IoStatus s = wire::ReadFrameHeader(
            session.Fd, size, wire::DeadlineIn(module ? FOptions.IdleTimeout : FOptions.OpenTimeout),
            FOptions.FrameTimeout, rest);
        if (s != wire::IoStatus::Ok) return; // closed, idle too long, stalled halfway or failed
        if (size > FOptions.MaxFrameSize) {
            // The rest of the stream cannot be trusted to be framed: answer, then end the session.
            wire::WriteFrame(session.Fd,
                             wire::EncodeError("null", wire::errFrameTooLarge,
                                               "A frame of " + std::to_string(size) +
                                                   " bytes exceeds the limit of " +
                                                   std::to_string(FOptions.MaxFrameSize)),
                             answerBy());
            return;
        }
        Reservation held(FRequestBytes, FOptions.RequestBudget, size);
        if (!held) {
            // Read past the request rather than hold it; the session goes on.
            if (wire::SkipPayload(session.Fd, size, rest) != wire::IoStatus::Ok) return;
            if (wire::WriteFrame(session.Fd,
                                 wire::EncodeError("null", wire::errServerBusy,
                                                   "The server is busy with other requests; try again later"),
                                 answerBy()) != wire::IoStatus::Ok)
                return;
            continue;
        }
        if (wire::ReadPayload(session.Fd, payload, size, rest) != wire::IoStatus::Ok) return;
        bool end = false;
        const std::string answer = Handle(payload, module, &end);
        if (payload.capacity() > (size_t{64} << 10)) std::string().swap(payload); // no large idle buffer
        // Released before the answer leaves, so that a client that has its answer finds the budget free.
        held.Release();
        if (module && !session.Opened) {
            std::lock_guard lock(FMutex);
            session.Opened = true;
        }
        if (!answer.empty() && wire::WriteFrame(session.Fd, answer, answerBy()) != wire::IoStatus::Ok) return;
        if (end) return;
    }
}

std::string TRpcServer::Open(const wire::CallRequest& request, rt::DispatchPtr& session, bool* endSession) {
    const auto& a = request.Args;
    if (a.size() < 2 || a.size() > 3 || a[0].IsText() || !a[0].IsNumeric() || !a[1].IsText() ||
        (a.size() == 3 && !a[2].IsText()))
        return wire::EncodeError(request.IdJson, wire::errInvalidParams,
                                 "rpc.open expects the protocol version, the server name and the key");
    if (a[0].AsInteger() != wire::kProtocolVersion)
        return wire::EncodeError(request.IdJson, wire::errProtocolVersion,
                                 "Protocol version " + std::to_string(a[0].AsInteger()) +
                                     " is not served; this server speaks " +
                                     std::to_string(wire::kProtocolVersion));
    if (session)
        return wire::EncodeError(request.IdJson, wire::errInvalidRequest, "The session is already open");
    if (!FOptions.Key.empty() && !SameKey(FOptions.Key, a.size() == 3 ? a[2].AsString() : std::string())) {
        // One guess per connection.
        if (endSession) *endSession = true;
        return wire::EncodeError(request.IdJson, wire::errNotAuthorised,
                                 a.size() == 3 ? "The key is wrong" : "This server requires a key");
    }
    const std::string name = a[1].AsString();
    auto it = FModules.find(rt::UpperCase(name));
    if (it == FModules.end())
        return wire::EncodeError(request.IdJson, wire::errUnknownServer, "No server \"" + name + "\" here");
    try {
        session = it->second();
    } catch (const std::exception& e) {
        return wire::EncodeError(request.IdJson, wire::errInternal,
                                 std::string("Cannot create the server: ") + e.what());
    }
    if (!session) return wire::EncodeError(request.IdJson, wire::errInternal, "Cannot create the server");
    wire::CallResponse r;
    r.IdJson = request.IdJson;
    r.Value = rt::VarArrayOf({Variant(wire::kProtocolVersion), Variant(rt::Utf8ToUtf16(name))});
    return wire::EncodeResponse(r);
}

std::string TRpcServer::Handle(const std::string& payload, rt::DispatchPtr& session, bool* endSession) {
    wire::CallRequest request;
    try {
        request = wire::DecodeRequest(payload);
    } catch (const wire::EWireError& e) {
        return wire::EncodeError(e.IdJson(), e.Code(), e.Message());
    } catch (const std::bad_alloc&) {
        return wire::EncodeError("null", wire::errServerBusy, "The server has no memory for the request now");
    }
    if (request.IdJson.empty()) return {}; // a notification: JSON-RPC wants no answer, and it does nothing
    try {
        return Call(request, session, endSession);
    } catch (const std::bad_alloc&) {
        return wire::EncodeError(request.IdJson, wire::errServerBusy,
                                 "The server has no memory for the request now");
    }
}

std::string TRpcServer::Call(wire::CallRequest& request, rt::DispatchPtr& session, bool* endSession) {
    if (request.Method == wire::kOpenMethod) return Open(request, session, endSession);
    if (!session) return wire::EncodeError(request.IdJson, wire::errSessionNotOpen, "Call rpc.open first");

    wire::CallResponse r;
    r.IdJson = request.IdJson;
    const std::vector<Variant> sent = request.Args;
    try {
        r.Value = session->Invoke(request.Method, request.Kind, request.Args);
        r.ByRef = wire::ChangedArguments(sent, request.Args);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const rt::EOleSysError& e) {
        return wire::EncodeError(request.IdJson, wire::ErrorCodeOf(e.ErrorCode()), e.Message(), e.ClassName(),
                                 e.ErrorCode());
    } catch (const rt::Exception& e) {
        return wire::EncodeError(request.IdJson, wire::errApplication, e.Message(), e.ClassName());
    } catch (const std::exception& e) {
        return wire::EncodeError(request.IdJson, wire::errInternal, e.what());
    }
    std::string answer;
    try {
        answer = wire::EncodeResponse(r);
    } catch (const wire::EWireError& e) {
        return wire::EncodeError(request.IdJson, wire::errInternal,
                                 "The answer cannot travel: " + e.Message());
    }
    if (answer.size() > FOptions.MaxAnswerSize)
        return wire::EncodeError(request.IdJson, wire::errFrameTooLarge,
                                 "The answer of " + std::to_string(answer.size()) +
                                     " bytes exceeds the frame limit");
    return answer;
}

} // namespace appsrv
