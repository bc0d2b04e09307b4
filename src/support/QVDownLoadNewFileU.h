#pragma once
// Bringing a local copy of a server library up to date: the server's description of the file says
// when it was changed and where it lives; when the workstation's upgrader is switched on and the local
// copy is out of date, the newer file is fetched as a zip archive through the download library and
// unpacked in place.
//
// The download library is QVDownLoad.so (the platform's QVDownLoad.dll; outside/libs/qvdownload,
// docs/download.md). It is looked up beside this module, then beside the program, then by the system's
// search, loaded for one call and released afterwards.
//
// This unit has no user interface. When a download or an unpack fails and the caller asks for a
// question, the asker installed with SetDownloadRetryAsker is asked "Abort or Retry"; without one the
// answer is Abort. A layer with a user interface installs a message box there (UseDownloadRetryDialog
// of the support library's user-interface part).
#include <functional>
#include <string>
#include <string_view>

namespace kvx {

inline constexpr const char* DownloadLibraryName = "QVDownLoad.so";
// HKEY_LOCAL_MACHINE key and value of the workstation's upgrader switch.
inline constexpr const char* UpgraderRegistryKey = "\\Software\\PRLN\\Tollmead";
inline constexpr const char* UpgraderRegistryValue = "GoAhead";

// True when LocalFile may be used: nothing had to be done, or the update succeeded. False when an
// update was tried and failed; ErrorText then says why (it is also written to the download log).
// With AskOnFailure a failed download or unpack asks the user to retry or abort.
bool UpdateFileFromServer(const std::string& Description, const std::string& LocalFile,
                          std::string& ErrorText, bool AskOnFailure);

// The two values of a file description, in the notation "<Modify>..</Modify><Path>..</Path>" or
// "Modify = '..'" / "Path = '..'" (looked for in that order). A value whose opening or closing marker
// is missing is empty. ServerDir is the server path up to and including its last backslash.
struct TFileDescription {
    std::string Stamp;
    std::string ServerDir;
};
TFileDescription ParseFileDescription(std::string_view Description);

// The upgrader switch: on only when the value, trimmed, is "1". KeyMissing (when given) tells whether
// the registry key could not be opened.
bool UpgraderSwitchedOn(bool* KeyMissing = nullptr);

// The work behind UpdateFileFromServer.
bool DownloadNewFile(const std::string& Stamp, const std::string& ServerDir, const std::string& LocalFile,
                     bool AskOnFailure, std::string& ErrorText);

// The archive names of step 4: the remote one (server directory, a backslash, the local file's name in
// lower case, ".zip") and the local one (temporary directory, the file's name, ".zip").
std::string RemoteArchiveName(const std::string& ServerDir, const std::string& LocalFile);
std::string LocalArchiveName(const std::string& LocalFile);

// Shown a failure text; answers true for Retry, false for Abort.
using TDownloadRetryAsker = std::function<bool(const std::string& Message)>;
// Installs the asker for every later call; returns the previous one. Null: never retry.
TDownloadRetryAsker SetDownloadRetryAsker(TDownloadRetryAsker Asker);
// Installs a message box (error, buttons Abort and Retry) as the asker. In the support library's
// user-interface part (kvx_support).
void UseDownloadRetryDialog();

// The unit's own alert log: like WriteAlertLog with the name "QVDownLoadNewFileU" and period "D", but
// always below the host program's directory + "Log". False when the line could not be written.
bool WriteDownloadLog(std::string_view Text);
// The file WriteDownloadLog writes to today.
std::string DownloadLogFileName();

// Points the unit at another library file (a path, or a bare name for the search above); returns the
// previous name. For tests.
std::string SetDownloadLibrary(std::string FileName);

// The download library: loaded by the constructor, released by the destructor. A missing library is
// not an error here: each call then reports its entry point as missing (raises EDownloadError).
class TQVDownLoad {
public:
    TQVDownLoad();
    ~TQVDownLoad();
    TQVDownLoad(const TQVDownLoad&) = delete;
    TQVDownLoad& operator=(const TQVDownLoad&) = delete;

    bool Loaded() const { return FHandle != nullptr; }
    // Non-zero answers of the library's entry points; the reason of a failure in Reason.
    bool CompareFileToDown(const std::string& Stamp, const std::string& LocalFile);
    bool DownLoadFile(const std::string& RemoteArchive, const std::string& LocalArchive, std::string& Reason);
    bool UnZipFilesOrDir(const std::string& Archive, const std::string& TargetDir, std::string& Reason);

private:
    using TCompareFx = int (*)(const char*, const char*);
    using TDownLoadFx = int (*)(int, const char*, const char*, const char*, const char*, const char*, int*,
                                char*, int*, unsigned char);
    using TUnZipFx = int (*)(const char*, const char*, char*, int*);

    void* FHandle = nullptr;
    TCompareFx FCompare = nullptr;
    TDownLoadFx FDownLoad = nullptr;
    TUnZipFx FUnZip = nullptr;
    std::string FEmpty; // the second argument of the download call
};

} // namespace kvx
