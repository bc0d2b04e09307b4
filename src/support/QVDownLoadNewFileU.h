#pragma once
// Bringing a local copy of a server library up to date: the server's description of the file says
// when it was changed and where it lives; when the workstation's upgrader is switched on and the local
// copy is out of date, the newer file is fetched as a zip archive through the download library and
// unpacked in place.
#include <string>

namespace kvx {

// True when LocalFile may be used: nothing had to be done, or the update succeeded. False when an
// update was tried and failed; ErrorText then says why (it is also written to the download log).
// With AskOnFailure a failed download or unpack asks the user to retry or abort.
bool UpdateFileFromServer(const std::string& Description, const std::string& LocalFile, std::string& ErrorText,
                          bool AskOnFailure);

} // namespace kvx
