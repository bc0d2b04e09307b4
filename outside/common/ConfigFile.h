#pragma once
// The programs' configuration files: one "key = value" line per option, the key the option's long name
// (CLI11's INI/TOML reading: comments after # or ;, "[section]" or "section.key" for a subcommand's
// options, [a, b] lists that may run over several lines). A key that names no option stops the program
// with the file, the line and the key, and the option it most likely meant: left alone, a misspelt key
// would leave its option at the default, a server on the wrong database or port.
#include <CLI/CLI.hpp>

#include <istream>
#include <string>
#include <vector>

namespace kvx::cli {

// One line of a configuration text whose key the program does not take.
struct BadKey {
    int Line = 0;
    std::string Key;        // as written, with its section ("serve.until-idle")
    std::string Reason;     // "unknown key", "unknown section", "not allowed in a configuration file"
    std::string Suggestion; // the nearest option's key, or "" when none is near

    bool operator==(const BadKey&) const = default;
};

// The keys of text that app (or the subcommand a section names) does not take, in the order of the text.
std::vector<BadKey> CheckConfigKeys(const CLI::App& app, std::istream& text);

// "FILE:LINE: unknown key "KEY" (did you mean "OTHER"?)".
std::string Describe(const BadKey& bad, const std::string& file);

// Adds --config FILE to app, read as above; a bad key ends the parse with a CLI::ConfigError that names
// the key, the file and the line (exit status 2 through Parse). The command line wins over the file.
CLI::Option* AddConfigFile(CLI::App& app, const std::string& help);

} // namespace kvx::cli
