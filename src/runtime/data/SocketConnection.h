#pragma once
// The platform's socket connection to an application server: address, port, the remote module's name
// (ServerName), Connected, and AppServer, the remote module as an automation object. Calls on AppServer
// travel over TCP (see data/WireCodec.h); by-reference arguments come back into the caller's vector.
// An application-server object created in this process can be attached instead (SetAppServer): AppServer
// is then that object and no socket is used.
//
// A component (owner, Name) so that form resources can declare it. Published: Address, Port, ServerName,
// ServerGUID and SupportCallbacks (kept only), Connected (from a resource it takes effect in Loaded).
#include "automation/Dispatch.h"
#include "core/Exceptions.h"
#include "core/Variant.h"

#include "classes/Component.h"
#include "data/WireCodec.h"

#include <chrono>
#include <memory>
#include <string>

namespace rt {

// The server was reached but refused the session's key (a missing or wrong one): the workstation's
// configuration, not the network, is to be looked at. Its texts and class name are those of
// ESocketConnectionError.
class ESocketKeyRefusedError : public ESocketConnectionError {
public:
    using ESocketConnectionError::ESocketConnectionError;
};

class TWireChannel; // one open TCP session (SocketConnection.cpp)

// The platform's simple object broker: a list of servers a connection may choose from. Declared by form
// resources; a connection with a broker still connects to its own Address and Port.
class TSimpleObjectBroker : public TComponent {
    KVRT_CLASS(TSimpleObjectBroker, TComponent)
public:
    explicit TSimpleObjectBroker(TComponent* AOwner = nullptr) : TComponent(AOwner) {}
    bool LoadBalanced() const { return FLoadBalanced; }
    void SetLoadBalanced(bool value) { FLoadBalanced = value; }

private:
    bool FLoadBalanced = false;
};

class TSocketConnection : public TComponent {
    KVRT_CLASS(TSocketConnection, TComponent)
public:
    explicit TSocketConnection(TComponent* AOwner = nullptr) : TComponent(AOwner) {}
    ~TSocketConnection() override;
    TSocketConnection(const TSocketConnection&) = delete;
    TSocketConnection& operator=(const TSocketConnection&) = delete;

    const std::string& Address() const { return FAddress; }
    void SetAddress(const std::string& address);
    int Port() const { return FPort; }
    void SetPort(int port);
    const std::string& ServerName() const { return FServerName; }
    void SetServerName(const std::string& name);
    // Kept for the resource; the wire protocol names the module by ServerName only.
    const std::string& ServerGUID() const { return FServerGUID; }
    void SetServerGUID(const std::string& guid) { FServerGUID = guid; }
    // Kept for the resource; the connection never carries server-to-client calls.
    bool SupportCallbacks() const { return FSupportCallbacks; }
    void SetSupportCallbacks(bool value) { FSupportCallbacks = value; }
    // Kept for the resource (see TSimpleObjectBroker).
    TSimpleObjectBroker* ObjectBroker() const { return FObjectBroker.get(); }
    void SetObjectBroker(TSimpleObjectBroker* broker) { FObjectBroker = broker; }

    // The key a server may require at the start of a session. Empty (the default): the environment's
    // KVX_APPSERVER_KEY, and when that is unset too, no key is sent. Not published: a key does not
    // belong in a form resource.
    const std::string& Key() const { return FKey; }
    void SetKey(const std::string& key);

    // The user-interface code page the session is opened with ("936", "950", "437"): the server answers
    // in its language. Empty (the default): none is named, and the server answers as it always has.
    const std::string& CodePage() const { return FCodePage; }
    void SetCodePage(const std::string& codePage);

    // Bounds on waiting: for the TCP connection to be made, and for each call's answer. A server that
    // does not answer in time gives ESocketConnectionError and the connection is closed.
    std::chrono::milliseconds ConnectTimeout() const { return FConnectTimeout; }
    void SetConnectTimeout(std::chrono::milliseconds t) { FConnectTimeout = t; }
    std::chrono::milliseconds CallTimeout() const { return FCallTimeout; }
    void SetCallTimeout(std::chrono::milliseconds t) { FCallTimeout = t; }

    // Connects to Address:Port and opens a session with the module ServerName. Raises
    // ESocketUnreachableError when no connection could be made, ESocketKeyRefusedError when the server
    // refuses the key (Key, or none), ESocketConnectionError when it refuses the session otherwise.
    void Open();
    void Close();
    bool Connected() const;
    void SetConnected(bool value);

    // The application server: the attached local object, else the remote module of the open session,
    // else unassigned.
    Variant AppServer() const;
    // Attaches a server object created in this process (the local-address case); unassigned detaches.
    void SetAppServer(const Variant& server);
    bool HasLocalServer() const { return FLocalServer.VarType() == varDispatch; }

    void Loaded() override;

private:
    void CheckClosed(const char* what) const;

    std::string FAddress;
    int FPort = wire::kDefaultPort;
    std::string FServerName;
    std::string FServerGUID;
    std::string FKey;
    std::string FCodePage;
    bool FSupportCallbacks = true;
    bool FStreamedConnected = false;
    std::chrono::milliseconds FConnectTimeout{10000};
    std::chrono::milliseconds FCallTimeout{60000};
    TComponentPtr<TSimpleObjectBroker> FObjectBroker;
    Variant FLocalServer;
    std::shared_ptr<TWireChannel> FChannel;
    Variant FRemoteServer; // the proxy over FChannel
};

} // namespace rt
