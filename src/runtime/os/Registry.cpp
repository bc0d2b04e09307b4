/*
 * Reads a Windows registry export text (REGEDIT4 or version 5.00) into an in-memory tree of keys
 * and values, and serves read-only look-ups on that tree. TRegistryParser walks the lines once and
 * builds a TRegistryFile whose map is keyed by upper-cased full paths, so every look-up ignores
 * case and a key's descendants sort right after it. LoadRegistry keeps one parsed snapshot per
 * process behind a mutex and reparses only when the file's name or stat stamp changes; callers
 * hold the snapshot by shared_ptr. TRegistry sits on top: each open or existence check first
 * refreshes its snapshot through LoadRegistry, then resolves the path against a root key and the
 * currently open key.
 */
#include "os/Registry.h"
#include "core/SysUtils.h"

#include "core/Exceptions.h"
#include "os/CodePage.h"
#include "os/FileBytes.h"
#include "os/SysInfo.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

namespace rt {
namespace {

// Used when the KVX_REGISTRY environment variable is unset or empty; see RegistryFileName.
constexpr const char* kDefaultRegistryFile = "/etc/kvx/registry.reg";

// Pairs a root handle with its full and short spelling. Key lines accept either spelling in any
// case, but stored paths always begin with the full Name.
struct RootName {
    HKEY Root;
    const char* Name;
    const char* ShortName;
};
constexpr RootName kRoots[] = {
    {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT", "HKCR"},     {HKEY_CURRENT_USER, "HKEY_CURRENT_USER", "HKCU"},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", "HKLM"},   {HKEY_USERS, "HKEY_USERS", "HKU"},
    {HKEY_CURRENT_CONFIG, "HKEY_CURRENT_CONFIG", "HKCC"},
};

// Compares without regard to case by way of UpperCase; the size test first skips the conversions
// for strings that cannot match.
bool SameTextAscii(std::string_view a, std::string_view b) {
    return a.size() == b.size() && UpperCase(a) == UpperCase(b);
}

// Only spaces and tabs are trimmed, because SplitLines has already removed the line breaks.
std::string_view TrimSpacesRight(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::string_view TrimSpacesLeft(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

std::string_view TrimSpaces(std::string_view s) {
    return TrimSpacesLeft(TrimSpacesRight(s));
}

// Prefix test that ignores case, so "HEX:" or "Dword:" is accepted like the lower-case forms.
bool StartsWithText(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && SameTextAscii(s.substr(0, prefix.size()), prefix);
}

// Value of one hexadecimal digit in either case, or -1 for any other character; callers use the -1
// both to stop scanning and to reject input.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Nothing but blanks or a comment may follow a value.
bool IsLineEnd(std::string_view rest) {
    // A ';' starts a comment, so "dword:1 ; note" still counts as ending at the value.
    rest = TrimSpacesLeft(rest);
    return rest.empty() || rest.front() == ';';
}

// Splits at CR, LF or CRLF, and a CRLF pair counts as one break. For example, a\r\nb\n gives "a"
// and "b" with no empty entry after the final break, while a blank line in between gives an empty
// view. The views point into text, which must outlive the result.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// Any read failure becomes an ERegistryException that carries the reader's own error text.
std::string ReadWholeFile(const std::string& fileName) {
    std::string bytes, error;
    if (ReadFileBytes(fileName, bytes, error) != TFileReadResult::Ok)
        throw ERegistryException("Registry file \"" + fileName + "\" cannot be read: " + error);
    return bytes;
}

} // namespace

// Returns the full name of a predefined root, or an empty string for any other handle;
// AbsolutePath treats the empty string as an unknown root.
std::string RootKeyName(HKEY root) {
    for (const RootName& r : kRoots)
        if (r.Root == root) return r.Name;
    return {};
}

// Reads the export format line by line into a TRegistryFile.
class TRegistryParser {
public:
    // All five roots are created up front, so FindKey and OpenKeyReadOnly can reach a root even
    // when the file never names it.
    TRegistryParser(std::string_view text, const std::string& sourceName)
        : FLines(SplitLines(text)), FFile(std::make_shared<TRegistryFile>()) {
        FFile->FFileName = sourceName;
        for (const RootName& r : kRoots) AddKey(r.Name);
    }

    // Returns the finished tree, or throws at the first bad line; nothing partial is returned.
    std::shared_ptr<const TRegistryFile> Run() {
        ReadHeader();
        while (FNext < FLines.size()) {
            // Taken before FNext moves, so it is the 1-based number of the line being read.
            // Continuation lines consumed by JoinContinuation also advance FNext, so this loop
            // does not read them again.
            size_t lineNo = FNext + 1;
            std::string_view line = TrimSpaces(FLines[FNext++]);
            if (line.empty() || line.front() == ';') continue;
            if (line.front() == '[')
                ReadKeyLine(line, lineNo);
            else if (line.front() == '"' || line.front() == '@')
                ReadValueLine(line, lineNo);
            else
                Fail(lineNo, "unrecognised line \"" + std::string(line.substr(0, 60)) + "\"");
        }
        return FFile;
    }

private:
    // Every parse error names the file and line, and ends parsing by throwing ERegistryException.
    [[noreturn]] void Fail(size_t lineNo, const std::string& what) const {
        throw ERegistryException("Registry file \"" + FFile->FFileName + "\", line " +
                                 std::to_string(lineNo) + ": " + what);
    }

    // The first line that is neither blank nor a comment must be one of the two headers exactly,
    // with case mattering after trimming. It sets FVersion, which later decides how hex(1) and
    // hex(2) bytes are decoded.
    void ReadHeader() {
        while (FNext < FLines.size()) {
            std::string_view line = TrimSpaces(FLines[FNext++]);
            if (line.empty() || line.front() == ';') continue;
            // On failure FNext has already passed this line, so passing FNext to Fail reports the
            // line's 1-based number.
            if (line == "REGEDIT4")
                FVersion = 4;
            else if (line == "Windows Registry Editor Version 5.00")
                FVersion = 5;
            else
                Fail(FNext, "missing header (\"Windows Registry Editor Version 5.00\" or \"REGEDIT4\")");
            return;
        }
        // Reached only when the text holds nothing but blanks and comments.
        Fail(1, "missing header (the file is empty)");
    }

    // Finds or creates the key, creating any missing ancestors first by cutting the path at its
    // last backslash. For example, adding HKEY_LOCAL_MACHINE\Software\A also creates
    // HKEY_LOCAL_MACHINE\Software if it is absent. Path keeps the spelling of the first line that
    // named the key. The returned reference stays valid until RemoveKey erases that entry.
    TRegistryFile::Key& AddKey(const std::string& path) {
        std::string upper = UpperCase(path);
        auto it = FFile->FKeys.find(upper);
        if (it != FFile->FKeys.end()) return it->second;
        // Parents exist as soon as a child does.
        size_t slash = path.rfind('\\');
        if (slash != std::string::npos) AddKey(path.substr(0, slash));
        TRegistryFile::Key& key = FFile->FKeys[upper];
        key.Path = path;
        return key;
    }

    // Erases the key and everything below it. The sorted map places all descendants after
    // lower_bound(upper), and the loop visits every entry that shares the prefix.
    void RemoveKey(const std::string& path) {
        std::string upper = UpperCase(path);
        auto& keys = FFile->FKeys;
        for (auto it = keys.lower_bound(upper); it != keys.end() && it->first.starts_with(upper);) {
            // The prefix alone is not enough: removing ...\A must keep a sibling ...\AB, so only
            // an exact match or a match followed by a backslash is erased.
            bool inside = it->first.size() == upper.size() || it->first[upper.size()] == '\\';
            it = inside ? keys.erase(it) : std::next(it);
        }
        for (const RootName& r : kRoots) AddKey(r.Name); // a root can be emptied, never removed
    }

    // "[HKEY_LOCAL_MACHINE\Software\KVX]" or "[-HKEY_...]".
    void ReadKeyLine(std::string_view line, size_t lineNo) {
        // The last ']' closes the name, so any ']' inside the name is kept. Trailing backslashes
        // are dropped, and the root may be spelt long or short in any case; for example,
        // [hkcu\Software\X\] opens HKEY_CURRENT_USER\Software\X.
        size_t close = line.rfind(']');
        if (close == std::string_view::npos)
            Fail(lineNo, "unterminated key name \"" + std::string(line) + "\"");
        if (!IsLineEnd(line.substr(close + 1))) Fail(lineNo, "unexpected text after the key name");
        std::string_view inner = line.substr(1, close - 1);
        bool remove = !inner.empty() && inner.front() == '-';
        if (remove) inner.remove_prefix(1);
        while (!inner.empty() && inner.back() == '\\') inner.remove_suffix(1);
        if (inner.empty()) Fail(lineNo, "empty key name");

        size_t slash = inner.find('\\');
        std::string_view rootText = inner.substr(0, slash);
        const RootName* root = nullptr;
        for (const RootName& r : kRoots)
            if (SameTextAscii(rootText, r.Name) || SameTextAscii(rootText, r.ShortName)) root = &r;
        if (!root) Fail(lineNo, "unknown root key \"" + std::string(rootText) + "\"");
        std::string path = root->Name;
        if (slash != std::string_view::npos) {
            std::string_view rest = inner.substr(slash + 1);
            if (rest.empty() || rest.find("\\\\") != std::string_view::npos)
                Fail(lineNo, "empty part in key name \"" + std::string(inner) + "\"");
            path += '\\';
            path += rest;
        }
        // RemoveKey may erase the key FCurrent points to, so FCurrent is cleared. FSkipValues lets
        // the value lines of the removed section still be checked and then dropped, instead of
        // failing as values outside a key.
        if (remove) {
            RemoveKey(path);
            FCurrent = nullptr;
            FSkipValues = true;
        } else {
            FCurrent = &AddKey(path);
            FSkipValues = false;
        }
    }

    // A quoted text with the escapes \\ and \" starting at s[0] == '"'; pos ends after the closing quote.
    std::string ReadQuoted(std::string_view s, size_t& pos, size_t lineNo) const {
        std::string text;
        for (pos = 1; pos < s.size(); ++pos) {
            char c = s[pos];
            if (c == '"') {
                ++pos;
                return text;
            }
            if (c == '\\' && pos + 1 < s.size() && (s[pos + 1] == '\\' || s[pos + 1] == '"')) c = s[++pos];
            text += c;
        }
        Fail(lineNo, "unterminated quoted text");
    }

    // A hex value may go on over several lines, each but the last ending in a backslash.
    std::string JoinContinuation(std::string_view data, size_t lineNo) {
        // Returns a joined copy because the continuation lines are separate views. Each
        // continuation line is trimmed on both sides before it is appended, and any error is
        // reported at the value's first line.
        std::string joined(TrimSpacesRight(data));
        while (!joined.empty() && joined.back() == '\\') {
            joined.pop_back();
            if (FNext >= FLines.size()) Fail(lineNo, "line continuation at the end of the file");
            joined += TrimSpaces(FLines[FNext++]);
        }
        return joined;
    }

    void ReadValueLine(std::string_view line, size_t lineNo) {
        // pos starts past the '@' of a default value, whose name stays empty; for a quoted name,
        // ReadQuoted resets pos.
        size_t pos = 1;
        std::string name;
        if (line.front() == '"') name = ReadQuoted(line, pos, lineNo);
        std::string_view rest = TrimSpacesLeft(line.substr(pos));
        if (rest.empty() || rest.front() != '=') Fail(lineNo, "\"=\" expected after the value name");
        std::string_view data = TrimSpacesLeft(rest.substr(1));

        TRegValue value;
        value.Name = name;
        std::string hexData;
        // Continuation lines are joined before anything else, even in a skipped section, so they
        // are consumed here rather than read later as lines of their own.
        if (StartsWithText(data, "hex")) {
            hexData = JoinContinuation(data, lineNo);
            // data now points into hexData, which lives to the end of this call.
            data = hexData;
        }
        if (!FCurrent && !FSkipValues) Fail(lineNo, "value outside a key");

        if (!data.empty() && data.front() == '"') {
            size_t end = 0;
            value.Text = ReadQuoted(data, end, lineNo);
            if (!IsLineEnd(data.substr(end))) Fail(lineNo, "unexpected text after the quoted value");
            value.DataType = TRegDataType::rdString;
            value.RegType = 1;
        } else if (TrimSpaces(data) == "-") {
            if (FCurrent) RemoveValue(name);
            return;
        } else if (StartsWithText(data, "dword:")) {
            ReadDword(data.substr(6), value, lineNo);
        } else if (StartsWithText(data, "hex")) {
            ReadHex(data.substr(3), value, lineNo);
        } else {
            Fail(lineNo, "unrecognised value data \"" + std::string(data.substr(0, 40)) + "\"");
        }
        // In a removed section FCurrent is null, so the parsed value is discarded.
        if (FCurrent) SetValue(std::move(value));
    }

    // Reads at most 8 hex digits, so the number always fits in 32 bits; for example,
    // dword:0000000a gives 10 with RegType 4. No digit, a ninth digit, or anything other than
    // blanks or a comment after the digits fails.
    void ReadDword(std::string_view digits, TRegValue& value, size_t lineNo) const {
        size_t n = 0;
        uint32_t number = 0;
        while (n < digits.size() && HexDigit(digits[n]) >= 0) number = number << 4 | HexDigit(digits[n++]);
        if (n == 0 || n > 8 || !IsLineEnd(digits.substr(n)))
            Fail(lineNo, "bad dword value \"" + std::string(TrimSpaces(digits).substr(0, 40)) +
                             "\" (1 to 8 hexadecimal digits expected)");
        value.DataType = TRegDataType::rdInteger;
        value.Number = number;
        value.RegType = 4;
    }

    // After "hex": ":01,02" or "(2):41,00".
    void ReadHex(std::string_view s, TRegValue& value, size_t lineNo) const {
        // Kind 3 applies to plain hex:. A kind in parentheses is read as 1 to 8 hex digits, and
        // the check close > 9 rejects longer ones.
        uint32_t kind = 3;
        if (!s.empty() && s.front() == '(') {
            size_t close = s.find(')');
            if (close == std::string_view::npos || close == 1 || close > 9)
                Fail(lineNo, "bad hex value kind");
            kind = 0;
            for (char c : s.substr(1, close - 1)) {
                if (HexDigit(c) < 0) Fail(lineNo, "bad hex value kind");
                kind = kind << 4 | HexDigit(c);
            }
            s.remove_prefix(close + 1);
        }
        if (s.empty() || s.front() != ':') Fail(lineNo, "\":\" expected after hex");
        s.remove_prefix(1);
        std::vector<uint8_t> bytes;
        std::string_view list = TrimSpaces(s);
        // Each item is one or two hex digits between commas. A trailing comma is tolerated, and
        // hex: with no items yields zero bytes.
        while (!list.empty()) {
            size_t comma = list.find(',');
            std::string_view item = TrimSpaces(list.substr(0, comma));
            if (item.empty() || item.size() > 2 || HexDigit(item[0]) < 0 ||
                (item.size() == 2 && HexDigit(item[1]) < 0))
                Fail(lineNo, "bad byte \"" + std::string(item.substr(0, 10)) + "\" in hex value");
            bytes.push_back(static_cast<uint8_t>(
                item.size() == 1 ? HexDigit(item[0]) : HexDigit(item[0]) << 4 | HexDigit(item[1])));
            if (comma == std::string_view::npos) break;
            list = TrimSpacesLeft(list.substr(comma + 1));
            if (list.empty()) break; // a trailing comma
        }
        value.RegType = kind;
        // Kinds 1 and 2 become text. In a version 5 file only an even byte count (whole UTF-16
        // units) qualifies; otherwise the bytes stay binary. RegType keeps the kind in every case.
        if ((kind == 1 || kind == 2) && (FVersion == 5 ? bytes.size() % 2 == 0 : true)) {
            value.DataType = kind == 1 ? TRegDataType::rdString : TRegDataType::rdExpandString;
            value.Text = DecodeStringBytes(bytes);
        } else if (kind == 4 && bytes.size() == 4) {
            value.DataType = TRegDataType::rdInteger;
            value.Number = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
        } else {
            value.DataType = TRegDataType::rdBinary;
            value.Bytes = std::move(bytes);
        }
    }

    // Text stored as bytes: UTF-16LE in version 5 files, the system code page in REGEDIT4 files.
    std::string DecodeStringBytes(const std::vector<uint8_t>& bytes) const {
        // The text ends at the first NUL, since stored strings carry a terminator; in a version 5
        // file, 41,00,00,00 decodes to A.
        std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        std::string text = CodePageToUtf8(raw, FVersion == 5 ? CP_UTF16LE : GetACP());
        size_t zero = text.find('\0');
        if (zero != std::string::npos) text.resize(zero);
        return text;
    }

    // A later line for the same name, in any case, replaces the earlier value in place, so value
    // order follows first appearance.
    void SetValue(TRegValue value) {
        for (TRegValue& existing : FCurrent->Values) {
            if (SameTextAscii(existing.Name, value.Name)) {
                existing = std::move(value);
                return;
            }
        }
        FCurrent->Values.push_back(std::move(value));
    }

    void RemoveValue(const std::string& name) {
        auto& values = FCurrent->Values;
        values.erase(std::remove_if(values.begin(), values.end(),
                                    [&](const TRegValue& v) { return SameTextAscii(v.Name, name); }),
                     values.end());
    }

    // Views into the text given to the constructor, valid only while Run is working.
    std::vector<std::string_view> FLines;
    // Index of the next unread line; ReadHeader and JoinContinuation also move it.
    size_t FNext = 0;
    int FVersion = 5;
    std::shared_ptr<TRegistryFile> FFile;
    // Points into FFile->FKeys; it is null before the first key line and after a removal.
    TRegistryFile::Key* FCurrent = nullptr;
    bool FSkipValues = false; // inside a "[-Key]" section
};

// The parser copies everything it keeps, so utf8Text need only live through this call.
std::shared_ptr<const TRegistryFile> TRegistryFile::Parse(std::string_view utf8Text,
                                                          const std::string& sourceName) {
    return TRegistryParser(utf8Text, sourceName).Run();
}

std::shared_ptr<const TRegistryFile> TRegistryFile::LoadFromFile(const std::string& fileName) {
    // TextFileToUtf8 converts the raw file bytes before parsing, and fileName appears in every
    // parse error.
    std::string text = TextFileToUtf8(ReadWholeFile(fileName));
    return Parse(text, fileName);
}

// Trailing backslashes are ignored and case does not matter, but the path must start with a full
// root name, as stored; HKCU is not found here.
const TRegistryFile::Key* TRegistryFile::FindKey(std::string_view path) const {
    while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
    auto it = FKeys.find(UpperCase(path));
    return it == FKeys.end() ? nullptr : &it->second;
}

// Scans the entries that follow prefix in the map and keeps only direct children, in their stored
// spelling. For example, keys X\A, X\A\B and X\C give A and C.
std::vector<std::string> TRegistryFile::SubKeyNames(std::string_view path) const {
    std::string prefix = UpperCase(path) + '\\';
    std::vector<std::string> names;
    for (auto it = FKeys.lower_bound(prefix); it != FKeys.end() && it->first.starts_with(prefix); ++it) {
        std::string_view rest = std::string_view(it->second.Path).substr(prefix.size());
        if (rest.find('\\') == std::string_view::npos) names.emplace_back(rest);
    }
    return names; // the map orders by upper-cased path, which sorts the names ignoring case
}

// ---- the process-wide snapshot ----------------------------------------------------------------------

namespace {

// Any change in device, inode, size or nanosecond modification time makes LoadRegistry reparse,
// including a file replaced by rename.
struct FileStamp {
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = -1;
    timespec Modified{};
    bool operator==(const FileStamp& o) const {
        return Device == o.Device && Inode == o.Inode && Size == o.Size &&
               Modified.tv_sec == o.Modified.tv_sec && Modified.tv_nsec == o.Modified.tv_nsec;
    }
};

// All members are guarded by Lock; a null File means the next LoadRegistry must parse.
struct RegistryCache {
    std::mutex Lock;
    std::string FileName;
    FileStamp Stamp;
    std::shared_ptr<const TRegistryFile> File;
};

RegistryCache& Cache() {
    static RegistryCache cache;
    return cache;
}

} // namespace

// A non-empty KVX_REGISTRY names the file; otherwise the default path is used.
std::string RegistryFileName() {
    const char* env = std::getenv("KVX_REGISTRY");
    return env && *env ? env : kDefaultRegistryFile;
}

// The stat runs before the lock is taken. A missing path or a file that is not regular throws
// ERegistryException with the reason.
std::shared_ptr<const TRegistryFile> LoadRegistry() {
    std::string fileName = RegistryFileName();
    struct stat info {};
    if (stat(fileName.c_str(), &info) != 0)
        throw ERegistryException("Registry file \"" + fileName +
                                 "\" cannot be read: " + std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        throw ERegistryException("Registry file \"" + fileName + "\" cannot be read: not a regular file");
    FileStamp stamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim};

    RegistryCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.Lock);
    // The parsed snapshot is reused only when both the file name and the stamp match.
    if (cache.File && cache.FileName == fileName && cache.Stamp == stamp) return cache.File;
    // The old snapshot is dropped first, so if parsing throws the cache stays empty and the next
    // call retries. Callers still holding the old pointer keep that snapshot alive.
    cache.File.reset();
    auto file = TRegistryFile::LoadFromFile(fileName);
    cache.FileName = fileName;
    cache.Stamp = stamp;
    cache.File = file;
    return file;
}

// Forces the next LoadRegistry to parse again; snapshots already handed out stay valid.
void ReloadRegistry() {
    RegistryCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.Lock);
    cache.File.reset();
}

// ---- TRegistry ----------------------------------------------------------------------------------------

void TRegistry::SetRootKey(HKEY root) {
    // The open key belongs to the old root, so it is closed before the switch.
    CloseKey();
    FRootKey = root;
}

// Refreshes FFile through LoadRegistry on each call. An Exception is not passed on; its message is
// saved in FLastError and the call returns false.
bool TRegistry::EnsureFile() {
    try {
        FFile = LoadRegistry();
        return true;
    } catch (const Exception& e) {
        FLastError = e.Message();
        return false;
    }
}

// A key that starts with a backslash is taken from the root, and any other key from the open key;
// surrounding backslashes are dropped. With root HKEY_LOCAL_MACHINE and Software open, KVX gives
// HKEY_LOCAL_MACHINE\Software\KVX and \KVX gives HKEY_LOCAL_MACHINE\KVX. An empty key gives the
// open key itself, and an unknown root gives an empty string.
std::string TRegistry::AbsolutePath(const std::string& key) const {
    std::string path = RootKeyName(FRootKey);
    if (path.empty()) return {};
    std::string_view rest = key;
    bool relative = rest.empty() || rest.front() != '\\';
    while (!rest.empty() && rest.front() == '\\') rest.remove_prefix(1);
    while (!rest.empty() && rest.back() == '\\') rest.remove_suffix(1);
    if (relative && FCurrentKey && !FCurrentPath.empty()) path += '\\' + FCurrentPath;
    if (!rest.empty()) path += '\\' + std::string(rest);
    return path;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
    FLastError.clear();
    if (!EnsureFile()) return false;
    std::string path = AbsolutePath(key);
    if (path.empty()) {
        FLastError = "Unknown root key " + std::to_string(FRootKey);
        return false;
    }
    const TRegistryFile::Key* found = FFile->FindKey(path);
    if (!found) {
        FLastError = "Registry key \"" + path + "\" does not exist in \"" + FFile->FileName() + "\"";
        return false;
    }
    FCurrentKey = found;
    // FCurrentPath keeps the stored path without its root part, because AbsolutePath adds the root
    // again.
    size_t slash = found->Path.find('\\');
    FCurrentPath = slash == std::string::npos ? std::string() : found->Path.substr(slash + 1);
    return true;
}

void TRegistry::CloseKey() {
    FCurrentKey = nullptr;
    FCurrentPath.clear();
}

// Leaves the open key alone and, unlike OpenKeyReadOnly, does not clear FLastError first.
bool TRegistry::KeyExists(const std::string& key) {
    if (!EnsureFile()) return false;
    std::string path = AbsolutePath(key);
    return !path.empty() && FFile->FindKey(path) != nullptr;
}

// Value names are compared without case; with no key open, nothing is found.
const TRegValue* TRegistry::FindValue(const std::string& name) const {
    if (!FCurrentKey) return nullptr;
    for (const TRegValue& value : FCurrentKey->Values)
        if (SameTextAscii(value.Name, name)) return &value;
    return nullptr;
}

bool TRegistry::ValueExists(const std::string& name) const {
    return FindValue(name) != nullptr;
}

TRegDataType TRegistry::GetDataType(const std::string& name) const {
    const TRegValue* value = FindValue(name);
    return value ? value->DataType : TRegDataType::rdUnknown;
}

std::string TRegistry::ReadString(const std::string& name) const {
    const TRegValue* value = FindValue(name);
    // A missing value gives an empty string rather than an error, unlike ReadInteger and
    // ReadBinaryData. Expand strings come back unexpanded, as stored.
    if (!value) return {};
    if (value->DataType != TRegDataType::rdString && value->DataType != TRegDataType::rdExpandString)
        throw ERegistryException("Invalid data type for '" + name + "'");
    return value->Text;
}

int32_t TRegistry::ReadInteger(const std::string& name) const {
    const TRegValue* value = FindValue(name);
    if (!value) throw ERegistryException("Failed to get data for '" + name + "'");
    if (value->DataType != TRegDataType::rdInteger)
        throw ERegistryException("Invalid data type for '" + name + "'");
    // The stored 32 bits are taken as signed, so dword:ffffffff reads as -1.
    return static_cast<int32_t>(value->Number);
}

std::vector<uint8_t> TRegistry::ReadBinaryData(const std::string& name) const {
    const TRegValue* value = FindValue(name);
    if (!value) throw ERegistryException("Failed to get data for '" + name + "'");
    if (value->DataType != TRegDataType::rdBinary)
        throw ERegistryException("Invalid data type for '" + name + "'");
    return value->Bytes;
}

std::vector<std::string> TRegistry::GetValueNames() const {
    std::vector<std::string> names;
    // Names come in order of first appearance in the file, with the default value as an empty
    // name.
    if (FCurrentKey)
        for (const TRegValue& value : FCurrentKey->Values) names.push_back(value.Name);
    return names;
}

std::vector<std::string> TRegistry::GetKeyNames() const {
    if (!FCurrentKey || !FFile) return {};
    return FFile->SubKeyNames(FCurrentKey->Path);
}

} // namespace rt
