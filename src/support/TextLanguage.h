#pragma once
// The languages of the installations, as the client names them by its user-interface code page:
// simplified Chinese (936), traditional Chinese (950) and English (437; 1252 is read as 437).
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace kvx {

enum class TextLanguage { Chs, Cht, Eng };

// The language of a user-interface code page; none for a code page no installation uses.
inline std::optional<TextLanguage> LanguageOfCodePage(std::string_view codePage) {
    if (codePage == "936") return TextLanguage::Chs;
    if (codePage == "950") return TextLanguage::Cht;
    if (codePage == "437" || codePage == "1252") return TextLanguage::Eng;
    return std::nullopt;
}

// A text of a words table with "%1", "%2", ... replaced by the parts in order (each mark once).
inline std::string FillText(std::string_view pattern, std::initializer_list<std::string> parts) {
    std::string out(pattern);
    int n = 1;
    for (const std::string& part : parts) {
        const std::string mark = "%" + std::to_string(n++);
        if (const size_t at = out.find(mark); at != std::string::npos) out.replace(at, mark.size(), part);
    }
    return out;
}

} // namespace kvx
