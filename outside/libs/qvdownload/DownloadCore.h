#pragma once
// The work behind QVDownLoad.so's entry points, as C++ (the tests and the fuzz target call it directly).
#include <ctime>
#include <string>
#include <string_view>

namespace kvx::download {

// "YYYYMMDDHHMMSS" (UTC) of a moment, and back; false for any other text or an impossible date.
std::string StampOfTime(std::time_t Time);
bool ParseStamp(std::string_view Stamp, std::time_t& Time);

// True when LocalFile is missing or older than the stamp; false for an empty or malformed stamp.
bool NeedsUpdate(std::string_view Stamp, const std::string& LocalFile);

// The base address of the download area: $KVX_DOWNLOAD_URL, else the client configuration. Empty when
// none is configured.
std::string DownloadBaseUrl();
// The address of a remote archive name below Base; empty (with Reason) when its file name is unfit.
std::string ArchiveUrl(const std::string& Base, std::string_view RemoteArchive, std::string& Reason);

struct FetchResult {
    bool Ok = false;
    long Status = 0;
    long long Bytes = 0;
    std::string Reason;
};
// Fetches Url into LocalArchive through a temporary file renamed over it. TotalMs is the whole
// transfer's deadline (KVX_DOWNLOAD_TIMEOUT_MS overrides it).
FetchResult Fetch(const std::string& Url, const std::string& LocalArchive, long TotalMs);

struct UnpackResult {
    bool Ok = false;
    int Files = 0;
    std::string Reason;
};
// Unpacks Archive into TargetDir under the rules of QVDownLoad.h.
UnpackResult Unpack(const std::string& Archive, const std::string& TargetDir);

// Limits of Unpack.
inline constexpr long long MaxUnpackedBytes = 1LL << 30;
inline constexpr long long MaxEntries = 10000;

} // namespace kvx::download
