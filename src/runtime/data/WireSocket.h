#pragma once
// Framing of the remote-data protocol on a TCP socket: each message is a 4-byte big-endian length
// followed by that many bytes of JSON. The client and the server both read and write frames through
// these functions. Sockets are non-blocking; every wait has a deadline, so a silent peer costs a
// timeout, never a hang.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rt::wire {

using Clock = std::chrono::steady_clock;
// No value: wait as long as it takes (a server waiting for a client's next call).
using Deadline = std::optional<Clock::time_point>;

inline Deadline DeadlineIn(std::chrono::milliseconds ms) {
    return Clock::now() + ms;
}

enum class IoStatus {
    Ok,
    Closed,   // the peer closed the connection (before the first byte of a frame, or in the middle)
    TimedOut, // the deadline passed
    TooLarge, // the announced length exceeds the limit; nothing of the payload was read
    Failed,   // any other socket error
};

const char* IoStatusText(IoStatus s);

// How long a client awaiting an answer keeps asking for it before sleeping (the spin of ReadFrame): most
// answers of a server on the same host or network come within this, and a thread that sleeps must be
// woken by the socket, which on a loopback connection costs more than a small call's whole work.
constexpr std::chrono::microseconds kAnswerSpin{200};

// Reads one frame into payload. firstByte bounds the wait for the frame to begin; once it has begun,
// the rest must arrive within frameTime. announced receives the length the peer announced.
// spin: how long to keep asking for the frame before sleeping until it comes (see ReadFrameHeader).
IoStatus ReadFrame(int fd, std::string& payload, size_t maxSize, Deadline firstByte,
                   std::chrono::milliseconds frameTime, uint32_t* announced = nullptr,
                   std::chrono::microseconds spin = {});
// ReadFrame in two steps, for a reader that decides between the header and the payload (to refuse a
// frame without buffering it): the header, waiting up to firstByte for it to begin (rest receives the
// deadline for the remainder of the frame, frameTime from its first byte however long firstByte
// allowed), then the payload, or SkipPayload to read past it. A reader that expects the frame within
// microseconds (a client awaiting its answer) passes spin: for that long it keeps asking instead of
// sleeping, so that an answer that comes quickly is not held up by waking a sleeping thread.
IoStatus ReadFrameHeader(int fd, uint32_t& size, Deadline firstByte, std::chrono::milliseconds frameTime,
                         Deadline& rest, std::chrono::microseconds spin = {});
IoStatus ReadPayload(int fd, std::string& payload, uint32_t size, Deadline rest);
IoStatus SkipPayload(int fd, uint32_t size, Deadline rest);
// Writes one frame (length and payload) in one send when the socket takes it. Never raises SIGPIPE.
IoStatus WriteFrame(int fd, std::string_view payload, Deadline deadline);

// A non-blocking TCP connection to address:port (numeric address or host name), or -1 with error set.
int ConnectTcp(const std::string& address, int port, std::chrono::milliseconds timeout, std::string& error);
// A non-blocking listening socket bound to address:port (port 0 picks a free one), or -1 with error.
int ListenTcp(const std::string& address, int port, int backlog, std::string& error);
// The port a bound socket listens on, or -1.
int LocalPort(int fd);
// Makes a socket non-blocking, closes it on exec and sends small frames at once (no Nagle delay).
bool PrepareSocket(int fd);
// TCP keepalive: the first probe after idleSeconds of silence, then every intervalSeconds; after probes
// unanswered ones the connection fails, so a peer that vanished without a word is noticed.
bool SetKeepAlive(int fd, int idleSeconds, int intervalSeconds, int probes);
// True when every address the name resolves to is a loopback address (127.0.0.0/8, ::1).
bool IsLoopbackAddress(const std::string& address);
// The numeric address of a connected socket's peer (an IPv4-mapped IPv6 address in its IPv4 form), or "".
std::string PeerAddress(int fd);

} // namespace rt::wire
