#include "config/ServerConnection.h"

#include "automation/ComObj.h"
#include "data/SocketConnection.h"
#include "support/LibStrs.h"

#include <chrono>

namespace kvx {

namespace {

// Whether Servers is a server list of the configuration's shape with at least one server.
bool IsServerList(const rt::Variant& Servers) {
    return Servers.IsArray() && Servers.DimCount() == 2 && Servers.ElementCount() > 0;
}

} // namespace

bool HasConfiguredServer(const TMarshalIniC& Config) {
    return IsServerList(Config.Servers);
}

void UseConfiguredServer(rt::TSocketConnection& Connection, const TMarshalIniC& Config) {
    Connection.Close();
    if (HasConfiguredServer(Config)) {
        const rt::Variant& servers = Config.Servers;
        Connection.SetAddress(rt::VarToStr(servers(0, 0)));
        Connection.SetObjectBroker(nullptr);
        Connection.SetPort(servers(1, 0).AsInteger());
    }
    // The configuration's key; without one the connection falls back on the environment's.
    Connection.SetKey(Config.ServerKey);
    // The server answers the session in the language of the user interface.
    Connection.SetCodePage(Config.UICodePage);
    // Every wait on the server is bounded: an unreachable or silent server fails the caller instead of
    // holding it.
    Connection.SetConnectTimeout(std::chrono::milliseconds(ServerConnectTimeoutMs));
    Connection.SetCallTimeout(std::chrono::milliseconds(ServerCallTimeoutMs));
}

namespace {

rt::Variant OpenRemote(rt::TSocketConnection& Connection) {
    Connection.Open();
    return Connection.Connected() ? Connection.AppServer() : rt::Variant();
}

// The other servers of the list, tried in order after Connection's own server could not be reached.
rt::Variant OpenAnotherServer(rt::TSocketConnection& Connection, const rt::Variant& Servers) {
    const std::string ownAddress = Connection.Address();
    const int ownPort = Connection.Port();
    if (IsServerList(Servers)) {
        for (int i = Servers.LowBound(2); i <= Servers.HighBound(2); ++i) {
            const std::string address = rt::VarToStr(Servers(0, i));
            const int port = Servers(1, i).AsInteger();
            if (address.empty() || IsLocalHost(address) || (address == ownAddress && port == ownPort))
                continue;
            Connection.SetAddress(address);
            Connection.SetPort(port);
            try {
                return OpenRemote(Connection);
            } catch (const rt::ESocketUnreachableError&) {
                // down as well: the next one
            }
        }
    }
    Connection.SetAddress(ownAddress);
    Connection.SetPort(ownPort);
    return rt::Variant();
}

} // namespace

rt::Variant ConnectAppServer(rt::TSocketConnection& Connection, const rt::Variant& Servers) {
    if (Connection.Connected()) Connection.Close();
    if (IsLocalHost(Connection.Address())) {
        const rt::Variant server = rt::CreateOleObject(Connection.ServerName());
        Connection.SetAppServer(server);
        return server;
    }
    try {
        return OpenRemote(Connection);
    } catch (const rt::ESocketUnreachableError&) {
        const rt::Variant server = OpenAnotherServer(Connection, Servers);
        if (Connection.Connected()) return server;
        throw;
    }
}

} // namespace kvx
