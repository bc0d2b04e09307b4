#pragma once
// HTTP as a hostile client writes it: raw bytes over loopback from a chosen address (127.0.0.x), so that
// a test can send what no client library would.
#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace kvxtest::raw {

// A connection to 127.0.0.1:port from the address from; -1 when it cannot be opened. Reads give up after
// timeoutMs.
inline int Connect(int port, const char* from = "127.0.0.1", int timeoutMs = 5000) {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(s);
        return -1;
    }
    return s;
}

inline bool SendAll(int s, const std::string& bytes) {
    for (size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = send(s, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Everything the server sends until it closes the connection (or the read times out).
inline std::string ReadToEnd(int s) {
    std::string in;
    char buffer[16384];
    for (ssize_t n; (n = recv(s, buffer, sizeof buffer, 0)) > 0;) in.append(buffer, static_cast<size_t>(n));
    return in;
}

// Sends request and reads the answer to the end: the request should end the connection
// ("Connection: close") or be one the server ends it for.
inline std::string Exchange(int port, const std::string& request, const char* from = "127.0.0.1") {
    const int s = Connect(port, from);
    if (s < 0) return {};
    SendAll(s, request);
    std::string answer = ReadToEnd(s);
    close(s);
    return answer;
}

// The status of an answer "HTTP/1.1 200 OK...", 0 when it is none.
inline int StatusOf(const std::string& answer) {
    return answer.rfind("HTTP/1.", 0) == 0 && answer.size() > 12 ? std::atoi(answer.c_str() + 9) : 0;
}

// The body of an answer (what follows its head).
inline std::string BodyOf(const std::string& answer) {
    const auto head = answer.find("\r\n\r\n");
    return head == std::string::npos ? std::string() : answer.substr(head + 4);
}

} // namespace kvxtest::raw
