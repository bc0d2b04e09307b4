// GB <-> BIG5 conversion: decode the legacy bytes, convert the characters with OpenCC's Taiwan-standard
// tables (s2tw one way, tw2s back), encode in the other code page.
#include "Qvlanguage.h"

#include "os/CodePage.h"

#include <opencc/opencc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#define QV_EXPORT __attribute__((visibility("default")))

namespace {

constexpr int CpGB = 936;
constexpr int CpBig5 = 950;

// A plain buffer: a thread-local object with a destructor would keep the library from unloading.
thread_local char LastErrorText[256];

void SetLastError(const std::string& text) {
    const size_t n = std::min(text.size(), sizeof LastErrorText - 1);
    std::memcpy(LastErrorText, text.data(), n);
    LastErrorText[n] = '\0';
}

// One OpenCC converter per direction, opened on first use and closed when the library is unloaded.
class Tables {
public:
    explicit Tables(const char* config) : FConfig(config) {}
    ~Tables() {
        if (FHandle != reinterpret_cast<opencc_t>(-1) && FHandle != nullptr) opencc_close(FHandle);
    }
    Tables(const Tables&) = delete;
    Tables& operator=(const Tables&) = delete;

    // False (and the last error set) when the tables cannot be opened.
    bool Convert(const std::string& utf8, std::string& out) {
        std::call_once(FOnce, [this] {
            FHandle = opencc_open(FConfig);
            if (FHandle == reinterpret_cast<opencc_t>(-1)) {
                const char* why = opencc_error();
                FOpenError =
                    std::string("cannot open conversion tables ") + FConfig + ": " + (why ? why : "");
            }
        });
        if (FHandle == reinterpret_cast<opencc_t>(-1) || FHandle == nullptr) {
            SetLastError(FOpenError);
            return false;
        }
        if (utf8.empty()) {
            out.clear();
            return true;
        }
        char* converted = opencc_convert_utf8(FHandle, utf8.data(), utf8.size());
        if (!converted) {
            const char* why = opencc_error();
            SetLastError(std::string("conversion failed: ") + (why ? why : ""));
            return false;
        }
        out.assign(converted);
        opencc_convert_utf8_free(converted);
        return true;
    }

private:
    const char* FConfig;
    std::once_flag FOnce;
    opencc_t FHandle = reinterpret_cast<opencc_t>(-1);
    std::string FOpenError;
};

Tables& ToTraditional() {
    static Tables tables("s2tw.json");
    return tables;
}
Tables& ToSimplified() {
    static Tables tables("tw2s.json");
    return tables;
}

// OpenCC stops at a zero character, so the text is converted piece by piece between zero bytes.
bool ConvertPieces(Tables& tables, const std::string& utf8, std::string& out) {
    out.clear();
    size_t from = 0;
    for (;;) {
        const size_t zero = utf8.find('\0', from);
        std::string piece;
        if (!tables.Convert(utf8.substr(from, zero == std::string::npos ? std::string::npos : zero - from),
                            piece))
            return false;
        out += piece;
        if (zero == std::string::npos) return true;
        out += '\0';
        from = zero + 1;
    }
}

char* Run(Tables& tables, int from, int to, const char* text, size_t length, size_t* resultLength) {
    SetLastError("");
    if (resultLength) *resultLength = 0;
    if (!text && length != 0) {
        SetLastError("no text");
        return nullptr;
    }
    try {
        const std::string utf8 = rt::CodePageToUtf8(std::string_view(text ? text : "", length), from);
        std::string converted;
        if (!ConvertPieces(tables, utf8, converted)) return nullptr;
        const std::string bytes = rt::Utf8ToCodePage(converted, to);
        char* result = static_cast<char*>(std::malloc(bytes.size() + 1));
        if (!result) {
            SetLastError("out of memory");
            return nullptr;
        }
        std::memcpy(result, bytes.data(), bytes.size());
        result[bytes.size()] = '\0';
        if (resultLength) *resultLength = bytes.size();
        return result;
    } catch (const std::exception& e) {
        SetLastError(e.what());
    } catch (...) {
        SetLastError("unknown error");
    }
    return nullptr;
}

} // namespace

extern "C" {

QV_EXPORT char* GBtoBIG5(const char* text, size_t length, size_t* resultLength) {
    return Run(ToTraditional(), CpGB, CpBig5, text, length, resultLength);
}

QV_EXPORT char* BIG5toGB(const char* text, size_t length, size_t* resultLength) {
    return Run(ToSimplified(), CpBig5, CpGB, text, length, resultLength);
}

QV_EXPORT const char* QvLanguageLastError() {
    return LastErrorText;
}
}
