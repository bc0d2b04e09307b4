#pragma once
// A client installation for the tests that set up an option form: its configuration names the
// application server (by default the one created in the client's process, at 127.0.0.1), the registry
// names the in-process server library, and that server keeps its data in the installation's folder.
// KVX_REGISTRY and KVX_APPSERVER_DB point there while the object lives (child processes inherit them).
#include "TestEnv.h"

#include <optional>
#include <string>

namespace kvxtest {

class ServerInstall {
public:
    explicit ServerInstall(const std::string& address = "127.0.0.1", int port = 7311,
                           const std::string& uiCodePage = "936")
        : FDir("kvx-install") {
        FDir.Write("MarshalC.ini", "[CodePage]\r\nUICodePage=" + uiCodePage +
                                       "\r\n[Server Information]\r\nComputerName=" + address +
                                       "\r\nServerPort=" + std::to_string(port) + "\r\n");
        FDir.Write("registry.reg",
                   "Windows Registry Editor Version 5.00\r\n\r\n"
                   "[HKEY_LOCAL_MACHINE\\Software\\KVX\\Marshal]\r\n\"ClientPath\"=\"" +
                       FDir.Path() + "\"\r\n\r\n[HKEY_CLASSES_ROOT\\ReportCounterS.dmReportCounter]\r\n@=\"" +
                       std::string(KVX_BIN_DIR) +
                       "/ReportCounterS.so\"\r\n\"Factory\"=\"CreateAutomationObject\"\r\n");
        FServerDb.emplace("KVX_APPSERVER_DB", FDir.File("appserver.db"));
        FRegistry.emplace("KVX_REGISTRY", FDir.File("registry.reg"));
    }

    const std::string& Path() const { return FDir.Path(); }

private:
    TempDir FDir;
    std::optional<ScopedEnv> FServerDb;
    std::optional<ScopedEnv> FRegistry;
};

} // namespace kvxtest
