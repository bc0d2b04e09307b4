#pragma once
// The start-up the HTTP daemons share (kvx-appweb, kvx-portal): the address and port options, binding
// (port 0 picks a free one), the start-up line that names the port bound, and serving until SIGINT or
// SIGTERM; SIGHUP reopens the log file. Also the health and metrics pages every daemon may serve.
#include "Metrics.h"

#include <CLI/CLI.hpp>
#include <httplib.h>

#include <atomic>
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

// Binds server to listen alone (a port another server listens on is refused): the port bound, or -1.
int Bind(httplib::Server& server, const Listen& listen);

// Stops server. The library's stop does nothing before the serving loop runs, and the loop starts a moment
// after the port is bound: this waits for the loop first, unless ended says it returned without running.
void StopOnceServing(httplib::Server& server, const std::atomic<bool>& ended);

// Binds server to listen (alone: a port another server listens on is refused), calls announce with the port
// bound (it prints the start-up line, which is flushed after) and serves until SIGINT or SIGTERM, logging
// each request; SIGHUP reopens the log file. Returns the exit status: 0 once stopped, 1 when the address
// and port cannot be bound (said on stderr after "<name>: ").
int Serve(httplib::Server& server, const Listen& listen, const std::string& name,
          const std::function<void(int port)>& announce);

// GET /health: 200 "ok" when problem() answers an empty text, else 503 with what it answered (an exception
// of problem counts as its message); GET /metrics: the registry in the Prometheus text format.
void AddHealthAndMetrics(httplib::Server& server, std::function<std::string()> problem,
                         const kvx::metrics::Registry& registry);

// Runs body and returns its exit status; an exception is said on stderr after "<name>: " and gives 1.
int Guarded(const std::string& name, const std::function<int()>& body);

} // namespace kvx::httpd
