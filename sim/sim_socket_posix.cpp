// The simulator's socket calls on the ordinary socket interface.
#include "sim_socket.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace sim::net {
namespace {
// Connections the kernel may hold ready before acceptClient takes them.
constexpr int kBacklog = 4;
}  // namespace

SocketLibrary::SocketLibrary() = default;
SocketLibrary::~SocketLibrary() = default;

// The caller owns the returned descriptor and gives it back through close(). reason is written on
// failure only, and without a null check, so it must point to a string.
int listenTcp(const std::string& host, int port, std::string* reason) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || found == nullptr) {
        *reason = "unknown address";
        return -1;
    }
    const int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
    // SO_REUSEADDR only lets a restarted simulator bind while old connections
    // linger; a port another program listens on stays refused.
    const int yes = 1;
    // The chain stops at the first call that fails, so errno still belongs to that call when it is
    // read below.
    const bool ok = fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes)) == 0 &&
                    ::bind(fd, found->ai_addr, found->ai_addrlen) == 0 && ::listen(fd, kBacklog) == 0;
    // Saved at once, because freeaddrinfo and close may overwrite errno before the text is made.
    const int error = errno;
    ::freeaddrinfo(found);
    if (ok) return fd;
    if (fd >= 0) ::close(fd);
    *reason = std::strerror(error);
    return -1;
}

int waitReadable(int socket, int timeoutMs) {
    pollfd waiting{socket, POLLIN, 0};
    const int n = ::poll(&waiting, 1, timeoutMs);
    // poll counts ready descriptors, here at most one. A hang-up or socket error counts as ready
    // too, so the next receive reports it; an interrupting signal gives -1.
    return n > 0 ? 1 : n;
}

// transient is set on every call, to false on success; errno is consulted only after a failure.
int acceptClient(int listener, bool* transient) {
    const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    *transient = client < 0 && (errno == ECONNABORTED || errno == EINTR);
    return client;
}

long receive(int socket, char* bytes, std::size_t n) {
    const ssize_t got = ::recv(socket, bytes, n, 0);
    if (got >= 0) return static_cast<long>(got);
    // Any error but these two is reported as a reset, whatever its cause.
    return errno == EINTR || errno == EAGAIN ? kReceiveAgain : kReceiveReset;
}

std::string peerName(int socket) {
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    std::array<char, NI_MAXHOST> host{};
    std::array<char, NI_MAXSERV> service{};
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::getnameinfo(reinterpret_cast<sockaddr*>(&address), length, host.data(), host.size(), service.data(),
                      service.size(), NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return "unknown";
    return std::string(host.data()) + ":" + service.data();
}

// The leading :: picks the system's close; without it this function would call itself.
void close(int socket) { ::close(socket); }

int connectTcp(const std::string& host, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    // inet_pton takes dotted numbers only, so a host name, even "localhost", ends here before a
    // socket exists.
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int socket, const char* bytes, std::size_t n) {
    while (n > 0) {
        // Without MSG_NOSIGNAL, writing to a peer that has gone would raise SIGPIPE and by default
        // end the process; now send returns an error.
        const ssize_t sent = ::send(socket, bytes, n, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        // send may take only part: of 1000 bytes with 600 taken, the next round sends the last
        // 400.
        bytes += sent;
        n -= static_cast<std::size_t>(sent);
    }
    return true;
}

// Set on the listening socket; Linux hands them on to every accepted one.
void setCameraSocketOptions(std::uintptr_t socket, int unsentLimitBytes, int writeTimeoutSeconds) {
    const int fd = static_cast<int>(socket);
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    ::setsockopt(fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &unsentLimitBytes, sizeof(unsentLimitBytes));
    timeval timeout{};
    // Zero seconds would mean no time limit at all.
    timeout.tv_sec = writeTimeoutSeconds;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
}

}  // namespace sim::net
