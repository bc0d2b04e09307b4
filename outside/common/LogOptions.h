#pragma once
// The log options every daemon takes: --log-file (also written to besides standard error, reopened on
// SIGHUP) and --log-level.
#include <CLI/CLI.hpp>

#include <string>

namespace kvx::log {

struct LogOptions {
    std::string File;
    std::string Level = "info";

    void AddOptions(CLI::App& app);
    // Opens the file and sets the level; false, the reason said on stderr after "<program>: ", when the
    // file cannot be opened.
    bool Apply(const std::string& program) const;
};

} // namespace kvx::log
