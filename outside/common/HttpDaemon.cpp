/*
 * Shared daemon plumbing over Server: the Listen options and address parsing, signal blocking,
 * request logging, the serve loop and the health and metrics handlers. BlockStopSignals must run
 * before any thread starts, so that the signals stay blocked everywhere and only Serve's sigwait
 * takes them. Serve installs logging, binds, starts, announces, notifies the service manager, then
 * blocks until SIGINT or SIGTERM and stops the server. Guarded wraps a whole program body so an
 * escaping std::exception becomes exit status 1.
 */
#include "HttpDaemon.h"
#include "ServiceNotify.h"

#include "ServiceLog.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <pthread.h>

namespace kvx::httpd {

namespace {

// The same set is blocked and waited on; SIGHUP is in it so that sigwait takes it instead of its
// default action ending the process.
sigset_t ServiceSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    return signals;
}

// Requests of the scraper and the service manager's checks come every few seconds: logged only at debug.
bool IsRoutine(const std::string& path) {
    return path == "/health" || path == "/metrics";
}

} // namespace

void Listen::AddOptions(CLI::App& app) {
    // capture_default_str shows in --help the values the fields hold when this is called.
    app.add_option("-a,--address", Address, "Address to listen on")->capture_default_str();
    app.add_option("-p,--port", Port, "TCP port (0 picks a free one, printed on start)")
        ->capture_default_str()
        ->check(CLI::Range(0, 65535));
}

bool Listen::Parse(const std::string& text) {
    const auto colon = text.rfind(':');
    // The last colon splits, so an IPv6 address keeps its own colons. Refused: no colon, an empty
    // address, an empty port, or more than five port digits. "[::1]:8080" gives address "::1" and
    // port 8080.
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size() || text.size() - colon > 6)
        return false;
    std::string address = text.substr(0, colon);
    if (address.front() == '[') {
        // "[]" alone is refused.
        if (address.size() < 3 || address.back() != ']') return false;
        address = address.substr(1, address.size() - 2);
    } else if (address.find(':') != std::string::npos) {
        return false; // an IPv6 address needs its brackets
    }
    int port = 0;
    // Digits only, no sign; five digits at most keeps port within int before the range check.
    for (size_t i = colon + 1; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        port = port * 10 + (text[i] - '0');
    }
    if (port > 65535) return false;
    // Address and Port change only when the whole text parses.
    Address = address;
    Port = port;
    return true;
}

void BlockStopSignals() {
    const sigset_t signals = ServiceSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

void LogRequests(Server& server) {
    server.SetLog([](const Request& request, int status) {
        kvx::log::Write(IsRoutine(request.Path) ? kvx::log::Level::Debug : kvx::log::Level::Info, "http",
                        request.Method + " " + request.Path + " " + std::to_string(status) + " from " +
                            request.RemoteAddress);
    });
}

int Serve(Server& server, const Listen& listen, const std::string& name,
          const std::function<void(int port)>& announce) {
    LogRequests(server);
    // bound is the port actually bound (the chosen one when Port is 0); zero or less means
    // failure.
    const int bound = server.Bind(listen);
    if (bound <= 0 || !server.Start()) {
        std::fprintf(stderr, "%s: cannot listen on %s:%d\n", name.c_str(), listen.Address.c_str(),
                     listen.Port);
        return 1;
    }
    announce(bound);
    // The start-up line reaches a piped stdout before the service manager hears of readiness.
    std::fflush(stdout);
    service::NotifyReady("serving on " + listen.Address + ":" + std::to_string(bound));
    // The signals are blocked everywhere (BlockStopSignals): this thread alone takes them.
    const sigset_t signals = ServiceSignals();
    for (;;) {
        int signal = 0;
        // A failed sigwait is simply retried.
        if (sigwait(&signals, &signal) != 0) continue;
        if (signal == SIGHUP) {
            kvx::log::Reopen();
            continue;
        }
        service::NotifyStopping();
        kvx::log::Info("main", signal == SIGINT ? "SIGINT received, stopping" : "SIGTERM received, stopping");
        break;
    }
    server.Stop();
    return 0;
}

Limits HealthAndMetricsLimits() {
    Limits limits;
    // 8 << 10 is 8192 bytes of head; 4 << 10 is 4096 bytes of body.
    limits.MaxHead = 8 << 10;
    limits.MaxHeaders = 50;
    limits.MaxBody = 4 << 10;
    limits.Connections = 32;
    limits.PerPeer = 8;
    limits.Threads = 1;
    return limits;
}

void AddHealthAndMetrics(Server& server, std::function<std::string()> problem,
                         const kvx::metrics::Registry& registry) {
    // problem is copied into the handler; an empty function means always healthy.
    server.Get("/health", [problem](const Request&, Response& response) {
        std::string why;
        try {
            why = problem ? problem() : std::string();
        } catch (const std::exception& e) {
            why = e.what();
            // An exception with an empty message still gives a reason, so the answer is 503 and
            // not "ok".
            if (why.empty()) why = "the check failed";
        }
        if (why.empty()) {
            response.SetContent("ok\n", "text/plain; charset=utf-8");
            return;
        }
        response.Status = 503;
        response.SetContent("unhealthy: " + why + "\n", "text/plain; charset=utf-8");
    });
    // The registry is held by reference and must outlive the server's handlers.
    server.Get("/metrics", [&registry](const Request&, Response& response) {
        response.SetContent(registry.Render(), kvx::metrics::kContentType);
    });
}

int Guarded(const std::string& name, const std::function<int()>& body) {
    try {
        // Only exceptions derived from std::exception are caught; others propagate.
        return body();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
        return 1;
    }
}

} // namespace kvx::httpd
