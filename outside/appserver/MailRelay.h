#pragma once
// Mail notices sent through the SMTP relay the server is configured with. The message is the one the
// maildir would hold (RenderMail); the envelope's sender is NoticeSender(), its recipient the notice's
// address. With smtp:// the connection turns to TLS when the relay offers STARTTLS, and stays plain
// when it does not; smtps:// is TLS from the start. A relay that is down or answers with a failure is
// tried again after a pause that doubles each time.
//
// A notice whose recipient has no mail address (the list named only the user id) cannot travel through
// the relay: it goes to the maildir as before, where the gateway resolves the id. A mail the relay did
// not take after the last attempt is kept in the maildir too, so that it is not lost, and the failure is
// raised for the log.
#include "Notices.h"

#include <functional>
#include <string>

namespace appsrv {

struct MailRelaySettings {
    std::string Url;            // smtp://host[:port] or smtps://host[:port]
    std::string User, Password; // the relay's login; empty: none
    int Attempts = 3;
    double FirstPauseSeconds = 5; // before the second attempt; doubled before each further one
    long ConnectTimeoutSeconds = 10;
    long TimeoutSeconds = 60; // of one attempt
};

// Whether url names a relay this server can use (smtp:// or smtps:// with a host); the reason when not.
bool IsRelayUrl(const std::string& url, std::string* why = nullptr);

class TMailRelay {
public:
    // Maildir: where mail that cannot go through the relay is kept (may be empty: then it is only
    // reported). Log is told of each failed attempt.
    TMailRelay(MailRelaySettings settings, std::string maildir,
               std::function<void(const std::string&)> log = {});

    // Sends the mail notice of the run; raises ENoticeError when it was not sent (saying whether it
    // was kept in the maildir).
    void Deliver(const TRunOutcome& outcome, const TNotice& notice) const;

    // One message to one recipient, with the retries; raises ENoticeError with the relay's last answer.
    void Send(const std::string& from, const std::string& to, const std::string& message) const;

private:
    // One attempt; the error text, empty when the relay took the message.
    std::string TrySend(const std::string& from, const std::string& to, const std::string& message) const;

    MailRelaySettings FSettings;
    std::string FMaildir;
    std::function<void(const std::string&)> FLog;
};

} // namespace appsrv
