#pragma once
// The host's line to the application server, for its own services (the user's system messages and
// jobs): the host reaches the server the way the report module does (the first server of the client
// configuration; the local address means the server object in this process, through the registry; else
// a TCP session with the same timeouts and key).
#include "core/Variant.h"

#include "rtti/Object.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace rt {
class TSocketConnection;
}

namespace kvx::host {

// The server cannot be reached, refused the call, or answered something that the host cannot read.
class HostServerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class THostServer {
public:
    // Connects to the application server of the client configuration; raises HostServerError saying why
    // it cannot.
    THostServer();
    ~THostServer();
    THostServer(const THostServer&) = delete;
    THostServer& operator=(const THostServer&) = delete;

    // Where the server is: "in this process" or "host:port".
    std::string Where() const;
    // Calls the server; a refusal (the answer "ERROR") raises HostServerError with the server's reason.
    rt::Variant Call(const std::string& name, std::vector<rt::Variant> args);

private:
    rt::TOwnedPtr<rt::TSocketConnection> FConnection;
    rt::Variant FServer;
    bool FLocal = false;
};

// What the server answers is outside input; these tell its fields' kinds.
// A whole number (an integer, or a real without a fraction) of at most 9e15.
bool IsWholeValue(const rt::Variant& v);
// A date, or a number of days, within the years 100 to 9999.
bool IsMomentValue(const rt::Variant& v);
// An array of one dimension.
bool IsListValue(const rt::Variant& v);

} // namespace kvx::host
