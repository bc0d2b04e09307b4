// kvx-appserver: serves the remote module "ReportCounterS.dmReportCounter" to clients over TCP until
// SIGINT or SIGTERM. Usage: docs/appserver.md.
#include "ReportCounter.h"
#include "RpcServer.h"
#include "Store.h"

#include "data/WireSocket.h"

#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <pthread.h>

int main(int argc, char** argv) {
    CLI::App app{"Application server: serves ReportCounterS.dmReportCounter over TCP"};
    appsrv::RpcServerOptions options;
    std::string database = appsrv::DefaultDatabasePath();
    int sqlType = 0;
    app.add_option("-a,--address", options.Address, "Address to listen on")->capture_default_str();
    app.add_option("-p,--port", options.Port, "TCP port (0 picks a free one)")
        ->capture_default_str()
        ->check(CLI::Range(0, 65535));
    app.add_option("-d,--db", database,
                   "SQLite database file, created when missing (default: KVX_APPSERVER_DB "
                   "or the user's data folder)")
        ->capture_default_str();
    app.add_option("--max-clients", options.MaxClients, "Most clients served at once")
        ->capture_default_str()
        ->check(CLI::Range(1, 4096));
    app.add_option("--max-clients-per-peer", options.MaxClientsPerPeer,
                   "Most clients served at once from one address")
        ->capture_default_str()
        ->check(CLI::Range(1, 4096));
    int idleSeconds = static_cast<int>(options.IdleTimeout.count() / 1000);
    app.add_option("--idle-timeout", idleSeconds, "Seconds an open session may stay silent between calls")
        ->capture_default_str()
        ->check(CLI::Range(1, 7 * 24 * 3600));
    size_t maxRequestKiB = options.MaxFrameSize >> 10;
    app.add_option("--max-request", maxRequestKiB, "Largest request frame in KiB")
        ->capture_default_str()
        ->check(CLI::Range(1, 64 * 1024));
    size_t budgetKiB = options.RequestBudget >> 10;
    app.add_option("--request-budget", budgetKiB,
                   "KiB of requests held at once by all sessions; more is answered busy")
        ->capture_default_str()
        ->check(CLI::Range(1, 16 * 1024 * 1024));
    std::string keyFile;
    app.add_option("--key-file", keyFile,
                   "File holding the key clients must give at rpc.open (default: KVX_APPSERVER_KEY)");
    std::string rightsMode = "grant";
    app.add_option("--rights", rightsMode,
                   "Rights of a user without a rights row: grant (every right) or deny (none)")
        ->capture_default_str()
        ->check(CLI::IsMember({"grant", "deny"}));
    app.add_option("--sql-type", sqlType, "Value answered by SQLType")->capture_default_str();
    CLI11_PARSE(app, argc, argv);
    options.IdleTimeout = std::chrono::seconds(idleSeconds);
    options.MaxFrameSize = maxRequestKiB << 10;
    options.RequestBudget = budgetKiB << 10;
    if (options.RequestBudget < options.MaxFrameSize) {
        std::fprintf(stderr, "kvx-appserver: --request-budget must be at least --max-request\n");
        return 2;
    }
    if (!keyFile.empty()) {
        std::ifstream in(keyFile, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "kvx-appserver: cannot read the key file %s\n", keyFile.c_str());
            return 2;
        }
        std::getline(in, options.Key);
        if (!options.Key.empty() && options.Key.back() == '\r') options.Key.pop_back();
        if (options.Key.empty()) {
            std::fprintf(stderr, "kvx-appserver: the key file %s holds no key on its first line\n",
                         keyFile.c_str());
            return 2;
        }
    } else if (const char* k = std::getenv("KVX_APPSERVER_KEY"); k && *k) {
        options.Key = k;
    }
    if (options.Key.empty() && !rt::wire::IsLoopbackAddress(options.Address)) {
        std::fprintf(stderr,
                     "kvx-appserver: refusing to listen on %s without a key: clients on the network would "
                     "reach the data unchecked. Give one with --key-file or KVX_APPSERVER_KEY, or listen "
                     "on a loopback address.\n",
                     options.Address.empty() ? "every interface" : options.Address.c_str());
        return 2;
    }

    // The signals are taken by sigwait below; every thread started from here on inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    try {
        auto store = appsrv::TStore::Shared(database);
        appsrv::ModuleOptions moduleOptions;
        moduleOptions.SqlType = sqlType;
        moduleOptions.DenyWithoutRights = rightsMode == "deny";
        appsrv::TRpcServer server(options,
                                  {{appsrv::kProgId, [store, moduleOptions] {
                                        return std::make_shared<appsrv::TReportCounter>(store, moduleOptions);
                                    }}});
        server.Start();
        std::printf("kvx-appserver: serving %s on %s:%d, database %s\n", appsrv::kProgId,
                    options.Address.c_str(), server.Port(), store->Path().c_str());
        std::fflush(stdout);
        int received = 0;
        sigwait(&signals, &received);
        std::printf("kvx-appserver: %s received, stopping\n", received == SIGINT ? "SIGINT" : "SIGTERM");
        std::fflush(stdout);
        server.Stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kvx-appserver: %s\n", e.what());
        return 1;
    }
    return 0;
}
