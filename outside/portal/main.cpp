// kvx-portal: the portal web service of the completion notification, answering "PORTAL.getAllUser"
// over HTTP until SIGINT or SIGTERM. Usage: docs/notification.md.
#include "Portal.h"

#include <CLI/CLI.hpp>
#include <httplib.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <pthread.h>
#include <sstream>
#include <thread>

int main(int argc, char** argv) {
    CLI::App app{"Portal web service: the users of an organisation for PORTAL.getAllUser"};
    std::string address = "127.0.0.1";
    int port = 7320;
    std::string database;
    std::string seedPath;
    std::string encoding = "UTF-8";
    size_t maxRequestKiB = 256;
    app.add_option("-a,--address", address, "Address to listen on")->capture_default_str();
    app.add_option("-p,--port", port, "TCP port (0 picks a free one, printed on start)")
        ->capture_default_str()
        ->check(CLI::Range(0, 65535));
    app.add_option("-d,--db", database, "SQLite database file, created when missing (default: in memory)");
    app.add_option("--seed", seedPath,
                   "SQL file run on the database before serving (outside/portal/sql/demo.sql)");
    app.add_option("--encoding", encoding, "Encoding of the answers")
        ->capture_default_str()
        ->check(CLI::IsMember({"UTF-8", "GB2312"}));
    app.add_option("--max-request", maxRequestKiB, "Largest request in KiB")
        ->capture_default_str()
        ->check(CLI::Range(1, 64 * 1024));
    CLI11_PARSE(app, argc, argv);

    // SIGINT and SIGTERM are taken by one thread, which stops the server; the others never see them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        kvx::portal::Portal portal(database);
        portal.SetAnswerEncoding(encoding);
        if (!seedPath.empty()) {
            std::ifstream in(seedPath, std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "kvx-portal: cannot read the seed file %s\n", seedPath.c_str());
                return 2;
            }
            std::stringstream seed;
            seed << in.rdbuf();
            portal.RunScript(seed.str());
        }

        httplib::Server server;
        server.set_payload_max_length(maxRequestKiB << 10);
        server.set_read_timeout(10, 0);
        server.set_write_timeout(10, 0);
        server.Post(R"(/.*)", [&portal](const httplib::Request& request, httplib::Response& response) {
            std::string method = request.get_header_value("SOAPAction");
            if (method.size() >= 2 && method.front() == '"' && method.back() == '"')
                method = method.substr(1, method.size() - 2);
            response.set_content(portal.Answer(method, request.body), "text/xml");
        });
        const int bound =
            port == 0 ? server.bind_to_any_port(address) : (server.bind_to_port(address, port) ? port : -1);
        if (bound <= 0) {
            std::fprintf(stderr, "kvx-portal: cannot listen on %s:%d\n", address.c_str(), port);
            return 1;
        }
        std::printf("kvx-portal: serving PORTAL.getAllUser on %s:%d, database %s\n", address.c_str(), bound,
                    database.empty() ? "in memory" : database.c_str());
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
        std::fprintf(stderr, "kvx-portal: %s\n", e.what());
        return 1;
    }
}
