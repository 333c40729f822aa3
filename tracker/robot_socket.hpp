#pragma once
// The socket calls of the TCP robot link, free of any system's types: a socket is
// an int (-1 for none), an IPv4 address a number in network byte order. Each
// system's variant lives in a file of its own (robot_socket_posix.cpp with the
// ordinary socket interface, robot_socket_win32.cpp with Windows Sockets 2).

#include <cstddef>
#include <cstdint>
#include <string>

namespace robot_socket {

/// Starts the system's sockets library (Windows Sockets 2.2); each call is
/// matched by one stopLibrary.
void startLibrary();
void stopLibrary();

/// A new IPv4 stream socket, or -1.
int openStream();

/// The first IPv4 address the name lookup gives for host; false when there is none.
bool lookupIPv4(const std::string& host, std::uint32_t& address);

/// Connects, blocking until the connection is made or the system gives up.
bool connectBlocking(int socket, std::uint32_t address, int port);

enum class Connect { Done, UnderWay, Failed };

/// Starts connecting a non-blocking socket without waiting.
Connect connectStart(int socket, std::uint32_t address, int port);

/// How a connect under way stands now, without waiting: UnderWay, Done or Failed.
Connect connectProgress(int socket);

/// Makes every later call on socket return at once.
void setNonBlocking(int socket);

void close(int socket);

/// Sends up to n bytes without waiting and without any signal for a peer that has
/// gone. Returns how many were taken (0 when none fit now), or -1 on an error.
long send(int socket, const char* bytes, std::size_t n);

/// True when the peer has closed or reset the connection; whatever it sent is
/// read and thrown away (the robot controller never answers).
bool peerGone(int socket);

}  // namespace robot_socket
