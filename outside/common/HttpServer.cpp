#include "HttpServer.h"

#include "HttpDaemon.h"
#include "ServiceLog.h"

#include <microhttpd.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <new>
#include <set>
#include <strings.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace kvx::httpd {

namespace {

using Clock = std::chrono::steady_clock;

struct Route {
    std::string Method;
    std::string Path; // without the "*" of a prefix route
    bool Prefix = false;
    Handler Serve;
};

// Our side of one connection: when its current request started and how far it got, for the deadlines the
// library's idle timeout does not give (each byte received restarts that one).
struct Connection {
    int Fd = -1;
    Clock::time_point Start;
    bool HeadDone = false;
    bool Receiving = true;
};

// One request between its head and its answer.
struct Exchange {
    Request Req;
    bool Answered = false;
};

} // namespace

std::string Request::Header(const std::string& name) const {
    for (const auto& [key, value] : Headers)
        if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
    return {};
}

struct Server::State {
    Limits L;
    std::vector<Route> Routes;
    RequestLog Log;
    int ListenFd = -1;
    int Port = -1;
    MHD_Daemon* Daemon = nullptr;

    std::mutex Lock; // Open and every Connection in it
    std::set<Connection*> Open;
    std::condition_variable Wake;
    bool Stopping = false;
    std::thread Sweeper;

    Connection* Of(MHD_Connection* c) {
        const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        return info ? static_cast<Connection*>(info->socket_context) : nullptr;
    }

    void Mark(MHD_Connection* c, bool headDone, bool receiving) {
        std::lock_guard<std::mutex> lock(Lock);
        if (Connection* k = Of(c)) {
            k->HeadDone = headDone;
            k->Receiving = receiving;
        }
    }

    // Cuts off the connections whose request is late. Shutting the socket down makes the library read the
    // end of it and close the connection in its own thread; the descriptor stays ours until the library
    // says the connection is closed, which it does under Lock and before closing it.
    void Sweep() {
        std::unique_lock<std::mutex> lock(Lock);
        while (!Stopping) {
            Wake.wait_for(lock, std::chrono::milliseconds(200));
            const auto now = Clock::now();
            for (Connection* k : Open) {
                const bool headLate = !k->HeadDone && now - k->Start > std::chrono::seconds(L.HeadSeconds);
                const bool bodyLate = k->Receiving && now - k->Start > std::chrono::seconds(L.RequestSeconds);
                if (!headLate && !bodyLate) continue;
                kvx::log::Debug("http", headLate ? "request head too slow, connection closed"
                                                 : "request body too slow, connection closed");
                shutdown(k->Fd, SHUT_RDWR);
                k->HeadDone = true;
                k->Receiving = false;
            }
        }
    }
};

namespace {

void FreeString(void* text) {
    delete static_cast<std::string*>(text);
}

void FreeProducer(void* producer) {
    delete static_cast<Producer*>(producer);
}

ssize_t Produce(void* producer, uint64_t offset, char* buffer, size_t max) {
    long n = -1;
    try {
        n = (*static_cast<Producer*>(producer))(offset, buffer, max);
    } catch (const std::exception& e) {
        kvx::log::Error("http", std::string("answer cut off: ") + e.what());
    } catch (...) {
        kvx::log::Error("http", "answer cut off");
    }
    if (n == 0) return MHD_CONTENT_READER_END_OF_STREAM;
    if (n < 0 || static_cast<size_t>(n) > max) return MHD_CONTENT_READER_END_WITH_ERROR;
    return n;
}

// Queues the answer; false when the library refuses it (the connection is then closed).
bool Send(MHD_Connection* c, Response& response, bool close) {
    MHD_Response* r = nullptr;
    if (response.Stream) {
        auto* producer = new Producer(std::move(response.Stream));
        r = MHD_create_response_from_callback(response.Size < 0 ? MHD_SIZE_UNKNOWN
                                                                : static_cast<uint64_t>(response.Size),
                                              32 << 10, &Produce, producer, &FreeProducer);
        if (!r) delete producer;
    } else {
        auto* body = new std::string(std::move(response.Body));
        r = MHD_create_response_from_buffer_with_free_callback_cls(body->size(), body->data(), &FreeString,
                                                                   body);
        if (!r) delete body;
    }
    if (!r) return false;
    if (!response.ContentType.empty())
        MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, response.ContentType.c_str());
    for (const auto& [name, value] : response.Headers)
        MHD_add_response_header(r, name.c_str(), value.c_str()); // one with a line break is left out
    if (close) MHD_add_response_header(r, MHD_HTTP_HEADER_CONNECTION, "close");
    const bool queued =
        MHD_queue_response(c, static_cast<unsigned>(response.Status > 0 ? response.Status : 500), r) ==
        MHD_YES;
    MHD_destroy_response(r);
    return queued;
}

std::string AddressText(const sockaddr* a) {
    char text[INET6_ADDRSTRLEN] = "";
    if (a && a->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, text, sizeof text);
    else if (a && a->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr, text, sizeof text);
    return text;
}

MHD_Result AddParam(void* params, MHD_ValueKind, const char* key, const char* value) {
    static_cast<std::multimap<std::string, std::string>*>(params)->emplace(key ? key : "",
                                                                           value ? value : "");
    return MHD_YES;
}

MHD_Result AddHeader(void* headers, MHD_ValueKind, const char* key, const char* value) {
    static_cast<std::vector<std::pair<std::string, std::string>>*>(headers)->emplace_back(key ? key : "",
                                                                                          value ? value : "");
    return MHD_YES;
}

// Answers a request that is refused before its body is read whole, and ends the connection after.
MHD_Result Refuse(Server::State& s, MHD_Connection* c, Exchange& x, int status, const std::string& why) {
    x.Answered = true;
    s.Mark(c, true, false);
    Response r;
    r.Status = status;
    r.Body = why + "\n";
    if (s.Log) s.Log(x.Req, status);
    return Send(c, r, true) ? MHD_YES : MHD_NO;
}

void Dispatch(Server::State& s, Exchange& x, Response& response) {
    const std::string method = x.Req.Method == "HEAD" ? "GET" : x.Req.Method;
    for (const Route& route : s.Routes) {
        if (route.Method != method) continue;
        if (route.Prefix ? x.Req.Path.compare(0, route.Path.size(), route.Path) != 0
                         : x.Req.Path != route.Path)
            continue;
        if (route.Prefix) x.Req.Rest = x.Req.Path.substr(route.Path.size());
        try {
            route.Serve(x.Req, response);
        } catch (const std::exception& e) {
            kvx::log::Error("http", x.Req.Method + " " + x.Req.Path + ": " + e.what());
            response = Response();
            response.Status = 500;
            response.Body = "internal error\n";
        } catch (...) { // nothing may leave through the library's C frames
            kvx::log::Error("http", x.Req.Method + " " + x.Req.Path + ": failed");
            response = Response();
            response.Status = 500;
            response.Body = "internal error\n";
        }
        return;
    }
    response.Status = 404;
    response.Body = "not found\n";
}

MHD_Result Handle(void* cls, MHD_Connection* c, const char* url, const char* method, const char* data,
                  size_t* size, void** context) {
    auto& s = *static_cast<Server::State*>(cls);
    auto* x = static_cast<Exchange*>(*context);
    if (!x) { // the head has arrived whole
        x = new Exchange;
        *context = x;
        s.Mark(c, true, true);
        Request& q = x->Req;
        q.Method = method ? method : "";
        q.Path = url ? url : "";
        MHD_get_connection_values(c, MHD_GET_ARGUMENT_KIND, &AddParam, &q.Params);
        MHD_get_connection_values(c, MHD_HEADER_KIND, &AddHeader, &q.Headers);
        if (const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS))
            q.RemoteAddress = AddressText(info->client_addr);
        if (q.Headers.size() > s.L.MaxHeaders) return Refuse(s, c, *x, 431, "too many header fields");
        if (const char* length = MHD_lookup_connection_value(c, MHD_HEADER_KIND, "Content-Length")) {
            errno = 0;
            const unsigned long long declared = std::strtoull(length, nullptr, 10);
            if (errno == ERANGE || declared > s.L.MaxBody) return Refuse(s, c, *x, 413, "request too large");
        }
        return MHD_YES;
    }
    if (*size > 0) {       // a piece of the body
        if (x->Answered) { // what follows a refusal is not kept
            *size = 0;
            return MHD_YES;
        }
        if (x->Req.Body.size() + *size > s.L.MaxBody) {
            // The library takes an answer only before the body or after all of it, and a body without a
            // declared length may have no end: the refusal is written here, nothing else being under
            // way on the connection, and the connection closed. (Not over TLS, where the bytes would
            // have to go through the session: there the connection is only closed.)
            x->Answered = true;
            s.Mark(c, true, false);
            if (s.Log) s.Log(x->Req, 413);
            const MHD_ConnectionInfo* tls = MHD_get_connection_info(c, MHD_CONNECTION_INFO_GNUTLS_SESSION);
            const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
            if (info && !(tls && tls->tls_session)) {
                static const char refusal[] = "HTTP/1.1 413 Content Too Large\r\nConnection: close\r\n"
                                              "Content-Type: text/plain; charset=utf-8\r\n"
                                              "Content-Length: 18\r\n\r\nrequest too large\n";
                (void)send(info->connect_fd, refusal, sizeof refusal - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                shutdown(info->connect_fd, SHUT_WR);
            }
            return MHD_NO;
        }
        x->Req.Body.append(data, *size);
        *size = 0;
        return MHD_YES;
    }
    if (x->Answered) return MHD_YES;
    x->Answered = true;
    s.Mark(c, true, false);
    Response response;
    Dispatch(s, *x, response);
    if (s.Log) s.Log(x->Req, response.Status);
    return Send(c, response, false) ? MHD_YES : MHD_NO;
}

// The library's call for each request: when its head is in, for each piece of its body, and once it is
// whole. Nothing may leave through the library's C frames: a failure ends the connection.
MHD_Result Access(void* cls, MHD_Connection* c, const char* url, const char* method, const char*,
                  const char* data, size_t* size, void** context) {
    try {
        return Handle(cls, c, url, method, data, size, context);
    } catch (...) {
        return MHD_NO;
    }
}

void Completed(void* cls, MHD_Connection* c, void** context, MHD_RequestTerminationCode) {
    delete static_cast<Exchange*>(*context);
    *context = nullptr;
    auto& s = *static_cast<Server::State*>(cls);
    // The next request on this connection starts now.
    std::lock_guard<std::mutex> lock(s.Lock);
    if (Connection* k = s.Of(c)) {
        k->Start = Clock::now();
        k->HeadDone = false;
        k->Receiving = true;
    }
}

void Notify(void* cls, MHD_Connection* c, void** socketContext, MHD_ConnectionNotificationCode code) {
    auto& s = *static_cast<Server::State*>(cls);
    std::lock_guard<std::mutex> lock(s.Lock);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
        auto* k = new (std::nothrow) Connection;
        if (!k) return; // no deadline for this one: the idle timeout still ends it
        k->Fd = info ? info->connect_fd : -1;
        k->Start = Clock::now();
        *socketContext = k;
        try {
            if (k->Fd >= 0) s.Open.insert(k);
        } catch (...) {
        }
    } else if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
        auto* k = static_cast<Connection*>(*socketContext);
        s.Open.erase(k);
        delete k;
        *socketContext = nullptr;
    }
}

void LibraryMessage(void*, const char* format, va_list arguments) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    std::string line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    kvx::log::Debug("http", line);
}

} // namespace

Server::Server(Limits limits) : FState(std::make_unique<State>()) {
    FState->L = limits;
}

Server::~Server() {
    Stop();
    if (FState->ListenFd >= 0) close(FState->ListenFd);
}

void Server::Get(const std::string& path, Handler handler) {
    const bool prefix = !path.empty() && path.back() == '*';
    FState->Routes.push_back(
        {"GET", prefix ? path.substr(0, path.size() - 1) : path, prefix, std::move(handler)});
}

void Server::Post(const std::string& path, Handler handler) {
    const bool prefix = !path.empty() && path.back() == '*';
    FState->Routes.push_back(
        {"POST", prefix ? path.substr(0, path.size() - 1) : path, prefix, std::move(handler)});
}

void Server::SetLog(RequestLog log) {
    FState->Log = std::move(log);
}

int Server::Bind(const Listen& listen) {
    State& s = *FState;
    if (s.ListenFd >= 0 || s.Daemon) return -1;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(listen.Port);
    if (listen.Port < 0 || listen.Port > 65535 ||
        getaddrinfo(listen.Address.empty() ? nullptr : listen.Address.c_str(), port.c_str(), &hints,
                    &found) != 0)
        return -1;
    for (addrinfo* a = found; a && s.ListenFd < 0; a = a->ai_next) {
        const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) continue;
        // Without SO_REUSEPORT: a port another server listens on is an error, not a port shared with it,
        // where each connection would go to either of the two.
        const int yes = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, 511) != 0) {
            close(fd);
            continue;
        }
        sockaddr_storage bound{};
        socklen_t length = sizeof bound;
        getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
        s.Port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                                   : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
        s.ListenFd = fd;
    }
    freeaddrinfo(found);
    return s.ListenFd >= 0 ? s.Port : -1;
}

bool Server::Start() {
    State& s = *FState;
    if (s.Daemon || s.ListenFd < 0) return false;
    // The logger first: the library reports the options after it through it.
    std::vector<MHD_OptionItem> options = {
        {MHD_OPTION_EXTERNAL_LOGGER, reinterpret_cast<intptr_t>(&LibraryMessage), &s},
        {MHD_OPTION_LISTEN_SOCKET, s.ListenFd, nullptr},
        {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(s.L.MaxHead), nullptr},
        {MHD_OPTION_CONNECTION_LIMIT, std::max(1u, s.L.Connections), nullptr},
        {MHD_OPTION_PER_IP_CONNECTION_LIMIT, std::max(1u, s.L.PerPeer), nullptr},
        {MHD_OPTION_CONNECTION_TIMEOUT, std::max(1u, s.L.IdleSeconds), nullptr},
        {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&Completed), &s},
        {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&Notify), &s},
    };
    if (s.L.Threads > 1) options.push_back({MHD_OPTION_THREAD_POOL_SIZE, s.L.Threads, nullptr});
    options.push_back({MHD_OPTION_END, 0, nullptr});
    s.Daemon =
        MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ERROR_LOG, 0, nullptr,
                         nullptr, &Access, &s, MHD_OPTION_ARRAY, options.data(), MHD_OPTION_END);
    if (!s.Daemon) return false;
    s.ListenFd = -1; // the library's now: it closes it when stopped
    s.Stopping = false;
    s.Sweeper = std::thread([&s] { s.Sweep(); });
    return true;
}

void Server::Stop() {
    State& s = *FState;
    if (!s.Daemon) return;
    {
        std::lock_guard<std::mutex> lock(s.Lock);
        s.Stopping = true;
    }
    s.Wake.notify_all();
    if (s.Sweeper.joinable()) s.Sweeper.join();
    MHD_stop_daemon(s.Daemon);
    s.Daemon = nullptr;
}

int Server::Port() const {
    return FState->Port;
}

const Limits& Server::GetLimits() const {
    return FState->L;
}

} // namespace kvx::httpd
