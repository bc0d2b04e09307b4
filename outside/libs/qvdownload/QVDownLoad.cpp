// QVDownLoad.so's entry points: the C contract of QVDownLoad.h over DownloadCore.
#include "QVDownLoad.h"

#include "DownloadCore.h"

#include <cstdlib>
#include <cstring>
#include <string>

// Keeps the three extern "C" entry points exported from the shared object even when symbols are
// hidden by default.
#define QVD_EXPORT __attribute__((visibility("default")))

namespace {

// The reason into the caller's 256-byte buffer, cut to fit and always terminated.
void PutReason(char* buffer, const std::string& reason) {
    if (!buffer) return;
    // At most 255 bytes are copied so the terminator fits: a 300-byte reason keeps its first 255
    // bytes.
    const size_t n = reason.size() < 255 ? reason.size() : 255;
    std::memcpy(buffer, reason.data(), n);
    buffer[n] = '\0';
}

// The caller's deadline in seconds ("60"); 60 when it is no number from 1 to 3600.
long DeadlineMs(const char* seconds) {
    if (!seconds || !*seconds) return 60000;
    char* end = nullptr;
    const long value = std::strtol(seconds, &end, 10);
    // Trailing text or an out-of-range value falls back to 60 s: "90" gives 90000, "60s", "0" and
    // "4000" give 60000.
    if (*end || value < 1 || value > 3600) return 60000;
    return value * 1000;
}

} // namespace

extern "C" QVD_EXPORT int CompareFileToDown(const char* stamp, const char* localFile) {
    // A null argument answers 0, meaning no update, without calling the core.
    if (!stamp || !localFile) return 0;
    try {
        return kvx::download::NeedsUpdate(stamp, localFile) ? 1 : 0;
    } catch (const std::exception&) {
        // No exception may cross the C boundary; a failure inside the core also answers 0.
        return 0;
    }
}

extern "C" QVD_EXPORT int QVDownLoadFileEx(int, const char*, const char*, const char* seconds,
                                           const char* remoteArchive, const char* localArchive, int* size,
                                           char* error, int* status, unsigned char) {
    // The outputs are reset first, so every early return leaves size 0, status 0 and an empty
    // reason.
    if (size) *size = 0;
    if (status) *status = 0;
    PutReason(error, "");
    if (!remoteArchive || !localArchive || !*localArchive) {
        PutReason(error, "no archive name");
        return 0;
    }
    try {
        std::string reason;
        const std::string url =
            kvx::download::ArchiveUrl(kvx::download::DownloadBaseUrl(), remoteArchive, reason);
        // An empty address means ArchiveUrl refused the name and left its reason.
        if (url.empty()) {
            PutReason(error, reason);
            return 0;
        }
        const kvx::download::FetchResult r = kvx::download::Fetch(url, localArchive, DeadlineMs(seconds));
        // The byte count is clamped to the int range: 3,000,000,000 bytes reports 2147483647.
        if (size) *size = r.Bytes > 0x7fffffff ? 0x7fffffff : static_cast<int>(r.Bytes);
        // The HTTP status is passed back on failure too, so the caller can tell a server refusal
        // from a transport error.
        if (status) *status = static_cast<int>(r.Status);
        if (!r.Ok) PutReason(error, r.Reason);
        return r.Ok ? 1 : 0;
    } catch (const std::exception& e) {
        PutReason(error, e.what());
        return 0;
    }
}

extern "C" QVD_EXPORT int UnZipFilesOrDir(const char* archive, const char* targetDir, char* error,
                                          int* count) {
    if (count) *count = 0;
    PutReason(error, "");
    if (!archive || !targetDir || !*targetDir) {
        PutReason(error, "no archive or target directory");
        return 0;
    }
    try {
        const kvx::download::UnpackResult r = kvx::download::Unpack(archive, targetDir);
        // The count is written even when Ok is false.
        if (count) *count = r.Files;
        if (!r.Ok) PutReason(error, r.Reason);
        return r.Ok ? 1 : 0;
    } catch (const std::exception& e) {
        PutReason(error, e.what());
        return 0;
    }
}
