#pragma once
// The start-up the HTTP daemons share (kvx-appweb, kvx-portal): the address and port options, binding
// (port 0 picks a free one), the start-up line that names the port bound, and serving until SIGINT or
// SIGTERM.
#include <CLI/CLI.hpp>
#include <httplib.h>

#include <functional>
#include <string>

namespace kvx::httpd {

// Where a daemon listens.
struct Listen {
    std::string Address = "127.0.0.1";
    int Port = 0;

    // -a/--address and -p/--port, with the current values as their defaults.
    void AddOptions(CLI::App& app);
};

// Blocks SIGINT and SIGTERM in the calling thread, and so in every thread it starts later: Serve takes
// them with sigwait. Call before any thread is started.
void BlockStopSignals();

// Binds server to listen (alone: a port another server listens on is refused), calls announce with the port
// bound (it prints the start-up line, which is flushed after) and serves until SIGINT or SIGTERM. Returns the
// exit status: 0 once stopped, 1 when the address and port cannot be bound (said on stderr after "<name>: ").
int Serve(httplib::Server& server, const Listen& listen, const std::string& name,
          const std::function<void(int port)>& announce);

// Runs body and returns its exit status; an exception is said on stderr after "<name>: " and gives 1.
int Guarded(const std::string& name, const std::function<int()>& body);

} // namespace kvx::httpd
