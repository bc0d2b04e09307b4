#pragma once
// The user's system messages, as the application server keeps them: the host reaches the server the
// way the report module does (the first server of the client configuration; the local address means the
// server object in this process, through the registry; else a TCP session with the same timeouts and
// key), reads a user's unread messages and marks the shown ones read.
#include "core/TDateTime.h"
#include "core/Variant.h"

#include "rtti/Object.h"

#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

namespace rt {
class TSocketConnection;
}

namespace kvx::host {

// The server cannot be reached, refused the call, or answered something that is no inbox.
class InboxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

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
    TInbox();
    ~TInbox();
    TInbox(const TInbox&) = delete;
    TInbox& operator=(const TInbox&) = delete;

    // Where the server is: "in this process" or "host:port".
    std::string Where() const;
    // The user's unread messages, oldest first (the server answers the latest ones).
    std::vector<TInboxMessage> Unread(const std::string& user);
    // Marks the messages read; the number the server marked.
    int MarkRead(const std::string& user, const std::vector<int64_t>& ids);

private:
    // Calls the server; a refusal (the answer "ERROR") raises InboxError with the server's reason.
    rt::Variant Call(const std::string& name, std::vector<rt::Variant> args);

    rt::TOwnedPtr<rt::TSocketConnection> FConnection;
    rt::Variant FServer;
    bool FLocal = false;
};

// Reads the user's unread messages, writes them to out (InboxLines each, after a line
// "messages USER -> N") and marks them read. Raises InboxError.
void ShowInbox(const std::string& user, std::ostream& out);

} // namespace kvx::host
