/*
 * Calls the notification web service through a library loaded at run time, and hands back its
 * answer as UTF-8 text with CR LF line breaks. CallWebService gets the entry point from
 * EntryPoint, which loads the library once under the lock of the shared TLibraryState. It then
 * creates the result file, lets the library write into it, reads it back with ReadResult and
 * normalizes it with XmlBytesToUtf8 and JoinLines. SetWebServiceLibrary resets the same state, so
 * the next call loads the library again.
 */
#include "support/WebService.h"

#include "core/DateTime.h"
#include "core/SysUtils.h"
#include "kvx/Edition.h"
#include "os/DynLib.h"
#include "support/LibStrs.h"
#include "support/XmlDoc.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// The build stops here for any edition whose Notification flag is false.
static_assert(kvx::edition::Notification, "the web-service call belongs to the current edition");

namespace kvx {

namespace {

using TCallFx = int (*)(const char*, const char*, const char*, const char*);
using TLastErrorFx = const char* (*)();

constexpr const char* LogName = "WebService";

// Shared by EntryPoint and SetWebServiceLibrary and only touched under Lock. Tried stays true
// after a failed load, so a missing library is logged once and not looked for again until
// SetWebServiceLibrary clears it.
struct TLibraryState {
    std::mutex Lock;
    std::string Name = WebServiceLibraryName;
    bool Tried = false;
    TCallFx Call = nullptr;
    TLastErrorFx LastError = nullptr;
};

// A function-local static: it is built on first use, and that construction is thread-safe.
TLibraryState& Library() {
    static TLibraryState state;
    return state;
}

// The entry point, loading the library on the first call; null when it or the entry is missing.
TCallFx EntryPoint(TLastErrorFx& lastError) {
    TLibraryState& state = Library();
    std::lock_guard<std::mutex> lock(state.Lock);
    if (!state.Tried) {
        // Set before the attempt, so a failed load is not retried on each call.
        state.Tried = true;
        // Only its address is handed over, as a point inside this module.
        static const int anchor = 0; // this module: the library is looked for beside it
        if (rt::HMODULE lib = rt::LoadLibraryBeside(state.Name, &anchor)) {
            state.Call = rt::GetProcAddressAs<TCallFx>(lib, "CallWebServiceFx");
            state.LastError = rt::GetProcAddressAs<TLastErrorFx>(lib, "CallWebServiceLastError");
            if (!state.Call)
                WriteAlertLog(LogName, "Get Library Procedure Address Error! " + state.Name, "D");
        } else {
            WriteAlertLog(LogName, "Load Library " + state.Name + " Error! " + rt::LastLibraryError(), "D");
        }
    }
    // Copied out while the lock is held, so the caller can use both pointers after the lock is
    // released, even if SetWebServiceLibrary resets the state meanwhile.
    lastError = state.LastError;
    return state.Call;
}

// Creates the result file exclusively (mode 0600, never through a link); empty name on failure.
std::string CreateResultFile() {
    const std::string preferred = WebServiceResultFileName(rt::Now());
    int fd = open(preferred.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    std::string name = preferred;
    if (fd < 0 && errno == EEXIST) {
        // Drops ".tmp" and appends six X's for mkstemps to replace, so "~Corvo_<time>.tmp" becomes
        // "~Corvo_<time>_XXXXXX.tmp". The 4 passed below keeps the ".tmp" suffix out of the
        // replacement.
        name = preferred.substr(0, preferred.size() - 4) + "_XXXXXX.tmp";
        fd = mkstemps(name.data(), 4);
    }
    if (fd < 0) {
        WriteAlertLog(LogName, "Cannot create the result file " + name + ": " + std::strerror(errno), "D");
        return "";
    }
    // Only the name is handed to the library, which opens the file itself; the empty file reserves
    // the name until then.
    close(fd);
    return name;
}

// Removes the result file when the call is over, however it ends.
struct TRemoveOnExit {
    std::string Name;
    // Runs on every return from CallWebService once the file exists, failure returns and
    // exceptions included.
    ~TRemoveOnExit() {
        if (!Name.empty()) unlink(Name.c_str());
    }
};

// The file's bytes, at most MaxXmlTextSize of them; false when it cannot be read or is larger.
bool ReadResult(const std::string& name, std::string& bytes) {
    const int fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // O_NOFOLLOW has already refused a link. Anything but a regular file, or a file above
    // MaxXmlTextSize, makes the result false before anything is read.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) <= MaxXmlTextSize;
    if (ok) {
        bytes.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (ok && done < bytes.size()) {
            const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
            // An interrupted read is retried. End of file or an error ends the loop, and the
            // resize below keeps only the bytes actually read.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        bytes.resize(done);
    }
    close(fd);
    return ok;
}

// The lines of a text (ended by CR LF, LF or CR) joined with CR LF; a final line break ends the last line.
std::string JoinLines(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            out += c;
            continue;
        }
        // A CR LF pair is consumed as a single line end.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        // A break is written only when more text follows, so a final line end is dropped.
        // "a\r\nb\n" gives "a\r\nb", while "a\n\nb" keeps its empty line as "a\r\n\r\nb".
        if (i + 1 < text.size()) out += "\r\n";
    }
    return out;
}

} // namespace

std::string WebServiceResultFileName(rt::TDateTime Moment) {
    return GetTempDir() + "~Corvo_" + rt::FormatDateTime("yyyymmddhhnnsszzz", Moment) + ".tmp";
}

std::string SetWebServiceLibrary(std::string FileName) {
    TLibraryState& state = Library();
    std::lock_guard<std::mutex> lock(state.Lock);
    // After the swap, FileName holds the previous name for the return. Clearing Tried and both
    // pointers makes the next EntryPoint load the new name.
    std::swap(state.Name, FileName);
    state.Tried = false;
    state.Call = nullptr;
    state.LastError = nullptr;
    return FileName;
}

std::string CallWebService(const std::string& Address, const std::string& Method,
                           const std::string& Request) {
    try {
        TLastErrorFx lastError = nullptr;
        const TCallFx call = EntryPoint(lastError);
        if (!call) return "";
        // Declared before the library call, so the file is removed on every path that follows.
        TRemoveOnExit file{CreateResultFile()};
        if (file.Name.empty()) return "";
        const int rc = call(Address.c_str(), Method.c_str(), Request.c_str(), file.Name.c_str());
        if (rc != 0) {
            WriteAlertLog(LogName,
                          rt::Format("%s %s: error %d %s",
                                     {Address, Method, rc, std::string(lastError ? lastError() : "")}),
                          "D");
            return "";
        }
        std::string bytes;
        if (!ReadResult(file.Name, bytes)) {
            WriteAlertLog(LogName, Address + " " + Method + ": the answer is too large or cannot be read",
                          "D");
            return "";
        }
        return JoinLines(XmlBytesToUtf8(bytes));
    } catch (const std::exception& e) {
        WriteAlertLog(LogName, Address + " " + Method + ": " + e.what(), "D");
        return "";
    }
}

} // namespace kvx
