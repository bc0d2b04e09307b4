/*
 * Formats log events as single lines and writes each one to standard error and, when a file has
 * been named, to that file too. A process-wide sink holds the file name and its descriptor under
 * one mutex. SetFile and Reopen replace the descriptor, and Write takes the same mutex, so a swap
 * never lands in the middle of a line. The minimum level is an atomic kept apart from the sink, so
 * events below it are dropped before any formatting or locking. FormatLine builds the text,
 * escaping control bytes through AppendClean, and WriteAll pushes it out, retrying short and
 * interrupted writes.
 */
#include "ServiceLog.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace kvx::log {

namespace {

// File is the name last given to SetFile (empty when only standard error is used) and Fd its open
// descriptor or -1; both are read and changed only with Mutex held.
struct Sink {
    std::mutex Mutex;
    std::string File;
    int Fd = -1;
};

Sink& TheSink() {
    static Sink* sink = new Sink; // never destroyed: threads may log while the process exits
    return *sink;
}

// Held as an int so it can be atomic; Write compares the enumerator's position against it, so with
// Warning set, Debug (0) and Info (1) are dropped while Warning (2) and Error (3) pass.
std::atomic<int> gMinimum{static_cast<int>(Level::Info)};

// Retries an open that a signal cut short. O_APPEND puts each write at the current end even after
// another process has appended, and O_CLOEXEC keeps the descriptor out of programs started later.
// Answers -1 with errno set on failure.
int OpenForAppend(const std::string& file) {
    int fd;
    do {
        fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Loops because write may accept only part of the text; each pass drops what was written and tries
// the rest. An interrupted call is retried, while any other failure or a zero-byte write gives up
// on the remainder silently.
void WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return; // a log that cannot be written is no reason to stop the service
        text.remove_prefix(static_cast<size_t>(n));
    }
}

// Turns each control byte (below 0x20, and DEL) into a four-character \xHH escape; bytes from 0x80
// up pass untouched, so multi-byte UTF-8 survives. Example: a line feed 0x0a gives 0x0a >> 4 = 0
// and 0x0a & 15 = 10, so it is written as \x0a.
void AppendClean(std::string& out, std::string_view text) {
    static const char* const hex = "0123456789abcdef";
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7f) {
            out += "\\x";
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += c;
        }
    }
}

} // namespace

const char* LevelName(Level level) {
    switch (level) {
    case Level::Debug:
        return "DEBUG";
    case Level::Info:
        return "INFO";
    case Level::Warning:
        return "WARN";
    case Level::Error:
        return "ERROR";
    }
    // Reached only for a value outside the four enumerators, such as one made by a cast.
    return "INFO";
}

std::string FormatLine(std::chrono::system_clock::time_point at, Level level, std::string_view component,
                       std::string_view message) {
    const auto since = at.time_since_epoch();
    // Floored rather than truncated, so a moment before the epoch still leaves a millisecond part
    // from 0 to 999.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(since);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since - seconds).count();
    const std::time_t t = static_cast<std::time_t>(seconds.count());
    std::tm local{};
    localtime_r(&t, &local);
    // tm_gmtoff is the zone's offset east of UTC in seconds, turned into minutes for the ±HH:MM
    // suffix. Example: -12600 s gives -210 minutes, printed as -03:30.
    const long offset = local.tm_gmtoff / 60;
    const long absOffset = offset < 0 ? -offset : offset;
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<int>(millis), offset < 0 ? '-' : '+', absOffset / 60,
                  absOffset % 60);
    std::string line = stamp;
    line += ' ';
    line += LevelName(level);
    line += ' ';
    // An empty component is shown as "-", so every line keeps the same number of fields before the
    // colon.
    AppendClean(line, component.empty() ? std::string_view("-") : component);
    line += ": ";
    AppendClean(line, message);
    line += '\n';
    return line;
}

// Opens the new file before taking the lock, so a slow or failing open never holds up writers, and
// a failure leaves the sink as it was. An empty name closes any open file and leaves standard
// error alone.
bool SetFile(const std::string& file, std::string* why) {
    Sink& sink = TheSink();
    int fd = -1;
    if (!file.empty()) {
        fd = OpenForAppend(file);
        if (fd < 0) {
            if (why) *why = "cannot open the log file " + file + ": " + std::strerror(errno);
            return false;
        }
    }
    std::lock_guard lock(sink.Mutex);
    if (sink.Fd >= 0) ::close(sink.Fd);
    sink.Fd = fd;
    sink.File = file;
    return true;
}

// Copies the name under the lock and opens the file outside it, then locks again to swap
// descriptors. SetFile may run between the two locks, which is why the name is compared before the
// swap.
void Reopen() {
    Sink& sink = TheSink();
    std::string file;
    {
        std::lock_guard lock(sink.Mutex);
        file = sink.File;
    }
    if (file.empty()) return;
    const int fd = OpenForAppend(file);
    if (fd < 0) {
        // Logged only after the lock is released: Error goes through Write, which takes the same
        // non-recursive mutex and would block forever if it were still held.
        Error("log", "cannot reopen the log file " + file + ": " + std::strerror(errno) +
                         "; writing on to the file open before");
        return;
    }
    {
        std::lock_guard lock(sink.Mutex);
        if (sink.File != file) { // named anew meanwhile: that one stands
            ::close(fd);
            return;
        }
        if (sink.Fd >= 0) ::close(sink.Fd);
        sink.Fd = fd;
    }
    // Written after the swap, so when Info lines are kept this line goes to the newly opened file.
    Info("log", "log file reopened");
}

void SetMinimumLevel(Level level) {
    gMinimum = static_cast<int>(level);
}

void Write(Level level, std::string_view component, std::string_view message) {
    // Checked before formatting, so a dropped level costs no allocation and no lock.
    if (static_cast<int>(level) < gMinimum.load()) return;
    const std::string line = FormatLine(std::chrono::system_clock::now(), level, component, message);
    Sink& sink = TheSink();
    std::lock_guard lock(sink.Mutex); // keeps the order of the lines the same in both places
    WriteAll(STDERR_FILENO, line);
    if (sink.Fd >= 0) WriteAll(sink.Fd, line);
}

} // namespace kvx::log
