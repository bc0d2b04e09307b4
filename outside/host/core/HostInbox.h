#pragma once
// The user's system messages, as the application server keeps them (reached through THostServer): a
// user's unread messages, and marking the shown ones read.
#include "HostServer.h"
#include "core/TDateTime.h"
#include "core/Variant.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace kvx::host {

// The server cannot be reached, refused the call, or answered something that is no inbox.
using InboxError = HostServerError;

struct TInboxMessage {
    int64_t Id = 0;
    rt::TDateTime Moment;
    std::string RequestNo;
    int64_t RunIndex = 0;
    std::string Subject, Body; // UTF-8
};

// The remote module's rows ([id, moment, request, run, subject, body] each) as messages; raises
// InboxError naming the first row that has not that shape.
std::vector<TInboxMessage> ReadInboxRows(const rt::Variant& rows);

// One line per message for the session's output: the moment, the request number, the run and the
// subject as a quoted text; the body as a quoted text on the line below, indented.
std::string InboxLines(const TInboxMessage& m);

class TInbox {
public:
    // Connects to the application server of the client configuration; raises InboxError saying why it
    // cannot.
    TInbox() = default;

    // Where the server is: "in this process" or "host:port".
    std::string Where() const { return FServer.Where(); }
    // The user's unread messages, oldest first (the server answers the latest ones).
    std::vector<TInboxMessage> Unread(const std::string& user);
    // Marks the messages read; the number the server marked.
    int MarkRead(const std::string& user, const std::vector<int64_t>& ids);

private:
    THostServer FServer;
};

// Reads the user's unread messages, writes them to out (InboxLines each, after a line
// "messages USER -> N") and marks them read. Raises InboxError.
void ShowInbox(const std::string& user, std::ostream& out);

} // namespace kvx::host
