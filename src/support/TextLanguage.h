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

// A text of a words table with "%1" .. "%9" replaced by the parts in order, in one pass: a part is never
// read again, so a "%2" inside a user's text stays as it is. A mark without a part is left out.
inline std::string FillText(std::string_view pattern, std::initializer_list<std::string> parts) {
    std::string out;
    out.reserve(pattern.size());
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            const size_t n = static_cast<size_t>(pattern[++i] - '1');
            if (n < parts.size()) out += parts.begin()[n];
            continue;
        }
        out += pattern[i];
    }
    return out;
}

} // namespace kvx
