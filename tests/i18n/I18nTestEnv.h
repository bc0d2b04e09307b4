#pragma once
// An installation in a scratch folder with the client and server configuration the localisation tests
// need, and the conversion library the build made.
#include "i18n/TranslatorU.h"
#include "support/SupportTestEnv.h"

#include <optional>
#include <string>

namespace kvx::testing {

class Installation {
public:
    // acp: the system code page; codePages: the [CodePage] section of both configuration files.
    Installation(int acp, const std::string& codePages)
        : FTmp("TMPDIR", FDir.Path()), FAcp(acp),
          FKey(FDir,
               "\"ClientPath\"=\"" + FDir.Path() + "kvx\"\r\n\"ServerPath\"=\"" + FDir.Path() + "srv\""),
          FLibrary(SetTranslatorLibrary(std::string(KVX_BIN_DIR) + "/" + QvLanguageLibraryName)) {
        FDir.Write("kvx/MarshalC.ini", "[CodePage]\r\n" + codePages);
        FDir.Write("srv/MarshalS.ini", "[CodePage]\r\n" + codePages);
    }
    ~Installation() { SetTranslatorLibrary(FLibrary); }

    std::string ClientPath() const { return FDir.Path() + "kvx/"; }
    std::string ServerPath() const { return FDir.Path() + "srv/"; }
    const TempDir& Dir() const { return FDir; }
    // Everything the alert logs of the client installation hold.
    std::string AlertLogs() const {
        std::string text;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(ClientPath() + "Log", ec))
            text += ReadFile(entry.path().string());
        return text;
    }

private:
    TempDir FDir;
    ScopedEnv FTmp;
    ScopedACP FAcp;
    ScopedMarshalKey FKey;
    std::string FLibrary;
};

} // namespace kvx::testing
