/*
 * Reads INI text into memory and answers lookups on it. LoadFile reads the file's bytes and turns
 * them into UTF-8 through TextFileToUtf8, and Parse builds sections in file order, each holding
 * its entries in file order. Beside them sit indexes from upper-cased names to positions, which
 * make lookups case-insensitive. Lookups trim and upper-case the section and key before searching
 * those indexes. The typed reads parse the stored text and return the caller's default when the
 * value is missing or malformed. TMemIniFile throws when the file cannot be read, while TIniFile
 * keeps an empty file instead.
 */
#include "os/IniFiles.h"
#include "core/SysUtils.h"

#include "core/Exceptions.h"
#include "os/CodePage.h"
#include "os/FileBytes.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace rt {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The platform's integer text: optional sign, then decimal digits or "$"/"0x"/"x" and up to eight
// hexadecimal digits (which may wrap into the negative range).
std::optional<int32_t> ParseInteger(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    bool hex = false;
    // The sign is taken first, so "-$10" gives -16; "$", "x" and "0x" all mark hexadecimal.
    if (s.starts_with('$') || s.starts_with('x') || s.starts_with('X')) {
        hex = true;
        s.remove_prefix(1);
    } else if (s.starts_with("0x") || s.starts_with("0X")) {
        hex = true;
        s.remove_prefix(2);
    }
    if (s.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : s) {
        int digit = hex ? HexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (digit < 0) return std::nullopt;
        value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
        // Checking after every digit keeps value within 64 bits, and refuses any text beyond 32
        // bits, hexadecimal or decimal.
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    if (hex) {
        auto bits = static_cast<uint32_t>(value);
        // Hexadecimal keeps the 32-bit pattern: "$FFFFFFFF" gives -1, and "-$1" computes 0u - 1,
        // also -1.
        return static_cast<int32_t>(negative ? 0u - bits : bits);
    }
    // Decimal must fit int32_t: "-2147483648" is accepted, while "2147483648" is refused.
    if (value > (negative ? 2147483648ull : 2147483647ull)) return std::nullopt;
    return static_cast<int32_t>(negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value));
}

// Sign, digits with an optional ".", optional exponent; nothing else (no hex, no INF/NAN).
std::optional<double> ParseFloat(std::string_view s) {
    // A copy, so that a leading '+' can be erased before from_chars, which does not take one.
    std::string text(s);
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    }
    // At least one digit is needed on either side of the point: ".5" and "5." pass, while "." and
    // "-" fail.
    if (digits == 0) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        size_t expDigits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++expDigits;
        if (expDigits == 0) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;
    if (text.front() == '+') text.erase(0, 1);
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A value too large for a double, such as "1e999", is refused rather than returned as
    // infinity.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

} // namespace

void TCustomIniFile::Parse(std::string_view text) {
    FSections.clear();
    FSectionIndex.clear();
    // The section being filled: always the last one added (so growing FSections never leaves it
    // dangling); null before the first section and inside a repeated one.
    Section* current = nullptr;
    size_t start = 0;
    // Using <= lets a last line without a newline be read; empty text yields one empty line, which
    // is skipped.
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = TrimView(text.substr(start, end - start));
        start = end + 1;
        // CR LF ends a line once, and a lone CR or LF also ends a line, so mixed line ends all
        // split correctly.
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++start;

        // A ';' counts only at the start of the trimmed line; later in a value it stays part of
        // the value.
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            size_t close = line.find(']');
            // Without ']' the rest of the line is the name: "[Main" names "Main".
            std::string name(TrimView(
                line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
            // "[main]" after "[Main]" is a repeat: added is false, current becomes null, and the
            // repeat's entries are dropped while the first section keeps its own.
            auto [it, added] = FSectionIndex.emplace(UpperCase(name), FSections.size());
            if (added) {
                FSections.push_back(Section{name, {}, {}});
                current = &FSections.back();
            } else {
                current = nullptr;
            }
            continue;
        }
        size_t equals = line.find('=');
        // Lines without '=' and lines before any section are ignored.
        if (!current || equals == std::string_view::npos) continue;
        std::string key(TrimView(line.substr(0, equals)));
        if (key.empty()) continue;
        // Only the first spelling of a key (compared upper-cased) is stored; later duplicates are
        // ignored, and the stored key keeps its original case.
        if (current->Index.emplace(UpperCase(key), current->Entries.size()).second)
            current->Entries.emplace_back(std::move(key), std::string(TrimView(line.substr(equals + 1))));
    }
}

bool TCustomIniFile::LoadFile(int codePage, std::string& error) {
    std::string bytes;
    TFileReadResult result = ReadFileBytes(FFileName, bytes, error);
    if (result == TFileReadResult::Failed) {
        // Parsing empty text clears whatever was loaded before, so a failed load leaves no
        // sections.
        Parse({});
        return false;
    }
    // With codePage 0, TextFileToUtf8 chooses the encoding: a byte-order mark, then valid UTF-8,
    // then the Chinese code pages it tries.
    Parse(TextFileToUtf8(bytes, codePage));
    return true;
}

const TCustomIniFile::Section* TCustomIniFile::FindSection(const std::string& section) const {
    auto it = FSectionIndex.find(UpperCase(TrimView(section)));
    // The index holds positions rather than pointers, which stay valid as FSections grows.
    return it == FSectionIndex.end() ? nullptr : &FSections[it->second];
}

const std::string* TCustomIniFile::FindValue(const std::string& section, const std::string& ident) const {
    const Section* s = FindSection(section);
    if (!s) return nullptr;
    auto it = s->Index.find(UpperCase(TrimView(ident)));
    return it == s->Index.end() ? nullptr : &s->Entries[it->second].second;
}

std::string TCustomIniFile::ReadString(const std::string& section, const std::string& ident,
                                       const std::string& def) const {
    const std::string* value = FindValue(section, ident);
    return value ? *value : def;
}

int32_t TCustomIniFile::ReadInteger(const std::string& section, const std::string& ident, int32_t def) const {
    const std::string* value = FindValue(section, ident);
    if (!value) return def;
    // Text that is not an integer, or is out of range (such as "12abc"), gives def.
    return ParseInteger(*value).value_or(def);
}

bool TCustomIniFile::ReadBool(const std::string& section, const std::string& ident, bool def) const {
    // Any nonzero integer reads as true; text such as "true" is no integer, so def is returned.
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

double TCustomIniFile::ReadFloat(const std::string& section, const std::string& ident, double def) const {
    const std::string* value = FindValue(section, ident);
    if (!value) return def;
    return ParseFloat(*value).value_or(def);
}

std::vector<std::string> TCustomIniFile::ReadSection(const std::string& section) const {
    std::vector<std::string> keys;
    if (const Section* s = FindSection(section))
        for (const auto& entry : s->Entries) keys.push_back(entry.first);
    return keys;
}

std::vector<std::string> TCustomIniFile::ReadSections() const {
    std::vector<std::string> names;
    for (const Section& s : FSections) names.push_back(s.Name);
    return names;
}

std::vector<std::string> TCustomIniFile::ReadSectionValues(const std::string& section) const {
    std::vector<std::string> lines;
    if (const Section* s = FindSection(section))
        for (const auto& entry : s->Entries) lines.push_back(entry.first + '=' + entry.second);
    return lines;
}

bool TCustomIniFile::SectionExists(const std::string& section) const {
    return FindSection(section) != nullptr;
}

bool TCustomIniFile::ValueExists(const std::string& section, const std::string& ident) const {
    return FindValue(section, ident) != nullptr;
}

TMemIniFile::TMemIniFile(const std::string& fileName, int codePage) : TCustomIniFile(fileName) {
    std::string error;
    // A file that cannot be read is an error here, unlike in TIniFile.
    if (!LoadFile(codePage, error))
        throw EIniFileException("Cannot read file \"" + fileName + "\": " + error);
}

TIniFile::TIniFile(const std::string& fileName) : TCustomIniFile(fileName) {
    std::string error;
    // The load result is ignored: a missing file simply leaves no sections, and every read returns
    // its default.
    LoadFile(0, error);
}

} // namespace rt
