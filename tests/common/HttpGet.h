#pragma once
// A plain HTTP GET over loopback for the tests that open what the web side serves, without a client
// library: the address is sent as it stands.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <regex>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace kvxtest {

// GET of an http://127.0.0.1:PORT/... address: the status (0 when there was no answer) and the body.
inline std::pair<int, std::string> HttpGet(const std::string& address) {
    std::smatch m;
    if (!std::regex_match(address, m, std::regex("http://127\\.0\\.0\\.1:([0-9]+)(/.*)"))) return {0, ""};
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    timeval limit{10, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(std::stoi(m[1])));
    std::string in;
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        const std::string out =
            "GET " + std::string(m[2]) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        send(s, out.data(), out.size(), MSG_NOSIGNAL);
        char buf[4096];
        for (ssize_t n; (n = recv(s, buf, sizeof buf, 0)) > 0;) in.append(buf, static_cast<size_t>(n));
    }
    close(s);
    const auto head = in.find("\r\n\r\n");
    if (in.rfind("HTTP/1.", 0) != 0 || head == std::string::npos) return {0, in};
    return {std::atoi(in.c_str() + 9), in.substr(head + 4)};
}

} // namespace kvxtest
