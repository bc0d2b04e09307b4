/*
 * Keeps a local copy of a zip archive up to date from a download server and unpacks it into a
 * target directory. NeedsUpdate compares a 14-digit UTC stamp from the server with the local
 * archive's modification time; Fetch sets that time from the server's file time, so an archive
 * just fetched is not fetched again. DownloadBaseUrl and ArchiveUrl build the address. Fetch
 * downloads into a temporary file beside the archive and renames it in place only after a complete
 * 200 answer. Unpack checks every entry before writing any file, then writes all files under
 * temporary names and renames them at the end; limits and timeouts can be overridden by
 * environment variables read on each call.
 */
#include "DownloadCore.h"

#include "core/SysUtils.h"
#include "os/IniFiles.h"
#include "os/Registry.h"

#include <curl/curl.h>
#include <zip.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kvx::download {

namespace {

// Falls back on an unset or empty variable and on text that is not a whole base-10 number
// ("5000ms" stops at 'm'). It also falls back on overflow, seen through errno, and on a value
// outside low..high.
long long EnvNumber(const char* name, long long fallback, long long low, long long high) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    if (errno || *end || value < low || value > high) return fallback;
    return value;
}

// A leading dot is refused, which excludes "..", "." and hidden names. Only letters, digits, '.',
// '_' and '-' are allowed, at most 200 bytes.
bool IsPlainName(std::string_view name) {
    if (name.empty() || name.size() > 200 || name[0] == '.') return false;
    for (unsigned char c : name)
        if (!(std::isalnum(c) || c == '.' || c == '_' || c == '-')) return false;
    return true;
}

// Closes the descriptors it holds.
struct Fds {
    std::vector<int> List;
    ~Fds() {
        for (int fd : List) close(fd);
    }
    // A negative descriptor passes through without being recorded, so the result of a failed open
    // can go straight through Add and be tested afterwards.
    int Add(int fd) {
        if (fd >= 0) List.push_back(fd);
        return fd;
    }
};

// Loops over short writes and retries on EINTR; a zero-byte write counts as failure, so the loop
// cannot spin.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

// Formats the time in UTC as YYYYMMDDhhmmss, the 14 digits that ParseStamp reads back; the result
// is empty when gmtime_r fails.
std::string StampOfTime(std::time_t Time) {
    std::tm tm{};
    if (!gmtime_r(&Time, &tm)) return {};
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

// Accepts exactly 14 ASCII digits, read as UTC. The fields are saved before timegm because timegm
// rewrites tm in place: day 31 of a 30-day month comes back as day 1 of the next month, the
// comparison fails, and the stamp is refused.
bool ParseStamp(std::string_view Stamp, std::time_t& Time) {
    if (Stamp.size() != 14) return false;
    for (char c : Stamp)
        if (c < '0' || c > '9') return false;
    auto num = [&](size_t at, size_t len) {
        int v = 0;
        for (size_t i = at; i < at + len; ++i) v = v * 10 + (Stamp[i] - '0');
        return v;
    };
    std::tm tm{};
    tm.tm_year = num(0, 4) - 1900;
    tm.tm_mon = num(4, 2) - 1;
    tm.tm_mday = num(6, 2);
    tm.tm_hour = num(8, 2);
    tm.tm_min = num(10, 2);
    tm.tm_sec = num(12, 2);
    const int year = tm.tm_year, mon = tm.tm_mon, mday = tm.tm_mday, hour = tm.tm_hour, min = tm.tm_min,
              sec = tm.tm_sec;
    const std::time_t t = timegm(&tm);
    // timegm normalises impossible fields (month 13, day 32): such a stamp is not a stamp.
    if (tm.tm_year != year || tm.tm_mon != mon || tm.tm_mday != mday || tm.tm_hour != hour ||
        tm.tm_min != min || tm.tm_sec != sec)
        return false;
    Time = t;
    return true;
}

// An unreadable stamp means no update, and a missing local file means an update. Otherwise an
// update is needed only when the local modification time, in whole seconds, is strictly older than
// the server's stamp.
bool NeedsUpdate(std::string_view Stamp, const std::string& LocalFile) {
    std::time_t server = 0;
    if (!ParseStamp(Stamp, server)) return false;
    struct stat st {};
    if (stat(LocalFile.c_str(), &st) != 0) return true;
    return st.st_mtim.tv_sec < server;
}

// The environment variable wins. Next comes [Download] URL of the MarshalC.ini found in the client
// path from the registry, with backslashes turned to slashes. Last comes http on the ini's server
// computer name with [Download] Port, 7330 by default. Every failure, a thrown exception included,
// gives an empty string.
std::string DownloadBaseUrl() {
    if (const char* env = std::getenv("KVX_DOWNLOAD_URL"); env && *env) return env;
    try {
        rt::TRegistry registry(rt::HKEY_LOCAL_MACHINE);
        if (!registry.OpenKeyReadOnly("\\Software\\KVX\\Marshal")) return {};
        std::string path = registry.ReadString("ClientPath");
        if (path.empty()) return {};
        for (char& c : path)
            if (c == '\\') c = '/';
        const std::string file = rt::IncludeTrailingPathDelimiter(path) + "MarshalC.ini";
        if (!rt::FileExists(file)) return {};
        const rt::TIniFile ini(file);
        std::string url = rt::Trim(ini.ReadString("Download", "URL", ""));
        if (!url.empty()) return url;
        const std::string host = rt::Trim(ini.ReadString("Server Information", "ComputerName", ""));
        if (host.empty()) return {};
        const int port = ini.ReadInteger("Download", "Port", 7330);
        return "http://" + host + ":" + std::to_string(port);
    } catch (const std::exception&) {
        return {};
    }
}

// Only the last path component of RemoteArchive is used, and trailing slashes of the base are
// dropped. A base ending in '/' with "dir\\pkg.zip" therefore gives base + "/download/pkg.zip". On
// failure Reason is set and the result is empty.
std::string ArchiveUrl(const std::string& Base, std::string_view RemoteArchive, std::string& Reason) {
    std::string base = rt::Trim(Base);
    if (base.rfind("http://", 0) != 0 && base.rfind("https://", 0) != 0) {
        Reason = base.empty() ? "no download address configured ([Download] URL of MarshalC.ini)"
                              : "the download address is no http address: " + base;
        return {};
    }
    while (!base.empty() && base.back() == '/') base.pop_back();
    const size_t cut = RemoteArchive.find_last_of("\\/");
    const std::string_view name =
        cut == std::string_view::npos ? RemoteArchive : RemoteArchive.substr(cut + 1);
    if (!IsPlainName(name)) {
        Reason = "the archive name is not a plain file name: " + std::string(name.substr(0, 100));
        return {};
    }
    return base + "/download/" + std::string(name);
}

namespace {

// Shared by Fetch and OnData: where the body goes, how many bytes have arrived, the limit, and
// which failure stopped the transfer.
struct Sink {
    int Fd = -1;
    long long Bytes = 0;
    long long Cap = 0;
    bool TooLarge = false;
    bool WriteFailed = false;
};

// Checks the remaining room before writing, so the temporary file never grows past Cap. Returning
// anything other than length makes curl abort the transfer, and the flags tell Fetch why.
size_t OnData(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t length = size * count;
    if (static_cast<long long>(length) > sink->Cap - sink->Bytes) {
        sink->TooLarge = true;
        return 0;
    }
    if (!WriteAll(sink->Fd, data, length)) {
        sink->WriteFailed = true;
        return 0;
    }
    sink->Bytes += static_cast<long long>(length);
    return length;
}

// Owns one curl handle; Handle is null when curl_easy_init fails, which Fetch checks.
struct Easy {
    CURL* Handle = curl_easy_init();
    ~Easy() {
        if (Handle) curl_easy_cleanup(Handle);
    }
};

} // namespace

// curl_global_init runs once per process, before the first handle. The temporary file sits beside
// LocalArchive, so the final rename replaces the archive in one step and no reader sees a
// half-written archive under its name.
FetchResult Fetch(const std::string& Url, const std::string& LocalArchive, long TotalMs) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    FetchResult r;
    std::string temp = LocalArchive + ".part-XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        r.Reason = "cannot create " + temp + ": " + std::strerror(errno);
        return r;
    }
    Sink sink;
    sink.Fd = fd;
    // The cap is 256 MiB unless the environment sets another. The connect timeout defaults to 5 s
    // and the total timeout to TotalMs, each bounded by the ranges shown.
    sink.Cap = EnvNumber("KVX_DOWNLOAD_MAX_BYTES", 256LL << 20, 0, LLONG_MAX);
    const long connectMs = static_cast<long>(EnvNumber("KVX_DOWNLOAD_CONNECT_TIMEOUT_MS", 5000, 1, 600000));
    const long totalMs = static_cast<long>(EnvNumber("KVX_DOWNLOAD_TIMEOUT_MS", TotalMs, 1, 3600000));
    char curlError[CURL_ERROR_SIZE] = {};
    curl_off_t fileTime = -1;
    {
        Easy easy;
        if (!easy.Handle) {
            r.Reason = "curl_easy_init failed";
        } else {
            CURL* h = easy.Handle;
            // Allows only http and https, follows no redirects and uses no signals for timeouts.
            // It asks for the file time and also gives curl the size limit, so a body declared too
            // large fails early.
            curl_easy_setopt(h, CURLOPT_URL, Url.c_str());
            curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
            curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, connectMs);
            curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, totalMs);
            curl_easy_setopt(h, CURLOPT_FILETIME, 1L);
            curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(sink.Cap));
            curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnData);
            curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
            curl_easy_setopt(h, CURLOPT_ERRORBUFFER, curlError);
            const CURLcode rc = curl_easy_perform(h);
            curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &r.Status);
            curl_easy_getinfo(h, CURLINFO_FILETIME_T, &fileTime);
            // TooLarge and WriteFailed are checked before rc because an abort from OnData surfaces
            // as a curl write error. A transfer that ends with any status other than 200 still
            // fails.
            if (sink.TooLarge || rc == CURLE_FILESIZE_EXCEEDED)
                r.Reason = "the archive is larger than " + std::to_string(sink.Cap) + " bytes";
            else if (sink.WriteFailed)
                r.Reason = std::string("cannot write ") + temp + ": " + std::strerror(errno);
            else if (rc != CURLE_OK)
                r.Reason = std::string(curl_easy_strerror(rc)) + (*curlError ? ": " : "") + curlError;
            else if (r.Status != 200)
                r.Reason = "HTTP status " + std::to_string(r.Status) + " for " + Url;
            else
                r.Ok = true;
        }
    }
    r.Bytes = sink.Bytes;
    // The data is flushed to disk before the rename, so the rename publishes only data already
    // written out.
    if (r.Ok && fsync(fd) != 0) {
        r.Ok = false;
        r.Reason = std::string("cannot write ") + temp + ": " + std::strerror(errno);
    }
    // fileTime stays −1 when the server sent no file time. Otherwise the archive gets the server's
    // time, which NeedsUpdate later compares with the stamp.
    if (r.Ok && fileTime >= 0) {
        const timespec times[2] = {{static_cast<time_t>(fileTime), 0}, {static_cast<time_t>(fileTime), 0}};
        futimens(fd, times);
    }
    close(fd);
    if (r.Ok && rename(temp.c_str(), LocalArchive.c_str()) != 0) {
        r.Ok = false;
        r.Reason = "cannot replace " + LocalArchive + ": " + std::strerror(errno);
    }
    // Any failure, a failed rename included, removes the temporary file; Bytes is reported either
    // way.
    if (!r.Ok) unlink(temp.c_str());
    return r;
}

namespace {

// One accepted archive entry: its index, its path split into components, its declared size, and
// whether it is a directory or executable.
struct Entry {
    zip_uint64_t Index = 0;
    std::vector<std::string> Parts; // below the target directory
    bool Directory = false;
    zip_uint64_t Size = 0;
    bool Executable = false;
};

// A file written under Temp in DirFd, to be renamed to Final once every entry has been written.
struct Written {
    int DirFd = -1;
    std::string Temp, Final;
};

// Checks one entry's name and kind; the reason when it must be refused.
std::string CheckEntry(zip_t* z, zip_uint64_t i, Entry& e) {
    // Both the name and the size must be valid; otherwise zip_strerror reports why.
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE))
        return "entry " + std::to_string(i) + " cannot be read: " + zip_strerror(z);
    std::string name = st.name;
    for (char& c : name)
        if (c == '\\') c = '/';
    // Names in reasons are cut to 120 bytes.
    const std::string shown = name.substr(0, 120);
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    // Unix attributes keep the file mode in their upper 16 bits. Symbolic links and devices, pipes
    // or sockets are refused, a type of 0 is accepted, and the mode supplies the directory and
    // executable flags. Entries from other systems keep the defaults.
    if (zip_file_get_external_attributes(z, i, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX) {
        const mode_t mode = static_cast<mode_t>(attributes >> 16);
        const mode_t type = mode & S_IFMT;
        if (S_ISLNK(mode)) return "entry \"" + shown + "\" is a symbolic link";
        if (type != 0 && type != S_IFREG && type != S_IFDIR)
            return "entry \"" + shown + "\" is a special file";
        e.Directory = S_ISDIR(mode);
        e.Executable = (mode & 0111) != 0;
    }
    // Absolute paths and drive letters are refused, and a trailing '/' marks a directory.
    if (name.empty()) return "entry " + std::to_string(i) + " has no name";
    if (name[0] == '/') return "entry \"" + shown + "\" has an absolute path";
    if (name.size() >= 2 && name[1] == ':') return "entry \"" + shown + "\" names a drive";
    if (name.back() == '/') e.Directory = true;
    size_t from = 0;
    // Splits on '/' and drops empty and "." parts, so "a//./b" gives {"a","b"}. Any ".." part
    // refuses the entry, and with it the whole archive.
    while (from <= name.size()) {
        size_t to = name.find('/', from);
        if (to == std::string::npos) to = name.size();
        const std::string part = name.substr(from, to - from);
        if (part == "..") return "entry \"" + shown + "\" leaves the target directory";
        if (part.size() > 255) return "entry \"" + shown + "\" has a name part that is too long";
        if (!part.empty() && part != ".") e.Parts.push_back(part);
        from = to + 1;
    }
    // A directory entry such as "./" may end with no parts; Unpack then skips it.
    if (e.Parts.empty() && !e.Directory) return "entry \"" + shown + "\" has no file name";
    e.Index = i;
    e.Size = st.size;
    return {};
}

// The directory fd of Parts[0..count) below root, creating missing ones; -1 (with reason) when one is in
// the way (a file or a symbolic link).
int OpenDirs(int root, const std::vector<std::string>& parts, size_t count, Fds& fds, std::string& reason) {
    // Each directory is created if missing (0755) and then opened with O_NOFOLLOW and O_DIRECTORY,
    // so a file or symbolic link in its place makes the open fail. Opened descriptors belong to
    // fds, and a count of 0 returns root itself.
    int fd = root;
    for (size_t k = 0; k < count; ++k) {
        if (mkdirat(fd, parts[k].c_str(), 0755) != 0 && errno != EEXIST) {
            reason = "cannot create the directory " + parts[k] + ": " + std::strerror(errno);
            return -1;
        }
        const int next = openat(fd, parts[k].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            reason = "\"" + parts[k] + "\" in the target is no directory (or a symbolic link)";
            return -1;
        }
        fd = fds.Add(next);
    }
    return fd;
}

std::string WriteEntry(zip_t* z, const Entry& e, int dirFd, const std::string& temp, const timespec& mtime) {
    // O_EXCL and O_NOFOLLOW require a new file of that name. It is created with mode 0600 and gets
    // its final mode only after a complete write.
    const int fd = openat(dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return "cannot create " + temp + ": " + std::strerror(errno);
    std::string reason;
    zip_file_t* f = zip_fopen_index(z, e.Index, 0);
    if (!f) {
        reason = "cannot read entry " + e.Parts.back() + ": " + zip_strerror(z);
    } else {
        char buffer[65536];
        zip_uint64_t total = 0;
        for (;;) {
            const zip_int64_t n = zip_fread(f, buffer, sizeof buffer);
            if (n < 0) {
                reason = "entry " + e.Parts.back() + " is damaged: " + zip_file_strerror(f);
                break;
            }
            if (n == 0) break;
            total += static_cast<zip_uint64_t>(n);
            // The data must match the declared size exactly: more aborts at once, and less is
            // caught after the loop.
            if (total > e.Size) {
                reason = "entry " + e.Parts.back() + " is larger than the archive says";
                break;
            }
            if (!WriteAll(fd, buffer, static_cast<size_t>(n))) {
                reason = "cannot write " + temp + ": " + std::strerror(errno);
                break;
            }
        }
        if (reason.empty() && total != e.Size)
            reason = "entry " + e.Parts.back() + " is shorter than the archive says";
        zip_fclose(f);
    }
    // The mode, the archive's modification time and fsync are applied only to a complete file. On
    // failure the temporary file stays behind for the caller to remove.
    if (reason.empty()) {
        fchmod(fd, e.Executable ? 0755 : 0644);
        const timespec times[2] = {mtime, mtime};
        futimens(fd, times);
        if (fsync(fd) != 0) reason = "cannot write " + temp + ": " + std::strerror(errno);
    }
    close(fd);
    return reason;
}

} // namespace

UnpackResult Unpack(const std::string& Archive, const std::string& TargetDir) {
    UnpackResult r;
    struct stat archiveStat {};
    // The archive must be a regular file; its modification time becomes the time of each unpacked
    // file.
    if (stat(Archive.c_str(), &archiveStat) != 0 || !S_ISREG(archiveStat.st_mode)) {
        r.Reason = "the archive " + Archive + " is missing";
        return r;
    }
    Fds fds;
    const int root = fds.Add(open(TargetDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root < 0) {
        r.Reason = "the target directory " + TargetDir + " cannot be opened: " + std::strerror(errno);
        return r;
    }
    int error = 0;
    // ZIP_CHECKCONS makes libzip check the archive's consistency on open; zip_discard below closes
    // it without writing anything back.
    zip_t* z = zip_open(Archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!z) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        r.Reason = std::string("the archive cannot be opened: ") + zip_error_strerror(&ze);
        zip_error_fini(&ze);
        return r;
    }
    struct ZipCloser {
        zip_t* Z;
        ~ZipCloser() { zip_discard(Z); }
    } closer{z};

    // The whole archive is checked before anything is written.
    const zip_int64_t count = zip_get_num_entries(z, 0);
    // MaxEntries bounds the entry count. MaxUnpackedBytes bounds each entry's declared size and
    // also the running total, checked as each entry is read, so the sum is refused before it can
    // overflow.
    if (count < 0 || count > MaxEntries) {
        r.Reason = "the archive has too many entries";
        return r;
    }
    std::vector<Entry> entries;
    zip_uint64_t total = 0;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        Entry e;
        if (std::string why = CheckEntry(z, i, e); !why.empty()) {
            r.Reason = "refused: " + why;
            return r;
        }
        total += e.Size;
        if (e.Size > static_cast<zip_uint64_t>(MaxUnpackedBytes) ||
            total > static_cast<zip_uint64_t>(MaxUnpackedBytes)) {
            r.Reason =
                "refused: the archive unpacks to more than " + std::to_string(MaxUnpackedBytes) + " bytes";
            return r;
        }
        // Entries without path parts, such as "./", are checked but not kept.
        if (!e.Parts.empty()) entries.push_back(std::move(e));
    }

    // Every file to a temporary name first; renamed over the old files only when all were written.
    std::vector<Written> written;
    auto discard = [&] {
        for (const Written& w : written) unlinkat(w.DirFd, w.Temp.c_str(), 0);
    };
    // The serial, together with the process id, gives each temporary name its own suffix, even
    // across calls in different threads.
    static std::atomic<unsigned> serial{0};
    for (const Entry& e : entries) {
        std::string reason;
        // A directory entry creates all its parts, while a file entry creates only the parts
        // before its name. Directories created here remain even when a later step fails.
        const size_t dirCount = e.Directory ? e.Parts.size() : e.Parts.size() - 1;
        const int dirFd = OpenDirs(root, e.Parts, dirCount, fds, reason);
        if (dirFd < 0) {
            discard();
            r.Reason = reason;
            return r;
        }
        if (e.Directory) continue;
        struct stat old {};
        // An existing directory where the file should go is refused before anything is written. An
        // existing file or link at that name is replaced later by renameat.
        if (fstatat(dirFd, e.Parts.back().c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(old.st_mode)) {
            discard();
            r.Reason = "\"" + e.Parts.back() + "\" is a directory in the target";
            return r;
        }
        // Temporary names start with a dot and keep at most 200 bytes of the final name, followed
        // by ".kvxnew-", the process id and the serial.
        Written w{dirFd,
                  "." + e.Parts.back().substr(0, 200) + ".kvxnew-" + std::to_string(getpid()) + "-" +
                      std::to_string(++serial),
                  e.Parts.back()};
        reason = WriteEntry(z, e, dirFd, w.Temp, archiveStat.st_mtim);
        // Recorded before the result is checked, so a half-written temporary file is discarded
        // too.
        written.push_back(w);
        if (!reason.empty()) {
            discard();
            r.Reason = reason;
            return r;
        }
    }
    for (size_t k = 0; k < written.size(); ++k) {
        const Written& w = written[k];
        // If a rename fails, that file and every file not yet renamed are removed. Files renamed
        // before it stay in place, and Files counts them.
        if (renameat(w.DirFd, w.Temp.c_str(), w.DirFd, w.Final.c_str()) != 0) {
            r.Reason = "cannot replace " + w.Final + ": " + std::strerror(errno);
            for (size_t j = k; j < written.size(); ++j)
                unlinkat(written[j].DirFd, written[j].Temp.c_str(), 0);
            return r;
        }
        // The directory is synced after each rename so that the new name reaches the disk.
        fsync(w.DirFd);
        ++r.Files;
    }
    r.Ok = true;
    return r;
}

} // namespace kvx::download
