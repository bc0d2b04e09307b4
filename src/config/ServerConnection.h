#pragma once
// How a client reaches the application server of its configuration: the first server the client
// configuration names (address and port), bounded waits, and the remote module either created in this
// process (the local address) or opened over TCP; when that server cannot be reached, the configuration's
// other servers in their order. The option form and the host shell take these steps alike.
#include "config/MarshalINI.h"
#include "core/Variant.h"

namespace rt {
class TSocketConnection;
}

namespace kvx {

// Bounds on waiting for the application server: making the connection, and each call's answer.
inline constexpr int ServerConnectTimeoutMs = 5000;
inline constexpr int ServerCallTimeoutMs = 30000;

// Closes Connection, points it at the first application server of Config (address and port; left as
// they are when the configuration names none), gives it the configuration's server key and bounds its
// waits.
void UseConfiguredServer(rt::TSocketConnection& Connection, const TMarshalIniC& Config);

// Whether Config names an application server at all.
bool HasConfiguredServer(const TMarshalIniC& Config);

// The remote module Connection names (ServerName): on the local address the object created in this
// process by its program id (through the registry) and attached to the connection; otherwise a TCP
// session, which sends the connection's key. Unassigned when the session did not open. Raises the
// platform's exceptions (rt::Exception) when the object cannot be created or the server not reached.
//
// Servers is the configuration's server list (TMarshalIniC::Servers). When Connection's own server
// cannot be reached at all, its other remote servers are tried in their order and the connection is
// left on the first that answers. Passed over: the local address (a module in this process keeps data of
// its own), empty hosts and the server already tried. A server that is reached but refuses the session
// is not passed over: the refusal is the answer. When none answers, Connection is back on its own server
// and that server's error is raised.
rt::Variant ConnectAppServer(rt::TSocketConnection& Connection, const rt::Variant& Servers = rt::Variant());

} // namespace kvx
