#pragma once
// The socket calls of the TCP robot link, free of any system's types: a socket is
// an int (-1 for none), an IPv4 address a number in network byte order. Each
// system's variant lives in a file of its own (robot_socket_posix.cpp with the
// ordinary socket interface, robot_socket_win32.cpp with Windows Sockets 2).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace robot_socket {

/// Starts the system's sockets library (Windows Sockets 2.2); each call is
/// matched by one stopLibrary.
void startLibrary();
void stopLibrary();

/// A new IPv4 stream socket, or -1. It never waits (every later call on it
/// returns at once) and sends every word at once: without TCP_NODELAY, Nagle's
/// algorithm holds a word while an earlier one is unacknowledged, and the small
/// TCP stacks of robot boards delay their acknowledgements by up to 200 ms, so
/// the robot would get its words in bursts.
int openStream();

/// The first IPv4 address the name lookup gives for host; false when there is none.
bool lookupIPv4(const std::string& host, std::uint32_t& address);

enum class Connect { Done, UnderWay, Failed };

/// Starts connecting a non-blocking socket without waiting.
Connect connectStart(int socket, std::uint32_t address, int port);

/// How a connect under way stands after waiting up to wait for it to end
/// (by default not at all): UnderWay, Done or Failed.
Connect connectProgress(int socket, std::chrono::milliseconds wait = std::chrono::milliseconds::zero());

void close(int socket);

/// Sends up to n bytes without waiting and without any signal for a peer that has
/// gone. Returns how many were taken (0 when none fit now), or -1 on an error.
long send(int socket, const char* bytes, std::size_t n);

/// True when the peer has closed or reset the connection; whatever it sent is
/// read and thrown away (the robot controller never answers).
bool peerGone(int socket);

/// What the system tells of the words in flight on a connection.
struct AckReport {
    bool known = false;           ///< false where the system tells nothing
    bool unacked = false;         ///< data sent and not yet acknowledged
    bool retransmitting = false;  ///< the oldest of it has been sent again
    std::uint64_t bytesAcked = 0;
};

/// The connection's acknowledgement state (Linux's TCP_INFO); a system that
/// tells nothing answers AckReport{} (known false).
AckReport ackReport(int socket);

}  // namespace robot_socket
