// kvx-portal: the portal web service of the completion notification, answering "PORTAL.getAllUser"
// over HTTP until SIGINT or SIGTERM. Usage: docs/notification.md.
#include "CommandLine.h"
#include "ConfigFile.h"
#include "HttpDaemon.h"
#include "LogOptions.h"
#include "Portal.h"

#include <cstdio>
#include <fstream>
#include <sstream>

int main(int argc, char** argv) {
    CLI::App app{"Portal web service: the users of an organisation for PORTAL.getAllUser"};
    kvx::httpd::Listen listen{"127.0.0.1", 7320};
    std::string database;
    std::string seedPath;
    std::string encoding = "UTF-8";
    size_t maxRequestKiB = 256;
    listen.AddOptions(app);
    kvx::cli::AddConfigFile(app, "Configuration file: one \"key = value\" line per option, the key the "
                                 "option's long name (address, port, ...)");
    app.add_option("-d,--db", database, "SQLite database file, created when missing (default: in memory)");
    app.add_option("--seed", seedPath,
                   "SQL file run on the database before serving (outside/portal/sql/demo.sql)");
    app.add_option("--encoding", encoding, "Encoding of the answers")
        ->capture_default_str()
        ->check(CLI::IsMember({"UTF-8", "GB2312"}));
    app.add_option("--max-request", maxRequestKiB, "Largest request in KiB")
        ->capture_default_str()
        ->check(CLI::Range(1, 64 * 1024));
    kvx::log::LogOptions logOptions;
    logOptions.AddOptions(app);
    kvx::cli::AddVersion(app, "kvx-portal");
    // A non-negative code from Parse ends the program with that code before anything is opened; a
    // negative code means go on.
    if (const int code = kvx::cli::Parse(app, argc, argv); code >= 0) return code;
    if (!logOptions.Apply("kvx-portal")) return 2;

    kvx::httpd::BlockStopSignals();
    return kvx::httpd::Guarded("kvx-portal", [&] {
        // An empty --db leaves database empty, which the Portal constructor opens in memory, and
        // the start-up message below reports the same.
        kvx::portal::Portal portal(database);
        portal.SetAnswerEncoding(encoding);
        if (!seedPath.empty()) {
            // The seed is read in binary so that its bytes reach RunScript without newline
            // translation.
            std::ifstream in(seedPath, std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "kvx-portal: cannot read the seed file %s\n", seedPath.c_str());
                // The lambda's result is the exit code: 2, as for log options that cannot be
                // applied.
                return 2;
            }
            std::stringstream seed;
            seed << in.rdbuf();
            portal.RunScript(seed.str());
        }

        kvx::httpd::Limits limits;
        // The shift by 10 turns KiB into bytes, so the default 256 gives 262144. The range check
        // caps the option at 64 * 1024, which is 67108864 bytes.
        limits.MaxBody = maxRequestKiB << 10;
        // Each connection may hold a whole request: fewer of them when requests may be large.
        limits.Connections = maxRequestKiB > 1024 ? 32 : 128;
        kvx::httpd::Server server(limits);
        server.Post("/*", [&portal](const kvx::httpd::Request& request, kvx::httpd::Response& response) {
            std::string method = request.Header("SOAPAction");
            // Quotes are stripped only when both ends are quotes, so "\"PORTAL.getAllUser\""
            // becomes PORTAL.getAllUser. A header that is only a single quote character is kept as
            // it is.
            if (method.size() >= 2 && method.front() == '"' && method.back() == '"')
                method = method.substr(1, method.size() - 2);
            response.SetContent(portal.Answer(method, request.Body), "text/xml");
        });
        // The message prints the port handed to the callback, beside the configured address.
        return kvx::httpd::Serve(server, listen, "kvx-portal", [&](int port) {
            std::printf("kvx-portal: serving PORTAL.getAllUser on %s:%d, database %s\n",
                        listen.Address.c_str(), port, database.empty() ? "in memory" : database.c_str());
        });
    });
}
