// File descriptions of any content: both values are cut out of the text, never a crash, and the server
// directory always ends in a backslash (or is empty).
#include "support/QVDownLoadNewFileU.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const kvx::TFileDescription d = kvx::ParseFileDescription(input);
    if (!d.ServerDir.empty() && d.ServerDir.back() != '\\') std::abort();
    if (d.Stamp.size() > size || d.ServerDir.size() > size) std::abort();
    if (!d.Stamp.empty() && input.find(d.Stamp) == std::string_view::npos) std::abort();
    const std::string remote = kvx::RemoteArchiveName(d.ServerDir, "/work/KTVR08S.so");
    if (remote.size() < 14 || remote.compare(remote.size() - 14, 14, "ktvr08s.so.zip") != 0) std::abort();
    return 0;
}
