#pragma once
// Reading a mail notice back as a mail reader does: its header lines, encoded words and base64 body.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace appsrv_test {

inline std::string Base64Decode(std::string_view in) {
    static const std::string table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : in) {
        const size_t v = table.find(c);
        if (v == std::string::npos) continue;
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    return out;
}

// A header value with its encoded words decoded and its folding removed.
inline std::string DecodeHeader(std::string value) {
    std::string out;
    size_t pos = 0;
    while (pos < value.size()) {
        const size_t start = value.find("=?UTF-8?B?", pos);
        if (start == std::string::npos) {
            out += value.substr(pos);
            break;
        }
        std::string between = value.substr(pos, start - pos);
        if (between.find_first_not_of(" \r\n") != std::string::npos) out += between;
        const size_t end = value.find("?=", start + 10);
        out += Base64Decode(value.substr(start + 10, end - start - 10));
        pos = end + 2;
    }
    return out;
}

struct TMail {
    std::vector<std::pair<std::string, std::string>> Headers; // name, raw value (folding kept)
    std::string Body;                                         // decoded
    std::string Header(const std::string& name) const {
        for (const auto& [n, v] : Headers)
            if (n == name) return v;
        return {};
    }
};

// Splits a message as a mail reader would: a header line starts with its name and a colon, a line
// starting with a blank continues the one before, an empty line ends the header.
inline TMail ParseMail(const std::string& text) {
    TMail m;
    size_t pos = 0;
    for (;;) {
        const size_t eol = text.find("\r\n", pos);
        EXPECT_NE(eol, std::string::npos) << "header without an end";
        if (eol == std::string::npos) return m;
        const std::string line = text.substr(pos, eol - pos);
        pos = eol + 2;
        if (line.empty()) break;
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "a bare line break in the header";
        if (line[0] == ' ' || line[0] == '\t') {
            EXPECT_FALSE(m.Headers.empty());
            if (!m.Headers.empty()) m.Headers.back().second += "\r\n" + line;
            continue;
        }
        const size_t colon = line.find(':');
        EXPECT_NE(colon, std::string::npos) << line;
        m.Headers.emplace_back(line.substr(0, colon), line.substr(std::min(line.size(), colon + 2)));
    }
    m.Body = Base64Decode(text.substr(pos));
    return m;
}

} // namespace appsrv_test
