#pragma once
// The socket calls of the simulator's own servers, free of any system's types: a
// socket is an int (-1 for none). Each system's variant lives in a file of its
// own (sim_socket_posix.cpp with the ordinary socket interface,
// sim_socket_win32.cpp with Windows Sockets 2).

#include <cstddef>
#include <cstdint>
#include <string>

namespace sim::net {

/// Starts the system's sockets library (Windows Sockets 2.2) for the lifetime of
/// the object; nothing elsewhere.
class SocketLibrary {
public:
    SocketLibrary();
    ~SocketLibrary();
    SocketLibrary(const SocketLibrary&) = delete;
    SocketLibrary& operator=(const SocketLibrary&) = delete;
};

/// A listening IPv4 TCP socket on host:port that no other program may share, or
/// -1 with the reason ("unknown address", the system's text) in reason.
int listenTcp(const std::string& host, int port, std::string* reason);

/// 1 when socket has something to read (or a client to accept), 0 when nothing
/// came within timeoutMs, -1 when the wait was cut short.
int waitReadable(int socket, int timeoutMs);

/// The next client of listener, or -1; transient tells a client that left before
/// it was taken (nothing to wait for) from a lack of resources.
int acceptClient(int listener, bool* transient);

enum : long { kReceiveAgain = -2, kReceiveReset = -1 };

/// Up to n bytes from socket: how many came, 0 when the peer closed,
/// kReceiveReset when it reset, kReceiveAgain when the call should be repeated.
long receive(int socket, char* bytes, std::size_t n);

/// "address:port" of the peer, numerically; "unknown" when there is none.
std::string peerName(int socket);

void close(int socket);

/// A TCP connection to the numeric IPv4 address host:port, or -1.
int connectTcp(const std::string& host, int port);

/// Sends all n bytes; false when the connection failed first.
bool sendAll(int socket, const char* bytes, std::size_t n);


/// For each of the camera server's sockets (the HTTP library's, given as a
/// number): no sharing of the port, less than unsentLimitBytes waiting unsent
/// before it counts as writable where the system can say so, and blocked sends
/// that give up after writeTimeoutSeconds.
void setCameraSocketOptions(std::uintptr_t socket, int unsentLimitBytes, int writeTimeoutSeconds);

}  // namespace sim::net
