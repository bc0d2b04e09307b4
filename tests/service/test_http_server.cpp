// The daemons' HTTP server in process, with tight bounds: what it answers to requests that break them
// (while reading, before the whole request is in), the deadlines a slow client cannot stretch, the
// connections one address may hold, and the typed requests and answers the pages are written with.
#include "HttpDaemon.h"
#include "HttpServer.h"
#include "RawHttp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace kvxtest::raw;
using Clock = std::chrono::steady_clock;

kvx::httpd::Limits Tight() {
    kvx::httpd::Limits l;
    l.MaxHead = 4 << 10;
    l.MaxHeaders = 20;
    l.MaxBody = 1024;
    l.Connections = 16;
    l.PerPeer = 3;
    l.IdleSeconds = 6;
    l.HeadSeconds = 1;
    l.RequestSeconds = 1;
    l.Threads = 1;
    return l;
}

// A server with an echo page (method, path, parameters, a header and the body's size) and a page that
// fails.
class HttpServerTest : public ::testing::Test {
protected:
    explicit HttpServerTest(kvx::httpd::Limits limits = Tight()) : FServer(limits) {
        FServer.Get("/echo", &Echo);
        FServer.Post("/echo", &Echo);
        FServer.Get("/files/*", [](const kvx::httpd::Request& q, kvx::httpd::Response& r) {
            r.SetContent("file " + q.Rest, "text/plain");
        });
        FServer.Get("/fails", [](const kvx::httpd::Request&, kvx::httpd::Response&) {
            throw std::runtime_error("the store is gone");
        });
        FServer.Get("/stream", [](const kvx::httpd::Request&, kvx::httpd::Response& r) {
            r.Stream = [](std::uint64_t offset, char* buffer, std::size_t max) -> long {
                if (offset >= 30000) return 0;
                const std::size_t n = std::min<std::size_t>(max, 30000 - offset);
                for (std::size_t i = 0; i < n; ++i) buffer[i] = static_cast<char>('a' + (offset + i) % 26);
                return static_cast<long>(n);
            };
        });
        FPort = FServer.Bind({"127.0.0.1", 0});
        EXPECT_GT(FPort, 0);
        EXPECT_TRUE(FServer.Start());
    }
    static void Echo(const kvx::httpd::Request& q, kvx::httpd::Response& r) {
        std::string text = q.Method + " " + q.Path;
        for (const auto& [key, value] : q.Params) text += " " + key + "=" + value;
        text += " agent=" + q.Header("user-agent") + " body=" + std::to_string(q.Body.size());
        r.SetContent(text, "text/plain");
        r.SetHeader("X-Echo", "yes");
    }

    kvx::httpd::Server FServer;
    int FPort = 0;
};

TEST_F(HttpServerTest, RequestsBreakingABoundAreRefusedWhileTheyAreRead) {
    const std::string close = "Host: a\r\nConnection: close\r\n";
    std::string manyHeaders;
    for (int i = 0; i < 30; ++i) manyHeaders += "X-" + std::to_string(i) + ": v\r\n";
    struct Case {
        const char* Name;
        std::string Request;
        int Status;
        const char* Body; // what the answer's body starts with, when given
    } cases[] = {
        {"a plain request", "GET /echo?a=1&b=x%20y+z HTTP/1.1\r\nUser-Agent: T\r\n" + close + "\r\n", 200,
         "GET /echo a=1 b=x y z agent=T body=0"},
        {"a body within the bound",
         "POST /echo HTTP/1.1\r\nContent-Length: 1024\r\n" + close + "\r\n" + std::string(1024, 'x'), 200,
         "POST /echo agent= body=1024"},
        {"a chunked body within the bound",
         "POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n" + close + "\r\n200\r\n" +
             std::string(512, 'x') + "\r\n100\r\n" + std::string(256, 'y') + "\r\n0\r\n\r\n",
         200, "POST /echo agent= body=768"},
        {"a prefix route", "GET /files/a%2Fb.zip HTTP/1.1\r\n" + close + "\r\n", 200, "file a/b.zip"},
        {"a request line too long", "GET /echo?" + std::string(8000, 'a') + " HTTP/1.1\r\n" + close + "\r\n",
         414, nullptr},
        {"a header too long",
         "GET /echo HTTP/1.1\r\nX-Big: " + std::string(8000, 'a') + "\r\n" + close + "\r\n", 431, nullptr},
        {"too many headers", "GET /echo HTTP/1.1\r\n" + manyHeaders + close + "\r\n", 431, nullptr},
        {"a declared body too large",
         "POST /echo HTTP/1.1\r\nContent-Length: 1073741824\r\n" + close + "\r\n" + std::string(4096, 'x'),
         413, "request too large"},
        {"a declared length past 64 bits",
         "POST /echo HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n" + close + "\r\n", 413, nullptr},
        {"a chunked body too large",
         "POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n" + close + "\r\n400\r\n" +
             std::string(1024, 'x') + "\r\n400\r\n" + std::string(1024, 'x') + "\r\n",
         413, "request too large"},
        {"no such page", "GET /nothing HTTP/1.1\r\n" + close + "\r\n", 404, nullptr},
        {"a method the page has no route for", "PUT /echo HTTP/1.1\r\nContent-Length: 0\r\n" + close + "\r\n",
         404, nullptr},
        {"a page that fails", "GET /fails HTTP/1.1\r\n" + close + "\r\n", 500, "internal error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string answer = Exchange(FPort, c.Request);
        const int status = StatusOf(answer);
        // A large declared length may be refused by the library already, as a bad request.
        if (std::string(c.Name) == "a declared length past 64 bits")
            EXPECT_TRUE(status == 413 || status == 400) << answer;
        else
            EXPECT_EQ(status, c.Status) << answer.substr(0, 300);
        if (c.Body) {
            EXPECT_EQ(BodyOf(answer).rfind(c.Body, 0), 0u) << answer.substr(0, 300);
        }
    }
    // The server goes on serving.
    EXPECT_EQ(StatusOf(Exchange(FPort, "GET /echo HTTP/1.1\r\n" + close + "\r\n")), 200);
}

TEST_F(HttpServerTest, AnswersCarryTheirHeadersAndMayBeProducedPieceByPiece) {
    const std::string head = Exchange(FPort, "HEAD /echo HTTP/1.1\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(StatusOf(head), 200) << head;
    EXPECT_NE(head.find("X-Echo: yes\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("Content-Type: text/plain\r\n"), std::string::npos) << head;
    EXPECT_EQ(BodyOf(head), "");

    const std::string streamed = Exchange(FPort, "GET /stream HTTP/1.1\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(StatusOf(streamed), 200);
    EXPECT_NE(streamed.find("Transfer-Encoding: chunked"), std::string::npos) << streamed.substr(0, 300);
    // Dechunked, the body is the 30000 letters in order.
    std::string body, rest = BodyOf(streamed);
    for (;;) {
        const auto eol = rest.find("\r\n");
        ASSERT_NE(eol, std::string::npos);
        const size_t size = std::stoul(rest.substr(0, eol), nullptr, 16);
        if (size == 0) break;
        body += rest.substr(eol + 2, size);
        rest = rest.substr(eol + 2 + size + 2);
    }
    ASSERT_EQ(body.size(), 30000u);
    for (size_t i = 0; i < body.size(); i += 997) EXPECT_EQ(body[i], static_cast<char>('a' + i % 26)) << i;
}

// A client that sends a byte now and then keeps the idle timeout from ever ending its connection: the
// request as a whole has a deadline, counted from the request's start (not the connection's).
TEST_F(HttpServerTest, ASlowClientIsCutOffAtTheRequestDeadline) {
    struct Case {
        const char* Name;
        std::string Start;
    } cases[] = {
        {"head", "GET /echo HTTP/1.1\r\nX-Slow: "},
        {"body", "POST /echo HTTP/1.1\r\nContent-Length: 1000\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const int s = Connect(FPort, "127.0.0.1", 200);
        ASSERT_GE(s, 0);
        const auto start = Clock::now();
        ASSERT_TRUE(SendAll(s, c.Start));
        bool closed = false;
        while (!closed && Clock::now() - start < std::chrono::seconds(5)) {
            // A byte every 200 ms (the read's timeout), well inside the idle timeout.
            char byte;
            const ssize_t n = recv(s, &byte, 1, 0);
            closed = n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK) || !SendAll(s, "a");
        }
        const auto took = Clock::now() - start;
        close(s);
        EXPECT_TRUE(closed);
        EXPECT_LT(took, std::chrono::milliseconds(3500)); // the deadline is 1 s, the idle timeout 6 s
    }

    // Requests on a kept-alive connection each have their own time.
    const int s = Connect(FPort);
    ASSERT_GE(s, 0);
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        ASSERT_TRUE(SendAll(s, "GET /echo HTTP/1.1\r\nHost: a\r\n\r\n")) << i;
        char buffer[4096];
        const ssize_t n = recv(s, buffer, sizeof buffer, 0);
        ASSERT_GT(n, 0) << i;
        EXPECT_EQ(StatusOf(std::string(buffer, static_cast<size_t>(n))), 200) << i;
    }
    close(s);
}

// One address may hold PerPeer connections; further ones are closed at once, and a client from
// another address is served meanwhile.
TEST_F(HttpServerTest, OneAddressHoldsAtMostItsShareOfTheConnections) {
    std::vector<int> held;
    for (int i = 0; i < 6; ++i) held.push_back(Connect(FPort, "127.0.0.2", 300));
    int open = 0;
    for (const int s : held) {
        ASSERT_GE(s, 0);
        char byte;
        const ssize_t n = recv(s, &byte, 1, 0); // closed: 0; held: times out
        if (n < 0) ++open;
    }
    EXPECT_EQ(open, 3);
    EXPECT_EQ(StatusOf(Exchange(FPort, "GET /echo HTTP/1.1\r\nConnection: close\r\n\r\n", "127.0.0.3")), 200);
    for (const int s : held) close(s);
}

TEST(HttpServer, APortAlreadyBoundIsRefusedAndAnUnboundServerDoesNotStart) {
    kvx::httpd::Server first, second, unbound;
    const int port = first.Bind({"127.0.0.1", 0});
    ASSERT_GT(port, 0);
    EXPECT_EQ(second.Bind({"127.0.0.1", port}), -1);
    EXPECT_EQ(second.Bind({"not an address", 0}), -1);
    EXPECT_FALSE(unbound.Start());
    ASSERT_TRUE(first.Start());
    first.Stop();
    first.Stop();
}

} // namespace
