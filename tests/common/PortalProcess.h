#pragma once
// kvx-portal on a free loopback port for the tests that call the portal web service over real HTTP:
// started with a seed, stopped (SIGTERM, then waited for) when the object goes.
#include "ServiceProcess.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace kvxtest {

class PortalProcess {
public:
    // Seed: SQL run on the portal's database (in memory unless extra names --db); extra: more options
    // (--encoding GB2312, ...). Port() is 0 when the portal did not come up.
    explicit PortalProcess(const std::filesystem::path& dir, const std::string& seedSql,
                           std::vector<std::string> extra = {})
        : FProcess("kvx-portal", dir, "portal", Options(dir, seedSql, std::move(extra))) {}
    PortalProcess(const PortalProcess&) = delete;
    PortalProcess& operator=(const PortalProcess&) = delete;

    int Port() const { return FProcess.Port(); }
    // The service address to call, as the 'Portal WS' setting holds it.
    std::string Address() const { return FProcess.Origin() + "/portal"; }
    // What the portal wrote to its standard error so far.
    std::string Errors() const { return FProcess.Errors(); }

    // The program beside the test programs.
    static std::string Program() { return ServiceProcess::ProgramPath("kvx-portal"); }

private:
    // Writes the seed into dir and returns the options naming it, then the extra ones.
    static std::vector<std::string> Options(const std::filesystem::path& dir, const std::string& seedSql,
                                            std::vector<std::string> extra) {
        const std::string seed = (dir / "portal-seed.sql").string();
        std::ofstream(seed, std::ios::binary) << seedSql;
        std::vector<std::string> options{"--seed", seed};
        options.insert(options.end(), extra.begin(), extra.end());
        return options;
    }

    ServiceProcess FProcess;
};

} // namespace kvxtest
