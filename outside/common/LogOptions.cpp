/*
 * Registers the two log flags on a command line and turns their parsed values into the logger's
 * settings. Apply reads the flags' fields, so it only has effect after the command line has been
 * parsed.
 */
#include "LogOptions.h"

#include "ServiceLog.h"

#include <cstdio>

namespace kvx::log {

void LogOptions::AddOptions(CLI::App& app) {
    app.add_option("--log-file", File,
                   "Also append the log to this file (reopened on SIGHUP, for log rotation); the log always "
                   "goes to standard error");
    app.add_option("--log-level", Level, "Least level logged: debug, info, warn or error")
        ->capture_default_str()
        ->check(CLI::IsMember({"debug", "info", "warn", "error"}, CLI::ignore_case));
}

bool LogOptions::Apply(const std::string& program) const {
    const std::string level = CLI::detail::to_lower(Level);
    // AddOptions only admits the four names, in any case, so lowering makes those match here; an
    // empty or unchecked text falls to Info.
    SetMinimumLevel(level == "debug"   ? Level::Debug
                    : level == "warn"  ? Level::Warning
                    : level == "error" ? Level::Error
                                       : Level::Info);
    std::string why;
    if (!SetFile(File, &why)) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), why.c_str());
        return false;
    }
    return true;
}

} // namespace kvx::log
