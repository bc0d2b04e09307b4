// Archives of any content unpacked into a fresh target directory inside a fresh scratch folder: the
// unpack may refuse them, but it never crashes and never writes outside the target (the scratch folder
// holds nothing but the archive and the target afterwards, and no symbolic link appears anywhere).
#include "DownloadCore.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string pattern = (fs::temp_directory_path() / "kvx-fuzz-unzip-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 0;
    const fs::path root = pattern;
    const fs::path archive = root / "in.zip";
    const fs::path target = root / "target";
    {
        std::ofstream out(archive, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    fs::create_directory(target);
    const kvx::download::UnpackResult r = kvx::download::Unpack(archive.string(), target.string() + "/");
    if (!r.Ok && r.Reason.empty()) std::abort();
    for (const auto& e : fs::directory_iterator(root))
        if (e.path() != archive && e.path() != target) std::abort();
    for (const auto& e : fs::recursive_directory_iterator(target))
        if (e.is_symlink()) std::abort();
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}
