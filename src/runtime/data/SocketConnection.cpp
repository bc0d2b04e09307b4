/*
 * Opens a TCP session with an application server's module and exposes it as an automation object.
 * Open connects and sends the open call with the protocol version, the server name and an optional
 * key. Only when that call succeeds does it keep the TWireChannel and wrap it in a TRemoteModule
 * held as FRemoteServer. Each Invoke on that object becomes one TWireChannel::Call, whose returned
 * by-reference values are copied back into the caller's arguments. AppServer prefers a locally
 * attached server, and the address, port, server name, key and code page can change only while
 * closed.
 */
#include "data/SocketConnection.h"

#include "data/WireSocket.h"

#include <cstdlib>
#include <mutex>
#include <unistd.h>

namespace rt {

// One TCP session with a server's module. Calls are serialised: one request, then its answer. After a
// transport failure the channel is closed for good and every later call fails at once.
class TWireChannel {
public:
    // The channel owns fd from here on and closes it in Close or on destruction.
    TWireChannel(int fd, std::chrono::milliseconds callTimeout) : FFd(fd), FCallTimeout(callTimeout) {}
    ~TWireChannel() { Close(); }

    // Calling this again does nothing, because CloseLocked leaves FFd at -1.
    void Close() {
        std::lock_guard lock(FMutex);
        CloseLocked();
    }

    bool IsOpen() {
        std::lock_guard lock(FMutex);
        return FFd >= 0;
    }

    // Sends one call and waits for its answer. Transport faults raise ESocketConnectionError; an error
    // answer raises EOleException with the server's message.
    // codePage: rpc.open's, the language the server is to answer in (none: not named).
    wire::CallResponse Call(const std::string& method, DispatchKind kind, const std::vector<Variant>& args,
                            const std::string& codePage = std::string()) {
        // The mutex is held across both the write and the read, so concurrent calls on one channel
        // wait their turn and their answers cannot interleave.
        std::lock_guard lock(FMutex);
        if (FFd < 0) throw ESocketConnectionError("Not connected to the application server");
        wire::CallRequest request;
        // Ids count up from 1 per channel as decimal text, and the answer's id is compared as
        // text.
        request.IdJson = std::to_string(++FNextId);
        request.Method = method;
        request.Kind = kind;
        request.Args = args;
        request.CodePage = codePage;
        const std::string frame = wire::EncodeRequest(request); // a dispatch argument raises here
        // One deadline covers both sending and reading, so FCallTimeout bounds the whole call
        // rather than each half.
        const wire::Deadline deadline = wire::DeadlineIn(FCallTimeout);
        wire::IoStatus s = wire::WriteFrame(FFd, frame, deadline);
        // Fail closes the socket before throwing, so this call and every later one on the channel
        // fail.
        if (s != wire::IoStatus::Ok) Fail("sending the call of \"" + method + "\"", s);
        std::string answer;
        s = wire::ReadFrame(FFd, answer, wire::kMaxFrameSize, deadline, FCallTimeout, nullptr,
                            wire::kAnswerSpin);
        if (s != wire::IoStatus::Ok) Fail("waiting for the answer to \"" + method + "\"", s);
        wire::CallResponse response;
        try {
            response = wire::DecodeResponse(answer);
        } catch (const wire::EWireError& e) {
            // An answer that cannot be decoded ends the session just as a transport fault does.
            CloseLocked();
            throw ESocketConnectionError("Unreadable answer from the application server: " + e.Message());
        }
        if (response.IdJson == request.IdJson) {
            // Only the open call turns errNotAuthorised into ESocketKeyRefusedError; on any other
            // method that code goes to RaiseCallError like other error answers.
            if (!response.Ok && request.Method == wire::kOpenMethod &&
                response.ErrorCode == wire::errNotAuthorised) {
                CloseLocked(); // the server ends the connection after a refused key
                throw ESocketKeyRefusedError("The application server refused the session: " +
                                             response.ErrorMessage);
            }
            if (!response.Ok) wire::RaiseCallError(response);
            return response;
        }
        // A busy server read past the call without looking at it (so its answer has no id) and keeps the
        // session: this call failed, the next may succeed.
        if (!response.Ok && response.IdJson == "null" && response.ErrorCode == wire::errServerBusy &&
            request.Method != wire::kOpenMethod)
            throw EOleException(response.ErrorMessage);
        // Any other mismatched answer ends the session, because the stream can no longer be
        // matched to calls.
        CloseLocked();
        // An error without an id is about the frame itself (too large, server busy): its text, in the
        // session's language, says more than a mismatch would.
        if (!response.Ok && response.IdJson == "null") throw ESocketConnectionError(response.ErrorMessage);
        throw ESocketConnectionError("The application server answered another call");
    }

private:
    // Fail always throws, and it must run with FMutex held, since it uses CloseLocked.
    [[noreturn]] void Fail(const std::string& what, wire::IoStatus s) {
        CloseLocked();
        throw ESocketConnectionError("Application server connection failed while " + what + ": " +
                                     wire::IoStatusText(s));
    }

    // The caller must hold FMutex, as Close and Call do.
    void CloseLocked() {
        if (FFd >= 0) ::close(FFd);
        FFd = -1;
    }

    std::mutex FMutex;
    int FFd;
    std::chrono::milliseconds FCallTimeout;
    int64_t FNextId = 0;
};

namespace {

// The remote module as an automation object: Invoke is a call over the channel.
class TRemoteModule : public IDispatch {
public:
    TRemoteModule(std::shared_ptr<TWireChannel> channel, std::string serverName)
        : FChannel(std::move(channel)), FServerName(std::move(serverName)) {}

    // The call runs under the channel's mutex, so Invoke calls from several threads are
    // serialised.
    Variant Invoke(const std::string& name, DispatchKind kind, std::vector<Variant>& args) override {
        wire::CallResponse r = FChannel->Call(name, kind, args);
        for (auto& [index, value] : r.ByRef)
            if (index < args.size()) args[index] = std::move(value);
        return std::move(r.Value);
    }

    // The reported class name is the server name the session was opened with.
    std::string DispatchClassName() const override { return FServerName; }

private:
    std::shared_ptr<TWireChannel> FChannel;
    std::string FServerName;
};

} // namespace

KVRT_PUBLISHED(TSimpleObjectBroker) {
    P.Property("LoadBalanced", &TSimpleObjectBroker::LoadBalanced, &TSimpleObjectBroker::SetLoadBalanced);
}

KVRT_PUBLISHED(TSocketConnection) {
    P.Property("ObjectBroker", &TSocketConnection::ObjectBroker, &TSocketConnection::SetObjectBroker);
    P.Property("Address", &TSocketConnection::FAddress, &TSocketConnection::SetAddress);
    P.Property("Port", &TSocketConnection::FPort, &TSocketConnection::SetPort);
    P.Property("ServerGUID", &TSocketConnection::FServerGUID, &TSocketConnection::SetServerGUID);
    P.Property("ServerName", &TSocketConnection::FServerName, &TSocketConnection::SetServerName);
    P.Property("SupportCallbacks", &TSocketConnection::FSupportCallbacks,
               &TSocketConnection::SetSupportCallbacks);
    // Connected goes through SetConnected, so a value read from a resource is deferred until
    // Loaded.
    P.Property("Connected", &TSocketConnection::Connected, &TSocketConnection::SetConnected);
}

TSocketConnection::~TSocketConnection() {
    Close();
}

void TSocketConnection::CheckClosed(const char* what) const {
    // Only the setters that call this check are guarded; the GUID, callback and broker setters
    // accept changes at any time.
    if (Connected())
        throw ESocketConnectionError(std::string("Cannot change ") + what + " of an open connection");
}

void TSocketConnection::SetAddress(const std::string& address) {
    CheckClosed("the address");
    FAddress = address;
}

void TSocketConnection::SetPort(int port) {
    CheckClosed("the port");
    FPort = port;
}

void TSocketConnection::SetServerName(const std::string& name) {
    CheckClosed("the server name");
    FServerName = name;
}

void TSocketConnection::SetKey(const std::string& key) {
    CheckClosed("the key");
    FKey = key;
}

void TSocketConnection::SetCodePage(const std::string& codePage) {
    CheckClosed("the code page");
    FCodePage = codePage;
}

void TSocketConnection::Open() {
    // A channel closed by a failed call no longer counts as connected, so Open builds a fresh
    // channel instead of returning.
    if (Connected()) return;
    if (FServerName.empty()) throw ESocketConnectionError("No server name given for the connection");
    std::string error;
    // An empty address means the loopback host.
    const int fd = wire::ConnectTcp(FAddress.empty() ? "127.0.0.1" : FAddress, FPort, FConnectTimeout, error);
    if (fd < 0) throw ESocketUnreachableError("Cannot connect to the application server: " + error);
    auto channel = std::make_shared<TWireChannel>(fd, FCallTimeout);
    // The open arguments go in order: protocol version, server name, then the key when there is
    // one.
    std::vector<Variant> open = {Variant(wire::kProtocolVersion), Variant(Utf8ToUtf16(FServerName))};
    std::string key = FKey;
    // An explicit Key wins over the environment variable; when both are empty, no key argument is
    // sent.
    if (key.empty())
        if (const char* k = std::getenv("KVX_APPSERVER_KEY"); k) key = k;
    if (!key.empty()) open.push_back(Variant(Utf8ToUtf16(key)));
    // If the open call throws, the local channel is destroyed and its socket closed, and FChannel
    // keeps its old value.
    try {
        channel->Call(wire::kOpenMethod, DispatchKind::Method, open, FCodePage);
    } catch (const EOleException& e) {
        // Error answers from the server surface here as ESocketConnectionError; a refused key is
        // already ESocketKeyRefusedError and passes through this catch.
        throw ESocketConnectionError("The application server refused the session: " + e.Message());
    }
    // FChannel is set only after the open call succeeds, so a failed Open leaves Connected false.
    FChannel = std::move(channel);
    FRemoteServer = Variant(DispatchPtr(std::make_shared<TRemoteModule>(FChannel, FServerName)));
}

void TSocketConnection::Close() {
    // The channel is closed explicitly because copies of AppServer may still hold the proxy; their
    // later calls then fail with "Not connected".
    if (FChannel) FChannel->Close();
    FChannel.reset();
    FRemoteServer = Variant();
}

bool TSocketConnection::Connected() const {
    // FChannel can outlive a transport failure, so this also asks whether the socket is still
    // open.
    return FChannel && FChannel->IsOpen();
}

void TSocketConnection::SetConnected(bool value) {
    // While a resource is loading, the value is only remembered, and Loaded opens the connection
    // afterwards.
    if (IsLoading()) {
        FStreamedConnected = value;
        return;
    }
    if (value)
        Open();
    else
        Close();
}

void TSocketConnection::Loaded() {
    inherited::Loaded();
    if (FStreamedConnected) {
        // The flag is cleared before Open, so an Open that throws does not leave it set.
        FStreamedConnected = false;
        Open();
    }
}

Variant TSocketConnection::AppServer() const {
    if (HasLocalServer()) return FLocalServer;
    if (Connected()) return FRemoteServer;
    return Variant();
}

void TSocketConnection::SetAppServer(const Variant& server) {
    // An unassigned value detaches the local server, and any other value that is not a dispatch
    // object is rejected.
    if (!server.IsEmpty() && server.VarType() != varDispatch)
        throw EOleError("The application server must be an automation object");
    FLocalServer = server;
}

} // namespace rt
