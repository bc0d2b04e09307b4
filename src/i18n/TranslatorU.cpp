#include "i18n/TranslatorU.h"

#include "core/Exceptions.h"
#include "core/SysUtils.h"
#include "core/Utf8.h"
#include "os/CodePage.h"
#include "support/LibStrs.h"

#include <cstdlib>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kvx {

namespace {

constexpr int CpGB = 936;
constexpr int CpBig5 = 950;

std::mutex LibraryNameLock;
std::string LibraryName = QvLanguageLibraryName;

std::string CurrentLibraryName() {
    std::lock_guard<std::mutex> lock(LibraryNameLock);
    return LibraryName;
}

// Beside this module, then beside the program, then the bare name for the system's search.
rt::HMODULE LoadTranslatorLibrary(const std::string& name, std::string& loadedFrom) {
    static const int anchor = 0;
    rt::HMODULE lib = rt::LoadLibraryBeside(name, &anchor);
    if (lib) loadedFrom = rt::GetModuleFileName(lib);
    return lib;
}

// The code points of a UTF-8 text; a byte of no well-formed sequence is kept as a piece of its own.
std::vector<std::string> Characters(const std::string& s) {
    std::vector<std::string> chars;
    size_t pos = 0;
    while (pos < s.size()) {
        const size_t from = pos;
        rt::DecodeUtf8(s, pos);
        chars.push_back(s.substr(from, pos - from));
    }
    return chars;
}

// True when the code page holds every character of the text; bytes is then its encoding.
bool Encode(const std::string& utf8, int codePage, std::string& bytes) {
    if (!rt::IsValidUtf8(utf8)) return false;
    bytes = rt::Utf8ToCodePage(utf8, codePage);
    return rt::CodePageToUtf8(bytes, codePage) == utf8;
}

} // namespace

std::string SetTranslatorLibrary(std::string FileName) {
    std::lock_guard<std::mutex> lock(LibraryNameLock);
    std::swap(LibraryName, FileName);
    ClearConversionCache(); // another file at the same path may convert differently
    return FileName;
}

TTranslator::TTranslator() {
    const std::string name = CurrentLibraryName();
    FLib = LoadTranslatorLibrary(name, FLibraryFile);
    if (!FLib) {
        WriteAlertLog("QvConverter", "Load Library " + name + " Error! " + rt::LastLibraryError(), "D");
        throw rt::Exception(rt::Format("Load Library %s Error!", {name}));
    }
    FGBToBig5 = rt::GetProcAddressAs<ConvertFn>(FLib, "GBtoBIG5");
    FBig5ToGB = rt::GetProcAddressAs<ConvertFn>(FLib, "BIG5toGB");
    if (!FGBToBig5 || !FBig5ToGB) {
        WriteAlertLog("QvConverter", "Get Library Procedure Address Error! " + FLibraryFile, "D");
        rt::FreeLibrary(FLib);
        FLib = nullptr;
        throw rt::Exception("Get Library Procedure Address Error!");
    }
}

TTranslator::~TTranslator() {
    if (FLib) rt::FreeLibrary(FLib);
}

std::string TTranslator::GBToBig5(const std::string& S) const {
    return Run(FGBToBig5, "GBtoBIG5", S, CpGB, CpBig5);
}

std::string TTranslator::Big5ToGB(const std::string& S) const {
    return Run(FBig5ToGB, "BIG5toGB", S, CpBig5, CpGB);
}

namespace {

// Converted texts, shared by every translator of the process: the same captions, hints and item texts
// come back with every form. Keyed by library, direction and text; only answers the library gave are
// kept, and the whole cache is dropped when it grows past its bound.
class TConversionCache {
public:
    std::optional<std::string> Find(const std::string& key) {
        std::lock_guard lock(FMutex);
        auto it = FEntries.find(key);
        if (it == FEntries.end()) return std::nullopt;
        return it->second;
    }
    void Add(std::string key, std::string value) {
        std::lock_guard lock(FMutex);
        if (FEntries.size() >= kMaxEntries) FEntries.clear();
        FEntries.emplace(std::move(key), std::move(value));
    }
    void Clear() {
        std::lock_guard lock(FMutex);
        FEntries.clear();
    }

private:
    static constexpr size_t kMaxEntries = 16384;
    std::mutex FMutex;
    std::unordered_map<std::string, std::string> FEntries;
};

TConversionCache& Cache() {
    static TConversionCache cache;
    return cache;
}

} // namespace

void ClearConversionCache() {
    Cache().Clear();
}

std::string TTranslator::Run(ConvertFn Fn, const char* FnName, const std::string& S, int From, int To) const {
    if (S.empty()) return S;
    if (!Fn) return S;
    const std::string key = FLibraryFile + '\x01' + FnName + '\x01' + S;
    if (auto hit = Cache().Find(key)) return *hit;
    FPieceFailed = false;
    std::string result = Convert(Fn, FnName, S, From, To);
    if (!FPieceFailed) Cache().Add(key, result);
    return result;
}

std::string TTranslator::Convert(ConvertFn Fn, const char* FnName, const std::string& S, int From,
                                 int To) const {
    std::string bytes;
    if (Encode(S, From, bytes)) return RunPiece(Fn, FnName, S, bytes, To);
    // Only the runs of characters the source code page holds go through the library.
    std::string result;
    std::string run;
    for (const std::string& ch : Characters(S)) {
        if (Encode(ch, From, bytes)) {
            run += ch;
            continue;
        }
        if (!run.empty()) result += RunPiece(Fn, FnName, run, rt::Utf8ToCodePage(run, From), To);
        run.clear();
        result += ch;
    }
    if (!run.empty()) result += RunPiece(Fn, FnName, run, rt::Utf8ToCodePage(run, From), To);
    return result;
}

std::string TTranslator::RunPiece(ConvertFn Fn, const char* FnName, const std::string& Piece,
                                  const std::string& Bytes, int To) const {
    size_t length = 0;
    char* answer = Fn(Bytes.data(), Bytes.size(), &length);
    if (!answer) {
        FPieceFailed = true;
        if (!FFailureLogged) {
            FFailureLogged = true;
            const auto lastError = rt::GetProcAddressAs<const char* (*)()>(FLib, "QvLanguageLastError");
            const char* why = lastError ? lastError() : nullptr;
            WriteAlertLog("QvConverter",
                          std::string(FnName) + " failed, texts stay unconverted: " + (why ? why : ""), "D");
        }
        return Piece;
    }
    std::string converted = rt::CodePageToUtf8(std::string_view(answer, length), To);
    std::free(answer);
    // A "?" where the source had another character stands for one the target code page lacks: keep the
    // original character there, when the conversion kept the characters in place.
    if (converted.find('?') == std::string::npos) return converted;
    const std::vector<std::string> before = Characters(Piece);
    const std::vector<std::string> after = Characters(converted);
    if (before.size() != after.size()) return converted;
    std::string repaired;
    for (size_t i = 0; i < after.size(); ++i)
        repaired += (after[i] == "?" && before[i] != "?") ? before[i] : after[i];
    return repaired;
}

} // namespace kvx
