#pragma once
// TServerLink: the option form's link to the application server and the user's rights it reports. It
// prepares the form's socket connection from the client configuration, connects (or, at the local
// address, creates the server in this process), holds the server's automation object, and keeps the
// rights record the server answered for the user.
//
// Failures are the form's messages: the link records them through the form and answers false.
#include "core/Variant.h"

#include <string>

namespace rt {
class TSocketConnection;
} // namespace rt

namespace kvx {

class TfrmBaseGene;

class TServerLink {
public:
    explicit TServerLink(TfrmBaseGene& Form) : FForm(Form) {}
    TServerLink(const TServerLink&) = delete;
    TServerLink& operator=(const TServerLink&) = delete;

    // Address and port from the client configuration; false (messages recorded) when it cannot be used.
    bool Prepare(rt::TSocketConnection& Connection);
    // The application server: created in this process for the local address, else over the connection.
    bool Connect(rt::TSocketConnection& Connection);
    // Closes the connection unless the server lives in this process, and lets go of the server.
    void Close(rt::TSocketConnection* Connection);

    const rt::Variant& AppServer() const { return FAppServer; }
    void SetAppServer(const rt::Variant& Server) { FAppServer = Server; }
    bool LocalServer() const { return FLocalServer; }
    // Why the server could not be reached, as the user was told; empty when it was.
    const std::string& Failure() const { return FFailure; }

    // Takes the user's rights record (the answer of the server's GetPower): its two flags (7th and 8th
    // character of field 4) and the packed list of limited bases. A record that cannot be read leaves
    // the flags set and the list empty, its error recorded.
    void LoadRights(const rt::Variant& Rights);
    bool RightFlag7() const { return FRightFlag7; }
    bool RightFlag8() const { return FRightFlag8; }
    const std::u16string& BaseLimited() const { return FBaseLimited; }

private:
    TfrmBaseGene& FForm;
    rt::Variant FAppServer;
    rt::Variant FConfiguredServers; // the configuration's server list, read by Prepare
    bool FLocalServer = false;
    std::string FFailure;
    bool FRightFlag7 = true;
    bool FRightFlag8 = true;
    std::u16string FBaseLimited;
};

} // namespace kvx
