#pragma once
// The log of the daemons (kvx-appserver, kvx-appweb, kvx-portal): one line per event,
//
//     2026-12-13T23:05:01.123+08:00 INFO rpc: session of 10.0.0.7 opened
//
// the local time with its zone, the level and the component, then the message. Every line goes to
// standard error (the journal under a service manager) and, when a file is named, is appended to that
// file too; Reopen (on SIGHUP) opens the file again under its name, so that a rotated log is let go.
// A line is written with one system call, so lines of several threads never mix. Control characters of a
// message (a line feed in an error text from outside) are written as \xHH: one event is always one line.
#include <chrono>
#include <string>
#include <string_view>

namespace kvx::log {

enum class Level { Debug, Info, Warning, Error };

// "DEBUG", "INFO", "WARN", "ERROR".
const char* LevelName(Level level);

// The line of one event at the moment at, with its line feed.
std::string FormatLine(std::chrono::system_clock::time_point at, Level level, std::string_view component,
                       std::string_view message);

// Appends the lines to file as well as to standard error from now on (empty: standard error alone).
// False, with the reason in *why and the earlier file kept, when the file cannot be opened.
bool SetFile(const std::string& file, std::string* why = nullptr);
// Opens the file again under its name; the old descriptor is closed once the new one is open. A file that
// cannot be opened keeps the old descriptor and says so in the log. Nothing when no file is named.
void Reopen();
// Lines below this level are left out (default Info).
void SetMinimumLevel(Level level);

void Write(Level level, std::string_view component, std::string_view message);
inline void Debug(std::string_view component, std::string_view message) {
    Write(Level::Debug, component, message);
}
inline void Info(std::string_view component, std::string_view message) {
    Write(Level::Info, component, message);
}
inline void Warning(std::string_view component, std::string_view message) {
    Write(Level::Warning, component, message);
}
inline void Error(std::string_view component, std::string_view message) {
    Write(Level::Error, component, message);
}

} // namespace kvx::log
