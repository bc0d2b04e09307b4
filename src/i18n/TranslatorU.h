#pragma once
// TTranslator: the GB <-> BIG5 text conversion of the outside library Qvlanguage.so, loaded at run time.
//
// Our texts are UTF-8; the library takes and answers bytes in the legacy code pages (936 and 950), so a
// text is encoded before the call and decoded after it. Characters the source code page cannot encode
// do not go through the library and stay as they are, and a character the target code page lacks keeps
// its original form instead of becoming "?", so a conversion never loses what it cannot convert.
#include "os/DynLib.h"

#include <cstddef>
#include <string>

namespace kvx {

// The library's file name on this platform.
inline constexpr const char* QvLanguageLibraryName = "Qvlanguage.so";

// The library file the next translators load; a bare name is looked for beside the module, then beside
// the program, then on the system's library path. Answers the previous setting (for tests).
std::string SetTranslatorLibrary(std::string FileName);

class TTranslator {
public:
    // Loads the library and binds "GBtoBIG5" and "BIG5toGB". Raises rt::Exception "Load Library %s
    // Error!" when the library cannot be loaded and "Get Library Procedure Address Error!" when an entry
    // point is missing.
    TTranslator();
    ~TTranslator();
    TTranslator(const TTranslator&) = delete;
    TTranslator& operator=(const TTranslator&) = delete;

    std::string GBToBig5(const std::string& S) const;
    std::string Big5ToGB(const std::string& S) const;

    // The full name of the loaded library.
    const std::string& LibraryFile() const { return FLibraryFile; }

private:
    using ConvertFn = char* (*)(const char*, size_t, size_t*);
    // Through the process's cache of converted texts, else Convert.
    std::string Run(ConvertFn Fn, const char* FnName, const std::string& S, int From, int To) const;
    std::string Convert(ConvertFn Fn, const char* FnName, const std::string& S, int From, int To) const;
    // Piece in UTF-8 and its bytes in the source code page.
    std::string RunPiece(ConvertFn Fn, const char* FnName, const std::string& Piece, const std::string& Bytes,
                         int To) const;

    rt::HMODULE FLib = nullptr;
    std::string FLibraryFile;
    ConvertFn FGBToBig5 = nullptr;
    ConvertFn FBig5ToGB = nullptr;
    mutable bool FFailureLogged = false;
    mutable bool FPieceFailed = false; // the library refused a piece of the current text
};

// Drops the converted texts the translators share (for measurements of the uncached path and for tests
// that change the library).
void ClearConversionCache();

} // namespace kvx
