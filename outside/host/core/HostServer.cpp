/*
 * Connects the host to the application server named by the client configuration and forwards named
 * calls to it. Every failure to connect, and every refusal or failure in a call, becomes a
 * HostServerError whose message places the server through Where. The three free functions check
 * the kinds of values the server answers.
 */
#include "HostServer.h"

#include "automation/Dispatch.h"
#include "config/MarshalINI.h"
#include "config/ServerConnection.h"
#include "core/Exceptions.h"
#include "data/SocketConnection.h"
#include "support/LibStrs.h"

#include <cmath>

namespace kvx::host {
namespace {

constexpr const char* kServerName = "ReportCounterS.dmReportCounter";

} // namespace

bool IsWholeValue(const rt::Variant& v) {
    // Text fails even when it holds digits. The 9e15 bound stays below the range where a double
    // holds every integer exactly: 12.0 passes, while 12.5 and 1e16 fail.
    if (v.IsArray() || v.IsText() || !v.IsNumeric()) return false;
    const double d = v.AsDouble();
    return std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15;
}

bool IsMomentValue(const rt::Variant& v) {
    // A date variant passes as well as a plain number. Both are read as a day count that must lie
    // inside the bounds.
    if (v.IsArray() || v.IsText() || (v.VarType() != rt::varDate && !v.IsNumeric())) return false;
    const double d = v.AsDouble();
    return std::isfinite(d) && d >= -657434.0 && d < 2958466.0;
}

bool IsListValue(const rt::Variant& v) {
    return v.IsArray() && v.DimCount() == 1;
}

THostServer::THostServer() {
    const TMarshalIniC config;
    if (!config.ErrorId.empty() || config.ClientPath.empty())
        throw HostServerError("the client configuration cannot be read (registry key HKEY_LOCAL_MACHINE" +
                              std::string(MarshalRegistryKey) + ", MarshalC.ini" +
                              (config.ErrorId.empty() ? std::string() : ", " + config.ErrorId) + ")");
    if (!HasConfiguredServer(config))
        throw HostServerError("the client configuration " + config.IniFileName +
                              " names no application server");
    FConnection.reset(rt::New<rt::TSocketConnection>());
    rt::TSocketConnection& c = *FConnection;
    UseConfiguredServer(c, config);
    c.SetServerName(kServerName);
    // FLocal is set before connecting so that the connection errors below can already name the
    // place through Where.
    FLocal = IsLocalHost(c.Address());
    try {
        FServer = ConnectAppServer(c, config.Servers);
    } catch (const rt::ESocketKeyRefusedError& e) {
        throw HostServerError(
            "the application server " + Where() +
            " refused this workstation's key (ServerKey of the client configuration): " + e.Message());
    } catch (const rt::Exception& e) {
        throw HostServerError("the application server " + Where() + " cannot be reached: " + e.Message());
    }
    // A connection that returns without a dispatch object still counts as unreachable.
    if (FServer.VarType() != rt::varDispatch)
        throw HostServerError("the application server " + Where() + " cannot be reached");
}

THostServer::~THostServer() = default;

std::string THostServer::Where() const {
    if (FLocal) return "in this process";
    return FConnection->Address() + ":" + std::to_string(FConnection->Port());
}

rt::Variant THostServer::Call(const std::string& name, std::vector<rt::Variant> args) {
    try {
        std::vector<rt::OleArg> refs;
        for (auto& a : args) refs.emplace_back(a);
        rt::Variant answer = rt::OleCallV(FServer, name, refs);
        // The server refuses a call by answering the text ERROR, and the reason is then asked of
        // ErrorDescript. If that call fails too, the refusal is still raised, without a reason.
        if (answer.IsText() && answer.AsString() == "ERROR") {
            std::string why;
            try {
                why = rt::VarToStr(rt::OleCall(FServer, "ErrorDescript"));
            } catch (const rt::Exception&) {
            }
            throw HostServerError("the application server refused " + name + (why.empty() ? "" : ": " + why));
        }
        return answer;
    } catch (const rt::Exception& e) {
        throw HostServerError("the application server " + Where() + " failed in " + name + ": " +
                              e.Message());
    }
}

} // namespace kvx::host
