// kvx-appweb: the application server's web side (download area and web report page, AppWeb.h) over
// HTTP until SIGINT or SIGTERM. Usage: docs/download.md.
#include "AppWeb.h"
#include "CommandLine.h"
#include "ConfigFile.h"
#include "HttpDaemon.h"
#include "LogOptions.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    CLI::App app{"kvx-appweb: the application server's download area and web report page"};
    kvx::httpd::Listen listen{"127.0.0.1", 7330};
    kvx::appweb::Settings settings;
    if (const char* store = std::getenv("KVX_APPSERVER_DB")) settings.StoreDb = store;
    if (const char* erp = std::getenv("KVX_ERP_DB")) settings.ErpDb = erp;
    listen.AddOptions(app);
    kvx::cli::AddConfigFile(app, "Configuration file: one \"key = value\" line per option, the key the "
                                 "option's long name (address, port, ...)");
    app.add_option(
        "--store", settings.StoreDb,
        "The application server's store, a SQLite file or a postgresql:// address, as kvx-appserver's --db "
        "(default: $KVX_APPSERVER_DB)");
    app.add_option(
        "--erp-db", settings.ErpDb,
        "The ERP database the report reads (default: $KVX_ERP_DB, else <installation>/Data/<DbName>.db)");
    app.add_option("--download-area", settings.DownloadArea, "Folder of the archives served under /download/")
        ->check(CLI::ExistingDirectory);
    kvx::log::LogOptions logOptions;
    logOptions.AddOptions(app);
    kvx::cli::AddVersion(app, "kvx-appweb");
    if (const int code = kvx::cli::Parse(app, argc, argv); code >= 0) return code;
    if (!logOptions.Apply("kvx-appweb")) return 2;

    kvx::httpd::BlockStopSignals();
    return kvx::httpd::Guarded("kvx-appweb", [&] {
        kvx::httpd::Limits limits;
        limits.MaxBody = 64 << 10;
        limits.Threads = 4; // a report page takes a thread while it is rendered
        // An archive goes to workstations over slow links: 30 s without progress before one is given up.
        limits.IdleSeconds = 30;
        kvx::httpd::Server server(limits);
        kvx::appweb::Register(server, settings);
        return kvx::httpd::Serve(server, listen, "kvx-appweb", [&](int port) {
            std::printf("kvx-appweb: serving on %s:%d, store %s, download area %s\n", listen.Address.c_str(),
                        port, settings.StoreDb.empty() ? "(none)" : settings.StoreDb.c_str(),
                        settings.DownloadArea.empty() ? "(none)" : settings.DownloadArea.c_str());
        });
    });
}
