// kvx-appweb: the application server's web side (download area and web report page, AppWeb.h) over
// HTTP until SIGINT or SIGTERM. Usage: docs/download.md.
#include "AppWeb.h"

#include <CLI/CLI.hpp>
#include <httplib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <thread>

int main(int argc, char** argv) {
    CLI::App app{"kvx-appweb: the application server's download area and web report page"};
    std::string address = "127.0.0.1";
    int port = 7330;
    kvx::appweb::Settings settings;
    if (const char* store = std::getenv("KVX_APPSERVER_DB")) settings.StoreDb = store;
    if (const char* erp = std::getenv("KVX_ERP_DB")) settings.ErpDb = erp;
    app.add_option("-a,--address", address, "Address to listen on")->capture_default_str();
    app.add_option("-p,--port", port, "TCP port (0 picks a free one, printed on start)")
        ->capture_default_str()
        ->check(CLI::Range(0, 65535));
    app.add_option("--store", settings.StoreDb,
                   "The application server's database (default: $KVX_APPSERVER_DB), read-only");
    app.add_option(
        "--erp-db", settings.ErpDb,
        "The ERP database the report reads (default: $KVX_ERP_DB, else <installation>/Data/<DbName>.db)");
    app.add_option("--download-area", settings.DownloadArea, "Folder of the archives served under /download/")
        ->check(CLI::ExistingDirectory);
    CLI11_PARSE(app, argc, argv);

    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        httplib::Server server;
        server.set_payload_max_length(64 << 10);
        server.set_read_timeout(10, 0);
        server.set_write_timeout(30, 0);
        kvx::appweb::Register(server, settings);
        const int bound =
            port == 0 ? server.bind_to_any_port(address) : (server.bind_to_port(address, port) ? port : -1);
        if (bound <= 0) {
            std::fprintf(stderr, "kvx-appweb: cannot listen on %s:%d\n", address.c_str(), port);
            return 1;
        }
        std::printf("kvx-appweb: serving on %s:%d, store %s, download area %s\n", address.c_str(), bound,
                    settings.StoreDb.empty() ? "(none)" : settings.StoreDb.c_str(),
                    settings.DownloadArea.empty() ? "(none)" : settings.DownloadArea.c_str());
        std::fflush(stdout);
        std::thread stopper([&server, stopSignals] {
            int signal = 0;
            sigwait(&stopSignals, &signal);
            server.stop();
        });
        stopper.detach();
        server.listen_after_bind();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kvx-appweb: %s\n", e.what());
        return 1;
    }
}
