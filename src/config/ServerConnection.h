#pragma once
// How a client reaches the application server of its configuration: the first server the client
// configuration names (address and port), bounded waits, and the remote module either created in this
// process (the local address) or opened over TCP. The option form and the host shell take these steps
// alike.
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
// they are when the configuration names none) and bounds its waits.
void UseConfiguredServer(rt::TSocketConnection& Connection, const TMarshalIniC& Config);

// Whether Config names an application server at all.
bool HasConfiguredServer(const TMarshalIniC& Config);

// The remote module Connection names (ServerName): on the local address the object created in this
// process by its program id (through the registry) and attached to the connection; otherwise a TCP
// session, which sends the connection's key. Unassigned when the session did not open. Raises the
// platform's exceptions (rt::Exception) when the object cannot be created or the server not reached.
rt::Variant ConnectAppServer(rt::TSocketConnection& Connection);

} // namespace kvx
