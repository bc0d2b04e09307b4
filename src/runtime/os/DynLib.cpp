/*
 * Wraps the system's dynamic loader (dlopen, dlsym, dlclose) in functions shaped like the
 * platform's library calls, and keeps a per-thread text of the last failure for LastLibraryError.
 * Each wrapper clears dlerror before its call, then on failure stores dlerror's text or a fallback
 * of its own. The path queries turn a handle or an address into its file through the loader's link
 * map, and map the program's own empty-named entry to /proc/self/exe. LoadLibraryBeside builds
 * candidate paths from those queries and tries each through LoadLibrary.
 */
#include "os/DynLib.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>
#include <vector>

namespace rt {
namespace {

thread_local std::string tLastError;

// dlerror gives null when nothing was recorded since it was last cleared, so the fallback text
// covers that case.
void RememberDlError(const std::string& fallback) {
    const char* text = dlerror();
    tLastError = text ? text : fallback;
}

std::string RunningProgramPath() {
    char buffer[PATH_MAX];
    // readlink writes no terminator, so the string is built from the returned count; a failure
    // (-1) or an empty result gives "".
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// Libraries loaded by a relative name are reported with a full path, as the platform does.
std::string FullPath(const char* name) {
    if (!name || !*name) return {};
    if (name[0] == '/') return name;
    char resolved[PATH_MAX];
    // When realpath cannot resolve the name, the relative name is returned as it was.
    return realpath(name, resolved) ? std::string(resolved) : std::string(name);
}

} // namespace

HMODULE LoadLibrary(const std::string& fileName) {
    if (fileName.empty()) {
        // dlopen(nullptr) would hand back the program itself.
        tLastError = "empty library name";
        return nullptr;
    }
    // Clears any pending loader error so that RememberDlError reports only this call's failure.
    dlerror();
    HMODULE module = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) RememberDlError(fileName + ": cannot be loaded");
    return module;
}

void* GetProcAddress(HMODULE module, const std::string& procName) {
    if (!module) {
        tLastError = "no library for \"" + procName + "\"";
        return nullptr;
    }
    dlerror();
    void* address = dlsym(module, procName.c_str());
    if (!address) RememberDlError("undefined symbol: " + procName);
    return address;
}

bool FreeLibrary(HMODULE module) {
    if (!module) return false;
    dlerror();
    if (dlclose(module) == 0) return true;
    RememberDlError("library cannot be released");
    return false;
}

std::string LastLibraryError() {
    return tLastError;
}

std::string GetModuleFileName(HMODULE module) {
    if (!module) return RunningProgramPath();
    link_map* map = nullptr;
    // A failing dlinfo, or one with no link-map entry, gives "" rather than the program's path.
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map) return {};
    // The program's own entry has an empty name.
    if (!map->l_name || !*map->l_name) return RunningProgramPath();
    return FullPath(map->l_name);
}

std::string ModuleFileNameOf(const void* address) {
    Dl_info info{};
    link_map* map = nullptr;
    // dladdr1 returns 0 for an address inside no loaded object; with RTLD_DL_LINKMAP it also fills
    // map, which tells the program apart from its libraries.
    if (!address || dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) return {};
    // The program's own entry has an empty name (dladdr reports it by its invocation name).
    if (map && (!map->l_name || !*map->l_name)) return RunningProgramPath();
    return FullPath(info.dli_fname);
}

HMODULE LoadLibraryBeside(const std::string& name, const void* anchor) {
    std::vector<std::string> candidates;
    if (name.find('/') == std::string::npos) {
        // The folder keeps its trailing slash ("/opt/app/lib/x.so" gives "/opt/app/lib/"); a path
        // without '/' gives npos + 1 == 0, so "", which the loop skips.
        const auto folderOf = [](const std::string& path) { return path.substr(0, path.rfind('/') + 1); };
        for (const std::string& dir :
             {folderOf(ModuleFileNameOf(anchor)), folderOf(GetModuleFileName(nullptr))})
            if (!dir.empty() && ::access((dir + name).c_str(), F_OK) == 0) candidates.push_back(dir + name);
    }
    // The name as given comes last so that the loader's own search still runs; a name containing
    // '/' gets only this candidate.
    candidates.push_back(name);
    // Each failing LoadLibrary overwrites the thread's error text, so after all fail it tells why
    // the last candidate failed.
    for (const std::string& file : candidates)
        if (HMODULE lib = LoadLibrary(file)) return lib;
    return nullptr;
}

} // namespace rt
