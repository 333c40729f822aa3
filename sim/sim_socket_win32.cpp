// The simulator's socket calls on Windows Sockets 2. A SOCKET is a kernel
// handle, whose value Windows keeps within 32 bits, so it travels as an int.
#include "sim_socket.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <array>

namespace sim::net {
namespace {

constexpr int kBacklog = 4;
constexpr WORD kSocketsVersion = MAKEWORD(2, 2);
constexpr DWORD kMillisecondsPerSecond = 1000;

SOCKET handle(int socket) { return static_cast<SOCKET>(socket); }

// The reasons a listener fails to start, in the words the POSIX build prints, so
// a user reads the same message on either system; the system's text otherwise.
std::string errorText(int error) {
    switch (error) {
    case WSAEADDRINUSE: return "Address already in use";
    case WSAEADDRNOTAVAIL: return "Cannot assign requested address";
    case WSAEACCES: return "Permission denied";
    default: break;
    }
    char* text = nullptr;
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(error), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length > 0 ? std::string(text, length) : "error " + std::to_string(error);
    ::LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message;
}

// Windows lets a second program bind a port taken with SO_REUSEADDR; exclusive
// use is what makes a second simulator fail to start, as it must.
void takePortAlone(SOCKET socket) {
    const BOOL yes = TRUE;
    ::setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof(yes));
}

}  // namespace

SocketLibrary::SocketLibrary() {
    WSADATA data;
    WSAStartup(kSocketsVersion, &data);
}

SocketLibrary::~SocketLibrary() { WSACleanup(); }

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
    const SOCKET s = ::socket(found->ai_family, found->ai_socktype, found->ai_protocol);
    if (s != INVALID_SOCKET) takePortAlone(s);
    const bool ok = s != INVALID_SOCKET && ::bind(s, found->ai_addr, static_cast<int>(found->ai_addrlen)) == 0 &&
                    ::listen(s, kBacklog) == 0;
    const int error = WSAGetLastError();
    ::freeaddrinfo(found);
    if (ok) return static_cast<int>(s);
    if (s != INVALID_SOCKET) ::closesocket(s);
    *reason = errorText(error);
    return -1;
}

int waitReadable(int socket, int timeoutMs) {
    WSAPOLLFD waiting{handle(socket), POLLIN, 0};
    const int n = WSAPoll(&waiting, 1, timeoutMs);
    return n > 0 ? 1 : (n == 0 ? 0 : -1);
}

int acceptClient(int listener, bool* transient) {
    const SOCKET client = ::accept(handle(listener), nullptr, nullptr);
    if (client != INVALID_SOCKET) return static_cast<int>(client);
    const int error = WSAGetLastError();
    *transient = error == WSAECONNRESET || error == WSAEINTR || error == WSAEWOULDBLOCK;
    return -1;
}

long receive(int socket, char* bytes, std::size_t n) {
    const int got = ::recv(handle(socket), bytes, static_cast<int>(n), 0);
    if (got != SOCKET_ERROR) return got;
    const int error = WSAGetLastError();
    return error == WSAEINTR || error == WSAEWOULDBLOCK ? kReceiveAgain : kReceiveReset;
}

std::string peerName(int socket) {
    sockaddr_storage address{};
    int length = sizeof(address);
    std::array<char, NI_MAXHOST> host{};
    std::array<char, NI_MAXSERV> service{};
    if (::getpeername(handle(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::getnameinfo(reinterpret_cast<sockaddr*>(&address), length, host.data(), static_cast<DWORD>(host.size()),
                      service.data(), static_cast<DWORD>(service.size()), NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return "unknown";
    return std::string(host.data()) + ":" + service.data();
}

void close(int socket) { ::closesocket(handle(socket)); }

int connectTcp(const std::string& host, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) return -1;
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return -1;
    if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::closesocket(s);
        return -1;
    }
    return static_cast<int>(s);
}

bool sendAll(int socket, const char* bytes, std::size_t n) {
    while (n > 0) {
        const int chunk = static_cast<int>(std::min<std::size_t>(n, 1 << 20));
        const int sent = ::send(handle(socket), bytes, chunk, 0);
        if (sent <= 0) return false;
        bytes += sent;
        n -= static_cast<std::size_t>(sent);
    }
    return true;
}

// Windows has no low-water mark for unsent bytes: a slow viewer is held back by
// its send buffer alone.
void setCameraSocketOptions(std::uintptr_t socket, int /*unsentLimitBytes*/, int writeTimeoutSeconds) {
    const SOCKET s = static_cast<SOCKET>(socket);
    takePortAlone(s);
    const DWORD timeout = static_cast<DWORD>(writeTimeoutSeconds) * kMillisecondsPerSecond;
    ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout), sizeof(timeout));
}

}  // namespace sim::net
