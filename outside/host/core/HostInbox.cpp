#include "HostInbox.h"

#include "ValueText.h"
#include "automation/Dispatch.h"
#include "config/MarshalINI.h"
#include "config/ServerConnection.h"
#include "core/DateTime.h"
#include "core/Exceptions.h"
#include "data/SocketConnection.h"
#include "support/LibStrs.h"

#include <cmath>
#include <ostream>

namespace kvx::host {
namespace {

constexpr const char* kServerName = "ReportCounterS.dmReportCounter";

bool IsWhole(const rt::Variant& v) {
    if (v.IsArray() || v.IsText() || !v.IsNumeric()) return false;
    const double d = v.AsDouble();
    return std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15;
}

// A date, or a number of days, within the years 100 to 9999.
bool IsMoment(const rt::Variant& v) {
    if (v.IsArray() || v.IsText() || (v.VarType() != rt::varDate && !v.IsNumeric())) return false;
    const double d = v.AsDouble();
    return std::isfinite(d) && d >= -657434.0 && d < 2958466.0;
}

} // namespace

std::vector<TInboxMessage> ReadInboxRows(const rt::Variant& rows) {
    if (!rows.IsArray() || rows.DimCount() != 1)
        throw InboxError("the server's answer is no list of messages: " + FormatValue(rows));
    std::vector<TInboxMessage> out;
    for (int i = rows.LowBound(); i <= rows.HighBound(); ++i) {
        const rt::Variant& row = rows[i];
        const int at = i - rows.LowBound() + 1;
        if (!row.IsArray() || row.DimCount() != 1 || row.ElementCount() != 6)
            throw InboxError("message " + std::to_string(at) +
                             " of the server's answer is not [id, moment, request, run, subject, body]");
        const int lo = row.LowBound();
        const rt::Variant& moment = row[lo + 1];
        if (!IsWhole(row[lo]) || !IsWhole(row[lo + 3]) || !row[lo + 2].IsText() || !row[lo + 4].IsText() ||
            !row[lo + 5].IsText() || !IsMoment(moment))
            throw InboxError("message " + std::to_string(at) +
                             " of the server's answer has a field of the wrong kind");
        TInboxMessage m;
        m.Id = static_cast<int64_t>(row[lo].AsDouble());
        m.Moment = rt::TDateTime(moment.AsDouble());
        m.RequestNo = row[lo + 2].AsString();
        m.RunIndex = static_cast<int64_t>(row[lo + 3].AsDouble());
        m.Subject = row[lo + 4].AsString();
        m.Body = row[lo + 5].AsString();
        out.push_back(std::move(m));
    }
    return out;
}

std::string InboxLines(const TInboxMessage& m) {
    return "message " + rt::FormatDateTime("yyyy-mm-dd hh:nn:ss", m.Moment) + " " + m.RequestNo + " run " +
           std::to_string(m.RunIndex) + " " + QuoteText(m.Subject) + "\n  " + QuoteText(m.Body) + "\n";
}

TInbox::TInbox() {
    const TMarshalIniC config;
    if (!config.ErrorId.empty() || config.ClientPath.empty())
        throw InboxError("the client configuration cannot be read (registry key HKEY_LOCAL_MACHINE" +
                         std::string(MarshalRegistryKey) + ", MarshalC.ini" +
                         (config.ErrorId.empty() ? std::string() : ", " + config.ErrorId) + ")");
    if (!HasConfiguredServer(config))
        throw InboxError("the client configuration " + config.IniFileName + " names no application server");
    FConnection.reset(rt::New<rt::TSocketConnection>());
    rt::TSocketConnection& c = *FConnection;
    UseConfiguredServer(c, config);
    c.SetServerName(kServerName);
    FLocal = IsLocalHost(c.Address());
    try {
        FServer = ConnectAppServer(c, config.Servers);
    } catch (const rt::ESocketKeyRefusedError& e) {
        throw InboxError(
            "the application server " + Where() +
            " refused this workstation's key (ServerKey of the client configuration): " + e.Message());
    } catch (const rt::Exception& e) {
        throw InboxError("the application server " + Where() + " cannot be reached: " + e.Message());
    }
    if (FServer.VarType() != rt::varDispatch)
        throw InboxError("the application server " + Where() + " cannot be reached");
}

TInbox::~TInbox() = default;

std::string TInbox::Where() const {
    if (FLocal) return "in this process";
    return FConnection->Address() + ":" + std::to_string(FConnection->Port());
}

rt::Variant TInbox::Call(const std::string& name, std::vector<rt::Variant> args) {
    try {
        std::vector<rt::OleArg> refs;
        for (auto& a : args) refs.emplace_back(a);
        rt::Variant answer = rt::OleCallV(FServer, name, refs);
        if (answer.IsText() && answer.AsString() == "ERROR") {
            std::string why;
            try {
                why = rt::VarToStr(rt::OleCall(FServer, "ErrorDescript"));
            } catch (const rt::Exception&) {
            }
            throw InboxError("the application server refused " + name + (why.empty() ? "" : ": " + why));
        }
        return answer;
    } catch (const rt::Exception& e) {
        throw InboxError("the application server " + Where() + " failed in " + name + ": " + e.Message());
    }
}

std::vector<TInboxMessage> TInbox::Unread(const std::string& user) {
    return ReadInboxRows(Call("UnreadMessages", {rt::Variant(user)}));
}

int TInbox::MarkRead(const std::string& user, const std::vector<int64_t>& ids) {
    std::vector<rt::Variant> items;
    for (const int64_t id : ids) items.emplace_back(static_cast<long long>(id));
    const rt::Variant marked = Call("MarkMessagesRead", {rt::Variant(user), rt::VarArrayOf(items)});
    if (!IsWhole(marked)) throw InboxError("the server's answer to MarkMessagesRead is no number");
    return static_cast<int>(marked.AsDouble());
}

void ShowInbox(const std::string& user, std::ostream& out) {
    TInbox inbox;
    const std::vector<TInboxMessage> messages = inbox.Unread(user);
    out << "messages " << QuoteText(user) << " -> " << messages.size() << '\n';
    std::vector<int64_t> ids;
    for (const TInboxMessage& m : messages) {
        out << InboxLines(m);
        ids.push_back(m.Id);
    }
    out.flush();
    if (!ids.empty()) inbox.MarkRead(user, ids);
}

} // namespace kvx::host
