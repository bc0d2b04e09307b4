#pragma once
// kvx-appweb (the application server's web side) on a free loopback port for the tests that fetch over
// real HTTP: started with the given options (--store, --erp-db, --download-area), stopped (SIGTERM, then
// waited for) when the object goes.
#include "ServiceProcess.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kvxtest {

class AppWebProcess {
public:
    // Port() is 0 when the daemon did not come up; Errors() then tells why.
    explicit AppWebProcess(const std::filesystem::path& dir, std::vector<std::string> options = {})
        : FProcess("kvx-appweb", dir, "appweb", options) {}
    AppWebProcess(const AppWebProcess&) = delete;
    AppWebProcess& operator=(const AppWebProcess&) = delete;

    int Port() const { return FProcess.Port(); }
    // The base address of the download area and the web report site.
    std::string BaseUrl() const { return FProcess.Origin(); }
    std::string Errors() const { return FProcess.Errors(); }
    bool Signal(int sig) const { return FProcess.Signal(sig); }
    bool Running() { return FProcess.Running(); }

    static std::string Program() { return ServiceProcess::ProgramPath("kvx-appweb"); }

private:
    ServiceProcess FProcess;
};

} // namespace kvxtest
