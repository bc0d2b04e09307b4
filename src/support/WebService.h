#pragma once
// The web-service call of the completion notification, through the outside library CallWebService.so
// (its contract: outside/libs/callwebservice/CallWebService.h, docs/notification.md).
//
// Texts are UTF-8: the address, method and request are handed to the library as they are; the answer
// is decoded from the encoding its XML declaration names (XmlBytesToUtf8), its lines joined with CR LF.
//
// The answer travels through a result file in the temporary directory (GetTempDir), named
// "~Corvo_<yyyymmddhhnnsszzz>.tmp" after the clock. The file is created here, exclusively and readable by
// this user only, before the library writes to it; when that name is taken, a name with a random part is
// created instead ("~Corvo_<time>_XXXXXX.tmp"), so no other user can plant or predict the file that is
// read back. It is removed after every call, failed ones too.
//
// The library is looked up beside this module, then beside the program, then by the system, loaded on
// the first call and kept loaded for the rest of the process. The tester's pause of the other platform
// (a message box before the call when the program's last parameter is "T") is not kept: this unit has no
// user interface, and a library is replaced here before the program starts.
//
// Current edition only (edition::Notification).
#include "core/TDateTime.h"

#include <string>

namespace kvx {

inline constexpr const char* WebServiceLibraryName = "CallWebService.so";

// The response text; empty when the library or its entry point is missing, the call failed or the
// service answered nothing (answers above MaxXmlTextSize count as failed). Never raises.
std::string CallWebService(const std::string& Address, const std::string& Method, const std::string& Request);

// The result file's name for a moment: GetTempDir() + "~Corvo_" + yyyymmddhhnnsszzz + ".tmp".
std::string WebServiceResultFileName(rt::TDateTime Moment);

// Points the call at another library file (a path, or a bare name for the search above); returns the
// previous name. A library once loaded stays loaded. For tests.
std::string SetWebServiceLibrary(std::string FileName);

} // namespace kvx
