#include "RpcServer.h"
#include "ServerWords.h"
#include "core/SysUtils.h"

#include "automation/Dispatch.h"
#include "data/WireSocket.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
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

// Requests up to this size may use the whole budget, larger ones all but a reserve.
constexpr size_t kSmallRequest = size_t{64} << 10;
// An answer may always hold this much (when the budget has it): the parts a module answers in (the
// scheme provider's 512 KiB) fit whatever the budget.
constexpr size_t kMinAnswerShare = size_t{1} << 20;
// A request that held this much of the budget gives its memory back to the system once it is answered.
constexpr size_t kTrimAfter = size_t{1} << 20;

void GiveBackMemory() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

std::string Milliseconds(std::chrono::milliseconds ms) {
    return std::to_string(ms.count()) + " ms";
}

// The connection's words for a session's language (null or none: as always, English).
const TServerWords& WordsOf(const std::optional<kvx::TextLanguage>* language) {
    return ServerWordsOf(RefusalLanguage(language ? *language : std::nullopt));
}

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
        for (auto& s : FSessions)
            if (s->Fd >= 0) ::shutdown(s->Fd, SHUT_RDWR);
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
    }
}

// The memory of one frame counted against the server's budget while the request is held: its bytes
// first, then what decoding and serving it take, then its answer until it is sent.
class TRpcServer::Reservation {
public:
    Reservation(std::atomic<size_t>& used, size_t budget, size_t bytes) : FUsed(used), FBudget(budget) {
        FHeld = Add(bytes);
    }
    ~Reservation() { Release(); }
    // bytes more, when the budget has them.
    bool Grow(size_t bytes) { return FHeld && Add(bytes); }
    // Only bytes (at most what is held) count on: the rest is done with.
    void Keep(size_t bytes) {
        if (!FHeld || bytes >= FBytes) return;
        FUsed -= FBytes - bytes;
        FBytes = bytes;
    }
    // The request is done with: its bytes count no more.
    void Release() {
        if (FHeld) FUsed -= FBytes;
        FHeld = false;
        FBytes = 0;
    }
    // The most held at once.
    size_t Peak() const { return FPeak; }
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;
    explicit operator bool() const { return FHeld; }

private:
    bool Add(size_t bytes) {
        size_t now = FUsed.load();
        do {
            if (bytes > FBudget || now > FBudget - bytes) return false;
        } while (!FUsed.compare_exchange_weak(now, now + bytes));
        FBytes += bytes;
        FPeak = std::max(FPeak, FBytes);
        return true;
    }

    std::atomic<size_t>& FUsed;
    size_t FBudget;
    size_t FBytes = 0;
    size_t FPeak = 0;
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
        if (s->Done || s->Evicted || s->Opened || s->KeyRefused || (peer && s->Peer != *peer)) continue;
        s->Evicted = true;
        ::shutdown(s->Fd, SHUT_RDWR); // its thread sees the end and finishes
        return true;
    }
    return false;
}

bool TRpcServer::EvictLongestIdle(const std::string& peer) {
    Session* longest = nullptr;
    for (auto& s : FSessions) {
        if (s->Done || s->Evicted || !s->Opened || !s->IdleSince || s->Peer != peer) continue;
        if (!longest || *s->IdleSince < *longest->IdleSince) longest = s.get();
    }
    if (!longest) return false;
    longest->Evicted = true;
    ::shutdown(longest->Fd, SHUT_RDWR);
    Report("Closed the session of " + peer + " idle for " +
           Milliseconds(
               std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - *longest->IdleSince)) +
           " to make room for a new connection");
    return true;
}

std::string TRpcServer::BusiestPeer() {
    std::map<std::string, size_t> count;
    for (auto& s : FSessions)
        if (!s->Done && !s->Evicted) ++count[s->Peer];
    std::string busiest;
    size_t most = 0;
    for (const auto& [peer, n] : count)
        if (n > most) {
            busiest = peer;
            most = n;
        }
    return busiest;
}

void TRpcServer::Report(const std::string& message) {
    if (FOptions.Log) FOptions.Log(message);
}

void TRpcServer::Refuse(const std::string& reason) {
    if (FOptions.Refused) FOptions.Refused(reason);
}

void TRpcServer::Admit(int fd) {
    wire::PrepareSocket(fd);
    wire::SetKeepAlive(fd, 60, 10, 6); // a peer gone without a word is noticed within two minutes
    std::string peer = wire::PeerAddress(fd);
    Reap(false);
    std::string refusal, reason;
    {
        std::lock_guard lock(FMutex);
        size_t total = 0, fromPeer = 0;
        for (auto& s : FSessions) {
            if (s->Done || s->Evicted) continue;
            ++total;
            if (s->Peer == peer) ++fromPeer;
        }
        if (fromPeer >= FOptions.MaxClientsPerPeer) {
            if (EvictOldestUnopened(&peer) || EvictLongestIdle(peer))
                --total;
            else
                refusal = "Too many connections from " + peer, reason = "too_many_from_peer";
        }
        if (refusal.empty() && total >= FOptions.MaxClients && !EvictOldestUnopened(nullptr) &&
            !EvictLongestIdle(peer) && !EvictLongestIdle(BusiestPeer()))
            refusal = "The server has too many clients", reason = "too_many_clients";
        if (refusal.empty()) {
            auto session = std::make_unique<Session>();
            session->Fd = fd;
            session->Peer = std::move(peer);
            Session& s = *session;
            FSessions.push_back(std::move(session));
            try {
                s.Thread = std::thread([this, &s] { Serve(s); });
                if (FOptions.Connected) FOptions.Connected(s.Peer);
                return;
            } catch (const std::system_error&) {
                // No thread to be had (the process is at its limit): this client is told so, the
                // others go on.
                FSessions.pop_back();
                refusal = "The server cannot take another client now", reason = "too_many_clients";
            }
        }
    }
    Report("Connection of " + peer + " refused: " + refusal);
    Refuse(reason);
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
    // Closed at once, not when the thread is reaped: a peer still sending (an oversized first frame)
    // is cut off now rather than left filling the connection until its own timeout. Under the lock, so
    // that nobody shuts down a descriptor number that is given to someone else meanwhile.
    {
        std::lock_guard lock(FMutex);
        ::close(session.Fd);
        session.Fd = -1;
        session.Done = true;
    }
}

void TRpcServer::SetIdle(Session& session, bool idle) {
    std::lock_guard lock(FMutex);
    if (!idle)
        session.IdleSince.reset();
    else if (!session.IdleSince)
        session.IdleSince = Steady::now();
}

void TRpcServer::ServeFrames(Session& session) {
    rt::DispatchPtr module;
    std::optional<kvx::TextLanguage> language;
    std::string payload;
    const auto answerBy = [this] { return wire::DeadlineIn(FOptions.FrameTimeout); };
    while (!FStopping) {
        // An open session may wait for its next call up to the idle time; a connection that has not
        // opened one yet only up to the open time, and may send only a small frame.
        uint32_t size = 0;
        wire::Deadline rest;
        if (module) SetIdle(session, true);
        wire::IoStatus s = wire::ReadFrameHeader(
            session.Fd, size, wire::DeadlineIn(module ? FOptions.IdleTimeout : FOptions.OpenTimeout),
            FOptions.FrameTimeout, rest);
        if (module) SetIdle(session, false);
        if (s != wire::IoStatus::Ok) return; // closed, idle too long, stalled halfway or failed
        if (FOptions.Request) FOptions.Request();
        const size_t limit =
            module ? FOptions.MaxFrameSize : std::min(FOptions.MaxOpenFrameSize, FOptions.MaxFrameSize);
        if (size > limit) {
            Refuse("frame_too_large");
            // The rest of the stream cannot be trusted to be framed: answer, then end the session.
            const std::string refusal =
                module ? kvx::FillText(ServerWordsOf(RefusalLanguage(language)).FrameTooLarge,
                                       {std::to_string(size), std::to_string(limit)})
                       : "A frame of " + std::to_string(size) + " bytes exceeds the limit of " +
                             std::to_string(limit) + " before a session is open";
            wire::WriteFrame(session.Fd, wire::EncodeError("null", wire::errFrameTooLarge, refusal),
                             answerBy());
            return;
        }
        // A part of the budget is kept for small requests, so that large ones, however many, do not
        // shut out an ordinary call.
        const size_t budget = FOptions.RequestBudget;
        const size_t reserve = std::min(budget / 8, budget - std::min(budget, FOptions.MaxFrameSize));
        Reservation held(FRequestBytes, size <= kSmallRequest ? budget : budget - reserve, size);
        if (!held) {
            // Read past the request rather than hold it; the session goes on.
            Refuse("busy");
            if (wire::SkipPayload(session.Fd, size, rest) != wire::IoStatus::Ok) return;
            if (wire::WriteFrame(session.Fd,
                                 wire::EncodeError("null", wire::errServerBusy,
                                                   ServerWordsOf(RefusalLanguage(language)).Busy),
                                 answerBy()) != wire::IoStatus::Ok)
                return;
            continue;
        }
        if (wire::ReadPayload(session.Fd, payload, size, rest) != wire::IoStatus::Ok) return;
        bool end = false;
        const std::string answer = HandleFrame(
            payload, module, &end,
            {session.Peer, [&held](size_t bytes) { return held.Grow(bytes); }, &language, &session});
        if (payload.capacity() > (size_t{64} << 10)) std::string().swap(payload); // no large idle buffer
        // Only the answer counts on until it has left, so that a client that has its answer finds the
        // rest of the budget free.
        held.Keep(answer.size());
        if (module && !session.Opened) {
            std::lock_guard lock(FMutex);
            session.Opened = true;
        }
        // Waiting for the next call begins once the answer is handed over.
        if (module) SetIdle(session, true);
        const bool sent =
            answer.empty() || wire::WriteFrame(session.Fd, answer, answerBy()) == wire::IoStatus::Ok;
        held.Release();
        // Memory is given back after a large request, and once more when the last request in flight
        // ends after one: the memory of requests that ended before is free only then.
        if (held.Peak() >= kTrimAfter) {
            FTrimWanted = true;
            GiveBackMemory();
        }
        if (FRequestBytes.load() == 0 && FTrimWanted.exchange(false)) GiveBackMemory();
        if (!sent || end) return;
    }
}

bool TRpcServer::KeyAccepted(const std::string& given, const FrameContext& context) {
    // The right key is never kept waiting, whatever others got wrong: it is checked as it comes.
    if (SameKey(FOptions.Key, given)) return true;
    // A wrong one costs its own connection: it is answered after the delay, and after the wrong keys
    // before it (of any address), one an interval; meanwhile the connection holds its place, so that
    // nobody guesses faster than the connections they may hold are answered.
    if (context.Owner) {
        std::lock_guard lock(FMutex);
        context.Owner->KeyRefused = true;
    }
    Steady::time_point turn;
    const Steady::time_point now = Steady::now();
    {
        std::lock_guard lock(FKeyMutex);
        turn = std::max(now + FOptions.KeyDelay, FNextKeyFailure);
        FNextKeyFailure = turn + FOptions.KeyFailureInterval;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(turn - now);
    Report(std::string(given.empty() ? "No key" : "Wrong key") + " from " + context.Peer + "; answered in " +
           Milliseconds(wait));
    if (wait.count() > 0) Pause(wait);
    return false;
}

std::string TRpcServer::Open(const wire::CallRequest& request, rt::DispatchPtr& session, bool* endSession,
                             const FrameContext& context) {
    const auto& a = request.Args;
    // Worded in the language this request names, else the open session's, else the server's default.
    std::optional<kvx::TextLanguage> named = kvx::LanguageOfCodePage(request.CodePage);
    if (!named && context.Language) named = *context.Language;
    const TServerWords& words = ServerWordsOf(RefusalLanguage(named));
    if (a.size() < 2 || a.size() > 3 || a[0].IsText() || !a[0].IsNumeric() || !a[1].IsText() ||
        (a.size() == 3 && !a[2].IsText()))
        return wire::EncodeError(request.IdJson, wire::errInvalidParams, words.OpenArguments);
    if (a[0].AsInteger() != wire::kProtocolVersion) {
        Refuse("protocol_version");
        Report("Session of " + context.Peer + " not opened: protocol version " +
               std::to_string(a[0].AsInteger()));
        return wire::EncodeError(
            request.IdJson, wire::errProtocolVersion,
            kvx::FillText(words.ProtocolVersion,
                          {std::to_string(a[0].AsInteger()), std::to_string(wire::kProtocolVersion)}));
    }
    if (session) return wire::EncodeError(request.IdJson, wire::errInvalidRequest, words.AlreadyOpen);
    if (!FOptions.Key.empty() && !KeyAccepted(a.size() == 3 ? a[2].AsString() : std::string(), context)) {
        // One guess per connection.
        Refuse(a.size() == 3 ? "wrong_key" : "no_key");
        if (endSession) *endSession = true;
        return wire::EncodeError(request.IdJson, wire::errNotAuthorised,
                                 a.size() == 3 ? words.WrongKey : words.NeedKey);
    }
    const std::string name = a[1].AsString();
    // Every session that does not open is reported with its peer, so that the administrator sees which
    // workstation is turned away and why.
    // The log reads in English, the client in its language.
    const auto refuse = [&](int code, const std::string& reason, const std::string& told) {
        Refuse(code == wire::errUnknownServer ? "unknown_server" : "server_failed");
        Report("Session of " + context.Peer + " not opened: " + reason);
        return wire::EncodeError(request.IdJson, code, told);
    };
    auto it = FModules.find(rt::UpperCase(name));
    if (it == FModules.end())
        return refuse(wire::errUnknownServer, "No server \"" + name + "\" here",
                      kvx::FillText(words.NoServer, {name}));
    try {
        session = it->second();
    } catch (const std::exception& e) {
        return refuse(wire::errInternal, std::string("Cannot create the server: ") + e.what(),
                      kvx::FillText(words.CannotCreateBecause, {e.what()}));
    }
    if (!session) return refuse(wire::errInternal, "Cannot create the server", words.CannotCreate);
    // The language the client named: the connection's refusals and the module's reasons are worded in it.
    if (const auto language = kvx::LanguageOfCodePage(request.CodePage)) {
        if (context.Language) *context.Language = language;
        if (auto* aware = dynamic_cast<TSessionLanguageAware*>(session.get()))
            aware->SetSessionLanguage(*language);
    }
    if (FOptions.SessionOpened) FOptions.SessionOpened(context.Peer, name);
    wire::CallResponse r;
    r.IdJson = request.IdJson;
    r.Value = rt::VarArrayOf({Variant(wire::kProtocolVersion), Variant(rt::Utf8ToUtf16(name))});
    return wire::EncodeResponse(r);
}

std::string TRpcServer::Handle(const std::string& payload, rt::DispatchPtr& session, bool* endSession) {
    return HandleFrame(payload, session, endSession, {});
}

std::string TRpcServer::HandleFrame(const std::string& payload, rt::DispatchPtr& session, bool* endSession,
                                    const FrameContext& context) {
    wire::CallRequest request;
    try {
        request = wire::DecodeRequest(payload, {0, context.Take});
    } catch (const wire::EWireError& e) {
        return wire::EncodeError(e.IdJson(), e.Code(), e.Message());
    } catch (const std::bad_alloc&) {
        return wire::EncodeError("null", wire::errServerBusy, WordsOf(context.Language).NoMemory);
    }
    if (request.IdJson.empty()) return {}; // a notification: JSON-RPC wants no answer, and it does nothing
    try {
        return Call(request, session, endSession, context);
    } catch (const std::bad_alloc&) {
        return wire::EncodeError(request.IdJson, wire::errServerBusy, WordsOf(context.Language).NoMemory);
    }
}

std::string TRpcServer::Call(wire::CallRequest& request, rt::DispatchPtr& session, bool* endSession,
                             const FrameContext& context) {
    if (request.Method == wire::kOpenMethod) return Open(request, session, endSession, context);
    if (!session) return wire::EncodeError(request.IdJson, wire::errSessionNotOpen, "Call rpc.open first");

    const TServerWords& words = WordsOf(context.Language);
    // The arguments as sent are kept to tell which ones the call changed: arrays share their elements
    // with the copy, texts are copied.
    size_t copied = 0;
    for (const Variant& a : request.Args)
        if (a.VarType() == rt::varString)
            copied += a.AsString().size();
        else if (a.VarType() == rt::varOleStr)
            copied += 2 * a.AsWideString().size();
    if (copied > 0 && context.Take && !context.Take(copied))
        return wire::EncodeError(request.IdJson, wire::errServerBusy, words.NoRoomForCall);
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
    // One session's answer holds at most an eighth of the budget (at least kMinAnswerShare) until it has
    // left: a client that does not read keeps that share, not the memory everyone else's answers need.
    const size_t share = std::max(FOptions.RequestBudget / 8, kMinAnswerShare);
    if (answer.size() > std::min(FOptions.MaxAnswerSize, share))
        return wire::EncodeError(
            request.IdJson, wire::errFrameTooLarge,
            kvx::FillText(words.AnswerTooLarge, {std::to_string(answer.size()),
                                                 std::to_string(std::min(FOptions.MaxAnswerSize, share))}));
    // The answer is held until the client has taken it: a client that does not read cannot pin more
    // than the budget allows.
    if (context.Take && !context.Take(answer.size()))
        return wire::EncodeError(request.IdJson, wire::errServerBusy,
                                 kvx::FillText(words.NoRoomForAnswer, {std::to_string(answer.size())}));
    return answer;
}

} // namespace appsrv
