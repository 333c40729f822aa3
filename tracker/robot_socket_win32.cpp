// The TCP robot link's socket calls on Windows Sockets 2. A SOCKET is a kernel
// handle, whose value Windows keeps within 32 bits, so it travels as an int.
#include "robot_socket.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>

namespace robot_socket {
namespace {

constexpr std::size_t kDrainChunk = 256;
constexpr WORD kSocketsVersion = MAKEWORD(2, 2);

// Widening keeps the sign, so -1 turns back into INVALID_SOCKET, which has all bits set.
SOCKET handle(int socket) { return static_cast<SOCKET>(socket); }

sockaddr_in ipv4(std::uint32_t address, int port) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = address;
    peer.sin_port = htons(static_cast<u_short>(port));
    return peer;
}

// Windows Sockets keep their errors apart from errno, and a later call may overwrite them, so ask
// straight after the failure.
bool wouldBlock() { return WSAGetLastError() == WSAEWOULDBLOCK; }

int pollFor(int socket, short events, std::chrono::milliseconds wait) {
    WSAPOLLFD fd{handle(socket), events, 0};
    return WSAPoll(&fd, 1, static_cast<INT>(wait.count())) > 0 ? fd.revents : 0;
}

int pollNow(int socket, short events) { return pollFor(socket, events, std::chrono::milliseconds::zero()); }

void setNonBlocking(SOCKET s) {
    u_long on = 1;
    ioctlsocket(s, FIONBIO, &on);
}

void sendWordsAtOnce(SOCKET s) {
    const BOOL on = TRUE;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof(on));
}

}  // namespace

// Has to run before the other socket calls, name lookup included, or they fail with
// WSANOTINITIALISED; connectRobot calls it first.
void startLibrary() {
    WSADATA data;
    WSAStartup(kSocketsVersion, &data);
}

// Windows counts the starts and shuts the library down at the last matching cleanup, so tcpClose
// closes the socket before it comes here.
void stopLibrary() { WSACleanup(); }

int openStream() {
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, 0);
    // SOCKET is unsigned, so a test for less than 0 would never catch a failure.
    if (s == INVALID_SOCKET) return -1;
    sendWordsAtOnce(s);
    setNonBlocking(s);
    return static_cast<int>(s);
}

bool lookupIPv4(const std::string& host, std::uint32_t& address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
    sockaddr_in first{};
    // Copied out before freeaddrinfo releases the list that found points into.
    std::memcpy(&first, found->ai_addr, sizeof(first));
    ::freeaddrinfo(found);
    address = first.sin_addr.s_addr;
    return true;
}

Connect connectStart(int socket, std::uint32_t address, int port) {
    const sockaddr_in peer = ipv4(address, port);
    if (::connect(handle(socket), reinterpret_cast<const sockaddr*>(&peer), sizeof(peer)) == 0) return Connect::Done;
    // A non-blocking connect that has begun reports WSAEWOULDBLOCK here, not EINPROGRESS as on
    // POSIX, so the test that send uses serves for it too.
    return wouldBlock() ? Connect::UnderWay : Connect::Failed;
}

Connect connectProgress(int socket, std::chrono::milliseconds wait) {
    const int events = pollFor(socket, POLLOUT, wait);
    if (events == 0) return Connect::UnderWay;
    int error = 0;
    int length = sizeof(error);
    ::getsockopt(handle(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
    return error == 0 && (events & POLLOUT) ? Connect::Done : Connect::Failed;
}

// A SOCKET is not a C runtime file descriptor, so closesocket has to close it.
void close(int socket) { closesocket(handle(socket)); }

// Windows Sockets raise no signal for a peer that has gone.
long send(int socket, const char* bytes, std::size_t n) {
    const int sent = ::send(handle(socket), bytes, static_cast<int>(n), 0);
    if (sent != SOCKET_ERROR) return sent;
    return wouldBlock() ? 0 : -1;
}

bool peerGone(int socket) {
    const int events = pollNow(socket, POLLIN);
    if (events & (POLLERR | POLLHUP | POLLNVAL)) return true;
    if (!(events & POLLIN)) return false;
    char ignored[kDrainChunk];
    const int n = ::recv(handle(socket), ignored, sizeof(ignored), 0);
    // An orderly close reads as 0 bytes and a reset as SOCKET_ERROR with WSAECONNRESET;
    // WSAEWOULDBLOCK only means that nothing is there to read now.
    return n == 0 || (n == SOCKET_ERROR && !wouldBlock());
}

// Windows Sockets gives no such report here: a silent controller is found only
// when TCP gives up.
AckReport ackReport(int /*socket*/) { return {}; }

}  // namespace robot_socket
