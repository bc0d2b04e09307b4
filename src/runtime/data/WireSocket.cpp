/*
 * Frames messages on non-blocking TCP sockets as a 4-byte big-endian length followed by that many
 * payload bytes, and opens, listens on and describes such sockets. Reading goes ReadFrame →
 * ReadFrameHeader → ReadPayload, each step below it using ReadExactly and WaitFor; writing goes
 * WriteFrame → WriteAll. Every loop relies on the descriptor being non-blocking, as PrepareSocket
 * sets it: EAGAIN is what sends a loop to poll, bounded by an optional Deadline. ConnectTcp and
 * ListenTcp try each address getaddrinfo returns and keep the text of the last failure in error.
 */
#include "data/WireSocket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace rt::wire {
namespace {

// Waits until fd is ready for events or the deadline passes. True when ready.
IoStatus WaitFor(int fd, short events, Deadline deadline) {
    // Returns Ok, TimedOut or Failed. The remaining time is rounded up by a millisecond: 2.4 ms
    // left truncates to 2, and the poll waits 3, so it does not wake just short of the deadline
    // and loop without sleeping.
    for (;;) {
        int timeout = -1;
        if (deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
            if (left.count() <= 0) return IoStatus::TimedOut;
            timeout = static_cast<int>(std::min<int64_t>(left.count() + 1, INT32_MAX));
        }
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, timeout);
        if (n > 0) return IoStatus::Ok; // errors and hang-ups show up in the following read or write
        // A poll that timed out comes back here, and the deadline check above turns it into
        // TimedOut.
        if (n == 0) continue;           // deadline checked again above
        if (errno != EINTR) return IoStatus::Failed;
    }
}

// Reads exactly size bytes.
IoStatus ReadExactly(int fd, char* data, size_t size, Deadline deadline) {
    // Returns Ok, Closed, TimedOut or Failed.
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::recv(fd, data + done, size - done, 0);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n == 0) return IoStatus::Closed;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            const IoStatus s = WaitFor(fd, POLLIN, deadline);
            if (s != IoStatus::Ok) return s;
            continue;
        }
        // A reset by the peer is reported like an orderly close, so callers handle both the same
        // way.
        return errno == ECONNRESET ? IoStatus::Closed : IoStatus::Failed;
    }
    return IoStatus::Ok;
}

// Sends the parts in order as one stream: one system call for header and payload in the common case,
// so that the peer is woken once per frame, not once for the header and again for the payload.
IoStatus WriteAll(int fd, iovec* parts, int count, Deadline deadline) {
    // After a partial send, parts and count are advanced past what went out. Example: parts {4,
    // 100} and sendmsg returns 50, so the header is dropped (left 46) and the payload entry
    // becomes base+46, length 54. The caller's iovec array is modified.
    while (count > 0) {
        msghdr m{};
        m.msg_iov = parts;
        m.msg_iovlen = static_cast<size_t>(count);
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; the failure arrives as EPIPE and
        // becomes Closed.
        const ssize_t n = ::sendmsg(fd, &m, MSG_NOSIGNAL);
        if (n >= 0) {
            auto left = static_cast<size_t>(n);
            while (count > 0 && left >= parts->iov_len) {
                left -= parts->iov_len;
                ++parts;
                --count;
            }
            if (count > 0) {
                parts->iov_base = static_cast<char*>(parts->iov_base) + left;
                parts->iov_len -= left;
            }
            continue;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            const IoStatus s = WaitFor(fd, POLLOUT, deadline);
            if (s != IoStatus::Ok) return s;
            continue;
        }
        return (errno == EPIPE || errno == ECONNRESET) ? IoStatus::Closed : IoStatus::Failed;
    }
    return IoStatus::Ok;
}

// Frees the getaddrinfo list on every return path of the functions that resolve.
struct AddrInfo {
    addrinfo* list = nullptr;
    ~AddrInfo() {
        if (list) ::freeaddrinfo(list);
    }
};

} // namespace

const char* IoStatusText(IoStatus s) {
    switch (s) {
    case IoStatus::Ok:
        return "ok";
    case IoStatus::Closed:
        return "the connection was closed by the other side";
    case IoStatus::TimedOut:
        return "timed out";
    case IoStatus::TooLarge:
        return "the frame exceeds the size limit";
    // Failed and any other status share this text.
    default:
        return "socket error";
    }
}

// One recv takes up to 4 bytes; only a short header needs ReadExactly for the rest, and that runs
// under the deadline set once the first byte came in. rest is both the out value and what
// ReadFrame builds on.
IoStatus ReadFrameHeader(int fd, uint32_t& size, Deadline firstByte, std::chrono::milliseconds frameTime,
                         Deadline& rest, std::chrono::microseconds spin) {
    unsigned char header[4];
    // The first byte may keep us waiting as long as the caller allows; the rest of the frame must
    // follow within frameTime, so a peer that stalls halfway does not hold the reader for ever. The
    // header usually arrives whole: one read takes all that is there.
    size_t have = 0;
    // Set at the first EAGAIN, so the spin window counts from when the socket was first found
    // empty, not from the call.
    std::optional<Clock::time_point> spinUntil;
    for (;;) {
        const ssize_t n = ::recv(fd, header, 4, 0);
        if (n > 0) {
            have = static_cast<size_t>(n);
            break;
        }
        if (n == 0) return IoStatus::Closed;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return errno == ECONNRESET ? IoStatus::Closed : IoStatus::Failed;
        if (spin.count() > 0) {
            // Asking again costs a system call; sleeping and being woken costs the sender a wake-up of
            // this thread and this thread the time to be scheduled, several times a short answer's way.
            const auto now = Clock::now();
            if (!spinUntil) spinUntil = now + spin;
            // Spinning also stops at firstByte, so a caller's deadline is never overrun by
            // yielding. Once either limit passes, the loop falls back to poll.
            if (now < *spinUntil && (!firstByte || now < *firstByte)) {
                ::sched_yield(); // a sender on this same processor gets to run
                continue;
            }
        }
        const IoStatus s = WaitFor(fd, POLLIN, firstByte);
        if (s != IoStatus::Ok) return s;
    }
    rest = Clock::now() + frameTime;
    if (have < 4) {
        const IoStatus s = ReadExactly(fd, reinterpret_cast<char*>(header) + have, 4 - have, rest);
        if (s != IoStatus::Ok) return s;
    }
    // Big-endian: bytes 00 00 01 02 give 258.
    size = (uint32_t(header[0]) << 24) | (uint32_t(header[1]) << 16) | (uint32_t(header[2]) << 8) |
           uint32_t(header[3]);
    return IoStatus::Ok;
}

IoStatus ReadPayload(int fd, std::string& payload, uint32_t size, Deadline rest) {
    // The buffer grows with what arrives, not with what was announced: a peer that announces a large
    // frame and sends little costs little.
    constexpr size_t kChunk = size_t{1} << 20;
    // The buffer grows a step of at most kChunk at a time. A 3 MiB frame takes three 1 MiB steps,
    // and a peer announcing 64 MiB but sending ten bytes costs at most 1 MiB.
    payload.clear();
    while (payload.size() < size) {
        const size_t have = payload.size();
        const size_t step = std::min<size_t>(kChunk, size - have);
        payload.resize(have + step);
        const IoStatus s = ReadExactly(fd, payload.data() + have, step, rest);
        if (s != IoStatus::Ok) return s;
    }
    return IoStatus::Ok;
}

// Reads and discards size bytes through a fixed stack buffer, so a caller can drop a refused frame
// and stay aligned on the next header.
IoStatus SkipPayload(int fd, uint32_t size, Deadline rest) {
    char sink[16384];
    size_t left = size;
    while (left > 0) {
        const size_t step = std::min(left, sizeof sink);
        const IoStatus s = ReadExactly(fd, sink, step, rest);
        if (s != IoStatus::Ok) return s;
        left -= step;
    }
    return IoStatus::Ok;
}

IoStatus ReadFrame(int fd, std::string& payload, size_t maxSize, Deadline firstByte,
                   std::chrono::milliseconds frameTime, uint32_t* announced, std::chrono::microseconds spin) {
    uint32_t size = 0;
    Deadline rest;
    IoStatus s = ReadFrameHeader(fd, size, firstByte, frameTime, rest, spin);
    if (s != IoStatus::Ok) return s;
    // A caller that would wait longer for the frame to begin (a client's call deadline) allows as
    // much for its payload.
    if (firstByte && *firstByte > *rest) rest = firstByte;
    // Set before the size check, so a caller that gets TooLarge still learns the size, for
    // instance to pass to SkipPayload. payload is left untouched in that case.
    if (announced) *announced = size;
    if (size > maxSize) return IoStatus::TooLarge;
    return ReadPayload(fd, payload, size, rest);
}

IoStatus WriteFrame(int fd, std::string_view payload, Deadline deadline) {
    if (payload.size() > UINT32_MAX) return IoStatus::TooLarge;
    const auto size = static_cast<uint32_t>(payload.size());
    char header[4] = {char(size >> 24), char((size >> 16) & 0xFF), char((size >> 8) & 0xFF),
                      char(size & 0xFF)};
    iovec parts[2] = {{header, 4}, {const_cast<char*>(payload.data()), payload.size()}};
    // An empty payload sends the header alone.
    return WriteAll(fd, parts, payload.empty() ? 1 : 2, deadline);
}

// Only failure to set O_NONBLOCK returns false; the results of close-on-exec and TCP_NODELAY are
// ignored. TCP_NODELAY sends small frames at once instead of holding them back to be combined.
bool PrepareSocket(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return false;
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return true;
}

// The && chain stops at the first option that fails and returns false. Options already set stay
// set.
bool SetKeepAlive(int fd, int idleSeconds, int intervalSeconds, int probes) {
    const int one = 1;
    return ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one) == 0 &&
           ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof idleSeconds) == 0 &&
           ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &intervalSeconds, sizeof intervalSeconds) == 0 &&
           ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes) == 0;
}

bool IsLoopbackAddress(const std::string& address) {
    if (address.empty()) return false; // every interface
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    AddrInfo found;
    if (::getaddrinfo(address.c_str(), nullptr, &hints, &found.list) != 0 || !found.list) return false;
    for (addrinfo* ai = found.list; ai; ai = ai->ai_next) {
        if (ai->ai_family == AF_INET) {
            const auto a = ntohl(reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr.s_addr);
            if ((a >> 24) != 127) return false;
        } else if (ai->ai_family == AF_INET6) {
            const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(ai->ai_addr)->sin6_addr;
            // An IPv4-mapped address ::ffff:127.x.x.x counts as loopback, like 127.x.x.x.
            const bool mapped127 = IN6_IS_ADDR_V4MAPPED(&a) && a.s6_addr[12] == 127;
            if (!IN6_IS_ADDR_LOOPBACK(&a) && !mapped127) return false;
        } else {
            return false;
        }
    }
    return true;
}

// Returns an empty text when getpeername fails or the family is neither IPv4 nor IPv6, since text
// stays zeroed.
std::string PeerAddress(int fd) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return {};
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&addr)->sin_addr, text, sizeof text);
    } else if (addr.ss_family == AF_INET6) {
        const in6_addr& a = reinterpret_cast<sockaddr_in6*>(&addr)->sin6_addr;
        if (IN6_IS_ADDR_V4MAPPED(&a)) // the same host whichever family it came in by
            ::inet_ntop(AF_INET, &a.s6_addr[12], text, sizeof text);
        else
            ::inet_ntop(AF_INET6, &a, text, sizeof text);
    }
    return text;
}

int ConnectTcp(const std::string& address, int port, std::chrono::milliseconds timeout, std::string& error) {
    if (port <= 0 || port > 65535) {
        error = "invalid port " + std::to_string(port);
        return -1;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    AddrInfo found;
    const std::string service = std::to_string(port);
    if (int rc = ::getaddrinfo(address.c_str(), service.c_str(), &hints, &found.list); rc != 0) {
        error = "cannot resolve \"" + address + "\": " + ::gai_strerror(rc);
        return -1;
    }
    // A single deadline covers every address tried, not each one.
    const Deadline deadline = DeadlineIn(timeout);
    error = "no address for \"" + address + "\"";
    for (addrinfo* ai = found.list; ai; ai = ai->ai_next) {
        const int fd = ::socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol);
        if (fd < 0) {
            error = std::strerror(errno);
            continue;
        }
        if (!PrepareSocket(fd)) {
            error = std::strerror(errno);
            ::close(fd);
            continue;
        }
        int rc = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
        if (rc != 0 && errno == EINPROGRESS) {
            const IoStatus s = WaitFor(fd, POLLOUT, deadline);
            // A timeout ends the whole attempt at once; other failures go on to the next address.
            if (s == IoStatus::TimedOut) {
                error = "connection to " + address + ":" + service + " timed out";
                ::close(fd);
                return -1;
            }
            int soError = 0;
            socklen_t len = sizeof soError;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
            rc = soError == 0 ? 0 : -1;
            // The connect outcome is copied into errno so that the message below reports it.
            errno = soError;
        }
        if (rc == 0) return fd;
        error = "cannot connect to " + address + ":" + service + ": " + std::strerror(errno);
        ::close(fd);
    }
    return -1;
}

int ListenTcp(const std::string& address, int port, int backlog, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    AddrInfo found;
    const std::string service = std::to_string(port);
    // An empty address passes a null node, which with AI_PASSIVE resolves to the wildcard
    // addresses, so the socket listens on every interface.
    if (int rc =
            ::getaddrinfo(address.empty() ? nullptr : address.c_str(), service.c_str(), &hints, &found.list);
        rc != 0) {
        error = "cannot resolve \"" + address + "\": " + ::gai_strerror(rc);
        return -1;
    }
    error = "no address for \"" + address + "\"";
    for (addrinfo* ai = found.list; ai; ai = ai->ai_next) {
        const int fd = ::socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol);
        if (fd < 0) continue;
        const int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // The first address that binds and listens is returned. The listening socket is made
        // non-blocking too, so accepting does not block.
        if (::bind(fd, ai->ai_addr, ai->ai_addrlen) == 0 && ::listen(fd, backlog) == 0 && PrepareSocket(fd))
            return fd;
        error = "cannot listen on " + address + ":" + service + ": " + std::strerror(errno);
        ::close(fd);
    }
    return -1;
}

// With port 0 the system picks a free port, and this reads it back. Returns -1 on failure or an
// unknown family.
int LocalPort(int fd) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return -1;
    if (addr.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
    if (addr.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
    return -1;
}

} // namespace rt::wire
