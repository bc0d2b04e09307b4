#include "HttpDaemon.h"
#include "ServiceNotify.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <pthread.h>
#include <sys/socket.h>
#include <thread>

namespace kvx::httpd {

namespace {

sigset_t StopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

} // namespace

void Listen::AddOptions(CLI::App& app) {
    app.add_option("-a,--address", Address, "Address to listen on")->capture_default_str();
    app.add_option("-p,--port", Port, "TCP port (0 picks a free one, printed on start)")
        ->capture_default_str()
        ->check(CLI::Range(0, 65535));
}

void BlockStopSignals() {
    const sigset_t signals = StopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

int Serve(httplib::Server& server, const Listen& listen, const std::string& name,
          const std::function<void(int port)>& announce) {
    // Without SO_REUSEPORT (which the library sets by default): a port another server listens on is an
    // error, not a port shared with it, where each connection would go to either of the two.
    server.set_socket_options([](socket_t sock) {
        const int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    const int bound = listen.Port == 0
                          ? server.bind_to_any_port(listen.Address)
                          : (server.bind_to_port(listen.Address, listen.Port) ? listen.Port : -1);
    if (bound <= 0) {
        std::fprintf(stderr, "%s: cannot listen on %s:%d\n", name.c_str(), listen.Address.c_str(),
                     listen.Port);
        return 1;
    }
    announce(bound);
    std::fflush(stdout);
    service::NotifyReady("serving on " + listen.Address + ":" + std::to_string(bound));
    // The signals are blocked everywhere (BlockStopSignals): this thread alone takes them.
    const auto over = std::make_shared<std::atomic<bool>>(false);
    std::thread stopper([&server, over] {
        const sigset_t signals = StopSignals();
        int signal = 0;
        sigwait(&signals, &signal);
        service::NotifyStopping();
        // The library's stop does nothing before its loop runs, and the loop starts a moment after the
        // port is bound and the daemon said so: a signal in between would be lost.
        while (!server.is_running() && !*over) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        server.stop();
    });
    stopper.detach();
    server.listen_after_bind();
    *over = true;
    return 0;
}

int Guarded(const std::string& name, const std::function<int()>& body) {
    try {
        return body();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
        return 1;
    }
}

} // namespace kvx::httpd
