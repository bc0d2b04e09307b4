#pragma once
// The command line every program of the system keeps to: --version prints the program's name and the
// build's version, --help ends well, and any other wrong command line exits 2 after saying what is wrong.
#include <CLI/CLI.hpp>

#include <string>

namespace kvx::cli {

inline constexpr int kExitUsage = 2;

inline void AddVersion(CLI::App& app, const std::string& program) {
    app.set_version_flag("--version", program + " " + KVX_VERSION);
}

// Parses the command line: -1 to go on, else the code the program exits with.
inline int Parse(CLI::App& app, int argc, char** argv) {
    try {
        app.parse(argc, argv);
        return -1;
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : kExitUsage;
    }
}

} // namespace kvx::cli
