#pragma once
// The start-up the HTTP daemons share (kvx-appweb, kvx-portal): the address and port options, binding
// (port 0 picks a free one), the start-up line that names the port bound, and serving until SIGINT or
// SIGTERM; SIGHUP reopens the log file. Also the health and metrics pages every daemon may serve.
#include "HttpServer.h"
#include "Metrics.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <string>

namespace kvx::httpd {

// Where a daemon listens.
struct Listen {
    std::string Address = "127.0.0.1";
    int Port = 0;

    // -a/--address and -p/--port, with the current values as their defaults.
    void AddOptions(CLI::App& app);
    // Reads "ADDRESS:PORT" (an IPv6 address in brackets); false when the text is not one.
    bool Parse(const std::string& text);
};

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread, and so in every thread it starts later: Serve
// takes them with sigwait. Call before any thread is started.
void BlockStopSignals();

// Logs each request of server as a line "GET /path 404 from 127.0.0.1" (the health and metrics pages,
// asked every few seconds, only at debug).
void LogRequests(Server& server);

// Binds server to listen (alone: a port another server listens on is refused), calls announce with the port
// bound (it prints the start-up line, which is flushed after) and serves until SIGINT or SIGTERM, logging
// each request; SIGHUP reopens the log file. Returns the exit status: 0 once stopped, 1 when the address
// and port cannot be bound (said on stderr after "<name>: ").
int Serve(Server& server, const Listen& listen, const std::string& name,
          const std::function<void(int port)>& announce);

// The bounds of a listener that serves only the health and metrics pages: small requests, few connections,
// one thread.
Limits HealthAndMetricsLimits();

// GET /health: 200 "ok" when problem() answers an empty text, else 503 with what it answered (an exception
// of problem counts as its message); GET /metrics: the registry in the Prometheus text format.
void AddHealthAndMetrics(Server& server, std::function<std::string()> problem,
                         const kvx::metrics::Registry& registry);

// Runs body and returns its exit status; an exception is said on stderr after "<name>: " and gives 1.
int Guarded(const std::string& name, const std::function<int()>& body);

} // namespace kvx::httpd
