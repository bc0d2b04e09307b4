#include "config/ServerConnection.h"

#include "automation/ComObj.h"
#include "data/SocketConnection.h"
#include "support/LibStrs.h"

#include <chrono>

namespace kvx {

bool HasConfiguredServer(const TMarshalIniC& Config) {
    const rt::Variant& servers = Config.Servers;
    return servers.IsArray() && servers.DimCount() == 2 && servers.ElementCount() > 0;
}

void UseConfiguredServer(rt::TSocketConnection& Connection, const TMarshalIniC& Config) {
    Connection.Close();
    if (HasConfiguredServer(Config)) {
        const rt::Variant& servers = Config.Servers;
        Connection.SetAddress(rt::VarToStr(servers(0, 0)));
        Connection.SetObjectBroker(nullptr);
        Connection.SetPort(servers(1, 0).AsInteger());
    }
    // Every wait on the server is bounded: an unreachable or silent server fails the caller instead of
    // holding it.
    Connection.SetConnectTimeout(std::chrono::milliseconds(ServerConnectTimeoutMs));
    Connection.SetCallTimeout(std::chrono::milliseconds(ServerCallTimeoutMs));
}

rt::Variant ConnectAppServer(rt::TSocketConnection& Connection) {
    if (Connection.Connected()) Connection.Close();
    if (IsLocalHost(Connection.Address())) {
        const rt::Variant server = rt::CreateOleObject(Connection.ServerName());
        Connection.SetAppServer(server);
        return server;
    }
    Connection.Open();
    return Connection.Connected() ? Connection.AppServer() : rt::Variant();
}

} // namespace kvx
