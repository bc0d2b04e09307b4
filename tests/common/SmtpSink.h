#pragma once
// A small SMTP server on loopback for the tests that send mail: it takes every message it is given and
// keeps it with its envelope. It offers no STARTTLS, so a client that would use it when offered goes on
// in plain text. The first RefuseConnections connections are greeted with "421" and closed, as a relay
// that is down for a moment answers.
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kvxtest {

struct SmtpMessage {
    std::string From;                    // MAIL FROM's address, without brackets
    std::vector<std::string> Recipients; // RCPT TO's addresses
    std::string Data;                    // the message as sent, dots unstuffed, lines ended by CR LF
};

class SmtpSink {
public:
    explicit SmtpSink(int refuseConnections = 0) : FRefuse(refuseConnections) {
        FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(FListen, 8) != 0 ||
            ::getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        FPort = ntohs(a.sin_port);
        FThread = std::thread([this] { Run(); });
    }
    ~SmtpSink() {
        FStop = true;
        ::shutdown(FListen, SHUT_RDWR);
        if (FThread.joinable()) FThread.join();
        ::close(FListen);
    }
    int Port() const { return FPort; }
    std::string Url() const { return "smtp://127.0.0.1:" + std::to_string(FPort); }
    int Connections() const { return FConnections; }

    // The messages taken so far, waiting up to timeout for at least count of them.
    std::vector<SmtpMessage> Messages(size_t count = 0,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        std::unique_lock lock(FMutex);
        FChanged.wait_for(lock, timeout, [&] { return FMessages.size() >= count; });
        return FMessages;
    }

private:
    void Run() {
        while (!FStop) {
            pollfd p{FListen, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            timeval limit{10, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            if (FConnections++ < FRefuse)
                Send(fd, "421 sink.test Service not available, try again later\r\n");
            else
                Converse(fd);
            ::close(fd);
        }
    }

    static void Send(int fd, const std::string& text) { ::send(fd, text.data(), text.size(), MSG_NOSIGNAL); }

    // One line without its CR LF; false when the connection ended.
    static bool ReadLine(int fd, std::string& buffer, std::string& line) {
        for (;;) {
            const auto end = buffer.find("\r\n");
            if (end != std::string::npos) {
                line = buffer.substr(0, end);
                buffer.erase(0, end + 2);
                return true;
            }
            char chunk[4096];
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return false;
            buffer.append(chunk, static_cast<size_t>(n));
        }
    }

    static std::string Address(const std::string& argument) {
        const auto open = argument.find('<'), close = argument.find('>');
        return open == std::string::npos || close == std::string::npos
                   ? argument
                   : argument.substr(open + 1, close - open - 1);
    }

    void Converse(int fd) {
        Send(fd, "220 sink.test ESMTP\r\n");
        std::string buffer, line;
        SmtpMessage message;
        while (ReadLine(fd, buffer, line)) {
            std::string verb = line.substr(0, line.find(' '));
            for (char& c : verb) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (verb == "EHLO") {
                Send(fd, "250-sink.test\r\n250-8BITMIME\r\n250 SIZE 10485760\r\n");
            } else if (verb == "HELO" || verb == "NOOP" || verb == "RSET") {
                if (verb == "RSET") message = {};
                Send(fd, "250 OK\r\n");
            } else if (verb == "MAIL") {
                message = {};
                message.From = Address(line);
                Send(fd, "250 OK\r\n");
            } else if (verb == "RCPT") {
                message.Recipients.push_back(Address(line));
                Send(fd, "250 OK\r\n");
            } else if (verb == "DATA") {
                Send(fd, "354 End data with <CR><LF>.<CR><LF>\r\n");
                while (ReadLine(fd, buffer, line) && line != ".")
                    message.Data += (line.rfind("..", 0) == 0 ? line.substr(1) : line) + "\r\n";
                {
                    std::lock_guard lock(FMutex);
                    FMessages.push_back(message);
                }
                FChanged.notify_all();
                Send(fd, "250 OK queued\r\n");
            } else if (verb == "QUIT") {
                Send(fd, "221 Bye\r\n");
                return;
            } else {
                Send(fd, "502 Command not implemented\r\n");
            }
        }
    }

    int FListen = -1;
    int FPort = 0;
    int FRefuse = 0;
    std::atomic<int> FConnections{0};
    std::atomic<bool> FStop{false};
    std::thread FThread;
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::vector<SmtpMessage> FMessages;
};

} // namespace kvxtest
