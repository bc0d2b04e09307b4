#include "core/TimeZone.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace rt {

namespace {

constexpr const char* kZoneInfo = "/usr/share/zoneinfo/";

// A name of the zone database: a file under its folder, named without "." steps.
bool IsZoneName(const std::string& name) {
    if (name.empty() || name[0] == '/' || name.find("..") != std::string::npos || name.size() > 64)
        return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(std::string(kZoneInfo) + name, ec);
}

} // namespace

std::string LocalTimeZoneName() {
    if (const char* tz = std::getenv("TZ"); tz && *tz) {
        std::string name = tz[0] == ':' ? tz + 1 : tz;
        if (name.rfind(kZoneInfo, 0) == 0) name.erase(0, std::strlen(kZoneInfo));
        return IsZoneName(name) ? name : std::string();
    }
    // The C library reads /etc/localtime; /etc/timezone names the zone where it is a copy, not a link.
    std::error_code ec;
    const std::string target = std::filesystem::read_symlink("/etc/localtime", ec).string();
    if (const auto at = target.find("zoneinfo/"); !ec && at != std::string::npos) {
        const std::string name = target.substr(at + 9);
        if (IsZoneName(name)) return name;
    }
    std::ifstream in("/etc/timezone");
    std::string name;
    if (in && std::getline(in, name)) {
        while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
        if (IsZoneName(name)) return name;
    }
    return {};
}

} // namespace rt
