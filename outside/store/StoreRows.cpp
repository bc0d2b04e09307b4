/*
 * Builds select lists by qualifying comma-separated column names with a prefix, and stores a list
 * of lines in one text column and reads it back.
 */
#include "StoreRows.h"

namespace appsrv::rows {

std::string Prefixed(const char* prefix, const std::string& columns) {
    std::string out;
    size_t start = 0;
    while (start < columns.size()) {
        size_t end = columns.find(',', start);
        if (end == std::string::npos) end = columns.size();
        std::string name = columns.substr(start, end - start);
        // Only leading spaces are stripped and empty names are skipped, so prefix "p" turns "a,
        // ,b" into "p.a, p.b".
        name.erase(0, name.find_first_not_of(' '));
        if (!name.empty()) out += (out.empty() ? "" : ", ") + std::string(prefix) + "." + name;
        start = end + 1;
    }
    return out;
}

std::string JobReadColumns(const char* prefix) {
    const std::string all = std::string(kJobColumns) + ", " + kJobPlanColumns;
    return *prefix ? Prefixed(prefix, all) : all;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> out;
    // Empty text reads as no lines, so a single empty line joined to "" reads back as none.
    if (text.empty()) return out;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        // A trailing newline gives a last empty line: "a\n" becomes {"a", ""}.
        out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return out;
        start = end + 1;
    }
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    return text;
}

} // namespace appsrv::rows
