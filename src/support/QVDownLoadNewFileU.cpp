/*
 * Keeps a local file current with a copy kept on a server. The upgrader registry switch must be
 * on, and the download library must report the local file out of date against the server's stamp.
 * The zipped file is then downloaded to the temporary directory and unpacked beside the local
 * file. UpdateFileFromServer parses the description and hands over to DownloadNewFile, which holds
 * a TQVDownLoad, and so the loaded library, for one call. The library name and the retry asker are
 * module state behind one mutex, each copied out under the lock before use.
 */
#include "support/QVDownLoadNewFileU.h"

#include "core/DateTime.h"
#include "core/Exceptions.h"
#include "core/SysUtils.h"
#include "os/DynLib.h"
#include "os/Registry.h"
#include "support/LibStrs.h"
#include "support/LogFiles.h"

#include <mutex>
#include <vector>

using namespace rt;

namespace kvx {

namespace {

// The error type this unit raises; DownloadNewFile catches it and turns it into ErrorText.
KVRT_EXCEPTION(EDownloadError, Exception)

constexpr const char* LogName = "QVDownLoadNewFileU";

// Guards LibraryName and RetryAsker, which setters may change from another thread.
std::mutex StateLock;
std::string LibraryName = DownloadLibraryName;
TDownloadRetryAsker RetryAsker;

// The text between Open and the next Close after it; empty when either is missing.
std::string Between(std::string_view text, std::string_view open, std::string_view close) {
    // For example, Between("<Path>a\b\c</Path>", "<Path>", "</Path>") gives "a\b\c".
    const size_t start = text.find(open);
    if (start == std::string_view::npos) return {};
    const size_t from = start + open.size();
    const size_t end = text.find(close, from);
    if (end == std::string_view::npos) return {};
    return std::string(text.substr(from, end - from));
}

// The first notation's value, else the second's.
std::string DescriptionValue(std::string_view text, std::string_view tag, std::string_view key) {
    const std::string open = "<" + std::string(tag) + ">";
    const std::string close = "</" + std::string(tag) + ">";
    // The tag form counts as present once its opening tag appears. From then on the "key = '..'"
    // form is not looked at, even when the closing tag is missing.
    if (text.find(open) != std::string_view::npos) return Between(text, open, close);
    return Between(text, std::string(key) + " = '", "'");
}

std::string ReasonOf(const char* buffer, size_t size) {
    size_t n = 0;
    while (n < size && buffer[n]) ++n;
    return std::string(buffer, n);
}

// Runs step until it succeeds; a failure either ends the call (no asking, or Abort) or repeats the step.
void RunWithRetry(const std::function<bool(std::string&)>& step, const char* format,
                  const std::string& localFile, bool askOnFailure) {
    for (;;) {
        std::string reason;
        if (step(reason)) return;
        const std::string message = Format(format, {localFile, reason});
        // The asker is copied under the lock and called outside it, so a dialog left open does not
        // block the setters. Without askOnFailure it stays empty, and the first failure raises.
        TDownloadRetryAsker asker;
        if (askOnFailure) {
            std::lock_guard<std::mutex> lock(StateLock);
            asker = RetryAsker;
        }
        if (!asker || !asker(message)) throw EDownloadError(message);
    }
}

} // namespace

TFileDescription ParseFileDescription(std::string_view Description) {
    TFileDescription d;
    d.Stamp = DescriptionValue(Description, "Modify", "Modify");
    const std::string path = DescriptionValue(Description, "Path", "Path");
    const size_t slash = path.rfind('\\');
    // Without a backslash, ServerDir stays empty. For example, "\\srv\lib\a.so" gives
    // "\\srv\lib\".
    if (slash != std::string::npos) d.ServerDir = path.substr(0, slash + 1);
    return d;
}

bool UpgraderSwitchedOn(bool* KeyMissing) {
    if (KeyMissing) *KeyMissing = false;
    try {
        TRegistry registry(HKEY_LOCAL_MACHINE);
        if (!registry.OpenKeyReadOnly(UpgraderRegistryKey)) {
            // The missing key is reported through KeyMissing so that DownloadNewFile can log it.
            if (KeyMissing) *KeyMissing = true;
            return false;
        }
        // Only "1", after trimming, switches the upgrader on. An empty or any other value leaves
        // it off.
        return Trim(registry.ReadString(UpgraderRegistryValue)) == "1";
    } catch (const std::exception&) {
        return false; // a value that is no text: not switched on
    }
}

std::string RemoteArchiveName(const std::string& ServerDir, const std::string& LocalFile) {
    std::string dir = Trim(ServerDir);
    // An empty directory stays empty, giving a bare archive name.
    if (!dir.empty() && dir.back() != '\\') dir += '\\';
    // The whole text, directory included, is lowered. For example, "\\Srv\Lib" with "Main.so"
    // gives "\\srv\lib\main.so.zip".
    return LowerCase(dir + ExtractFileName(LocalFile)) + ".zip";
}

std::string LocalArchiveName(const std::string& LocalFile) {
    return IncludeTrailingPathDelimiter(Trim(GetTempDir())) + ExtractFileName(LocalFile) + ".zip";
}

TDownloadRetryAsker SetDownloadRetryAsker(TDownloadRetryAsker Asker) {
    std::lock_guard<std::mutex> lock(StateLock);
    // The swap leaves the new asker installed and hands the old one back.
    std::swap(RetryAsker, Asker);
    return Asker;
}

std::string SetDownloadLibrary(std::string FileName) {
    std::lock_guard<std::mutex> lock(StateLock);
    std::swap(LibraryName, FileName);
    return FileName;
}

std::string DownloadLogFileName() {
    const std::string dir = IncludeTrailingPathDelimiter(detail::ProgramDir()) + "Log";
    // The day comes from Now, so the name changes at midnight.
    return IncludeTrailingPathDelimiter(dir) + "Alert_" + LogName + "_" + FormatDateTime("yyyymmdd", Now()) +
           ".log";
}

bool WriteDownloadLog(std::string_view Text) {
    try {
        // Always below the program's directory: an empty base selects it.
        const std::string dir = detail::PrepareLogDir(std::string());
        if (dir.empty()) return false;
        // One Now serves both the file name and the time stamp, so a line written at midnight
        // lands in the file of its own day.
        const TDateTime now = Now();
        const std::string fileName = IncludeTrailingPathDelimiter(dir) + "Alert_" + LogName + "_" +
                                     FormatDateTime("yyyymmdd", now) + ".log";
        const std::string line =
            "[" + FormatDateTime("YYYY/MM/DD hh:nn:ss:zzz", now) + "] " + std::string(Text);
        return detail::AppendLogLine(fileName, line);
    } catch (const std::exception&) {
        return false;
    }
}

TQVDownLoad::TQVDownLoad() {
    std::string name;
    {
        std::lock_guard<std::mutex> lock(StateLock);
        name = LibraryName;
    }
    // The address of this static lies inside this module, which lets LoadLibraryBeside find the
    // module's directory.
    static const int anchor = 0; // this module: the library is looked for beside it
    FHandle = LoadLibraryBeside(name, &anchor);
    // When loading fails, all three entry points stay null, and every call reports its function as
    // missing.
    if (!FHandle) return;
    FCompare = GetProcAddressAs<TCompareFx>(FHandle, "CompareFileToDown");
    FDownLoad = GetProcAddressAs<TDownLoadFx>(FHandle, "QVDownLoadFileEx");
    FUnZip = GetProcAddressAs<TUnZipFx>(FHandle, "UnZipFilesOrDir");
}

TQVDownLoad::~TQVDownLoad() {
    if (FHandle) FreeLibrary(FHandle);
}

bool TQVDownLoad::CompareFileToDown(const std::string& Stamp, const std::string& LocalFile) {
    // This call raises instead of returning false, so a missing library ends DownloadNewFile with
    // an error rather than skipping the update. A non-zero answer means the file is to be fetched.
    if (!FCompare) throw EDownloadError("function QvDownLoad.CompareFileToDown not found!");
    return FCompare(Stamp.c_str(), LocalFile.c_str()) != 0;
}

bool TQVDownLoad::DownLoadFile(const std::string& RemoteArchive, const std::string& LocalArchive,
                               std::string& Reason) {
    if (!FDownLoad) {
        Reason = "function QvDownLoad.QVDownLoadFile not found!";
        return false;
    }
    int size = 0, status = 0;
    char error[256] = {};
    // The literal arguments are passed as they stand. Size and status are filled by the library
    // but never read.
    const bool ok = FDownLoad(0, FEmpty.c_str(), "PRLN", "60", RemoteArchive.c_str(), LocalArchive.c_str(),
                              &size, error, &status, 0) != 0;
    // Reason is set on every call and is empty on success.
    Reason = ok ? std::string() : ReasonOf(error, sizeof error);
    return ok;
}

bool TQVDownLoad::UnZipFilesOrDir(const std::string& Archive, const std::string& TargetDir,
                                  std::string& Reason) {
    if (!FUnZip) {
        Reason = "function QvDownLoad.UnZipFilesOrDir not found!";
        return false;
    }
    int count = 0;
    char error[256] = {};
    const bool ok = FUnZip(Archive.c_str(), TargetDir.c_str(), error, &count) != 0;
    Reason = ok ? std::string() : ReasonOf(error, sizeof error);
    return ok;
}

bool DownloadNewFile(const std::string& Stamp, const std::string& ServerDir, const std::string& LocalFile,
                     bool AskOnFailure, std::string& ErrorText) {
    ErrorText.clear();
    bool keyMissing = false;
    if (!UpgraderSwitchedOn(&keyMissing)) {
        // With the switch off or unreadable, nothing is done and the file counts as usable. Only a
        // missing key is logged.
        if (keyMissing) WriteDownloadLog("Read Upgrader Registry Error: No UPGRADER_REGISTRY_PATH");
        return true;
    }
    try {
        TQVDownLoad download;
        // A local copy the library reports as current ends the call at once, with success.
        if (!download.CompareFileToDown(Stamp, LocalFile)) return true;
        // A path with a double backslash, such as a network share, is refused.
        if (LocalFile.find("\\\\") != std::string::npos)
            throw EDownloadError(Format("Net File can't update![%s]", {LocalFile}));
        const std::string remote = RemoteArchiveName(ServerDir, LocalFile);
        // Download and unpack use the same temporary archive name, so the second step reads what
        // the first wrote.
        const std::string local = LocalArchiveName(LocalFile);
        RunWithRetry([&](std::string& reason) { return download.DownLoadFile(remote, local, reason); },
                     "DownLoad new file[%s] failed. %s", LocalFile, AskOnFailure);
        const std::string target = ExtractFilePath(LocalFile);
        RunWithRetry(
            [&](std::string& reason) {
                // A bare file name has no directory, so it is unpacked into the current directory.
                return download.UnZipFilesOrDir(local, target.empty() ? "./" : target, reason);
            },
            "Unzip new file[%s] failed. %s", LocalFile, AskOnFailure);
        return true;
    } catch (const std::exception& e) {
        // An Abort answer, a refused path or a missing entry point all end here, logged and
        // returned as false.
        ErrorText = e.what();
        WriteDownloadLog(ErrorText);
        return false;
    }
}

bool UpdateFileFromServer(const std::string& Description, const std::string& LocalFile,
                          std::string& ErrorText, bool AskOnFailure) {
    // Parts missing from the description arrive as empty Stamp or ServerDir, and are passed on as
    // they are.
    const TFileDescription d = ParseFileDescription(Description);
    return DownloadNewFile(d.Stamp, d.ServerDir, LocalFile, AskOnFailure, ErrorText);
}

} // namespace kvx
