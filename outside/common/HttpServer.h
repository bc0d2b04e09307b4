#pragma once
// The HTTP server every daemon serves its pages with (kvx-appweb, kvx-portal, kvx-appserver's health and
// metrics listener): typed requests and answers over an event-driven HTTP library, bounded on every side.
//
// A client can hold at most a connection slot, never a thread nor more than its share of memory:
//   - the request line and the headers together fit in Limits::MaxHead bytes (the library refuses a longer
//     one while reading it: 414 for the request line, 431 for a header), at most Limits::MaxHeaders of
//     them (431);
//   - the body is counted as it arrives, declared (Content-Length) or chunked alike: past Limits::MaxBody
//     the answer is 413 and the connection ends, the rest is never read;
//   - Limits::Connections connections in all and Limits::PerPeer from one address; further ones are closed
//     at once;
//   - a connection with nothing to read or write for Limits::IdleSeconds is closed, and a request whose
//     head has not arrived whole within Limits::HeadSeconds of its start, or whose body has not within
//     Limits::RequestSeconds, is cut off however slowly its bytes keep coming;
//   - the work is done by Limits::Threads threads, each waiting on all of its connections at once.
// Answers are sent from the answer's own text (no copy) or produced piece by piece (Response::Stream).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kvx::httpd {

struct Listen;

struct Limits {
    std::size_t MaxHead = 16 << 10; // request line and headers, bytes
    std::size_t MaxHeaders = 100;   // header fields
    std::size_t MaxBody = 64 << 10; // request body, bytes
    unsigned Connections = 256;     // open connections in all
    unsigned PerPeer = 32;          // open connections from one address
    unsigned IdleSeconds = 10;      // nothing read or written
    unsigned HeadSeconds = 10;      // from the start of a request to the end of its head
    unsigned RequestSeconds = 60;   // from the start of a request to the end of its body
    unsigned Threads = 2;           // serving threads
};

struct Request {
    std::string Method; // "GET", "POST", ...; HEAD is served by the GET routes
    std::string Path;   // decoded, without the query
    std::string Rest;   // what follows the route's prefix for a prefix route, else empty
    std::multimap<std::string, std::string> Params; // the query, decoded
    std::vector<std::pair<std::string, std::string>> Headers;
    std::string Body;
    std::string RemoteAddress; // "127.0.0.1", "::1"

    // The first header of that name (any case), or "" when there is none.
    std::string Header(const std::string& name) const;
};

// Writes at most max bytes of the answer's body from offset into buffer: the number written, 0 at the end,
// -1 when it cannot go on (the connection is then closed).
using Producer = std::function<long(std::uint64_t offset, char* buffer, std::size_t max)>;

struct Response {
    int Status = 200;
    std::string ContentType = "text/plain; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> Headers;
    std::string Body;
    Producer Stream;        // when set, the body is produced by it instead of Body
    std::int64_t Size = -1; // the produced body's size when known (else it is sent chunked)

    void SetContent(std::string body, std::string contentType) {
        Body = std::move(body);
        ContentType = std::move(contentType);
    }
    void SetHeader(std::string name, std::string value) {
        Headers.emplace_back(std::move(name), std::move(value));
    }
};

using Handler = std::function<void(const Request&, Response&)>;
// Called once per answered request, after the handler (status 413 and 431 answers included).
using RequestLog = std::function<void(const Request&, int status)>;

class Server {
public:
    explicit Server(Limits limits = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // A route: path exact, or, when it ends with "*", every path starting with what precedes the "*"
    // (Request::Rest is then the remainder). The first route that matches serves; none gives 404.
    void Get(const std::string& path, Handler handler);
    void Post(const std::string& path, Handler handler);
    void SetLog(RequestLog log);

    // Binds listen's address and port alone (a port another server listens on is refused; port 0 picks a
    // free one): the port bound, or -1.
    int Bind(const Listen& listen);
    // Starts serving on the bound port, in threads of its own; false when the library cannot start.
    bool Start();
    // Stops serving and closes every connection; also done by the destructor.
    void Stop();
    int Port() const;
    const Limits& GetLimits() const;

    struct State;

private:
    std::unique_ptr<State> FState;
};

} // namespace kvx::httpd
