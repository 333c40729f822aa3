#include "robot_link.hpp"

#include <cstring>
#include <iostream>

// --- Platform layer: the only place that differs between Windows and POSIX ----
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
namespace {
constexpr int kSendFlags = 0;  // Windows Sockets raise no SIGPIPE
void startSockets() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
}
void stopSockets() { WSACleanup(); }
void setNonBlocking(int socket) {
    u_long on = 1;
    ioctlsocket(static_cast<SOCKET>(socket), FIONBIO, &on);
}
void closeSocket(int socket) { closesocket(static_cast<SOCKET>(socket)); }
}  // namespace
#else
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
namespace {
constexpr int kSendFlags = MSG_NOSIGNAL;  // a closed peer must not kill the process
void startSockets() {}
void stopSockets() {}
void setNonBlocking(int socket) { fcntl(socket, F_SETFL, fcntl(socket, F_GETFL, 0) | O_NONBLOCK); }
void closeSocket(int socket) { ::close(socket); }
}  // namespace
#endif
// -----------------------------------------------------------------------------

namespace {

constexpr size_t kWordLength = 3;

// The first IPv4 address of host, as the controller's address book gives it.
bool lookupIPv4(const std::string& host, sockaddr_in& address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
    std::memcpy(&address, found->ai_addr, sizeof(address));
    freeaddrinfo(found);
    return true;
}

void sendWord(const RobotLink& link, const char (&word)[kWordLength + 1]) {
    if (link.socket < 0) return;
    // The result is ignored on purpose: a word that cannot go out now is stale by the next frame.
    (void)::send(link.socket, word, kWordLength, kSendFlags);
}

}  // namespace

int connectRobot(RobotLink& link, const std::string& host, int port) {
    startSockets();
    link.socket = static_cast<int>(::socket(AF_INET, SOCK_STREAM, 0));
    if (link.socket < 0) {
        std::cerr << "opening stream socket" << std::endl;
        return -1;
    }
    sockaddr_in address{};
    if (!lookupIPv4(host, address)) {
        std::cerr << host << "- unknown host" << std::endl;
        return -1;
    }
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<unsigned short>(port));
    if (::connect(link.socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) < 0) {
        std::cerr << "opening stream socket" << std::endl;
        return -1;
    }
    setNonBlocking(link.socket);
    std::cout << "connected to " << host << ":" << port << std::endl;
    return link.socket;
}

void closeRobot(RobotLink& link) {
    if (link.socket >= 0) closeSocket(link.socket);
    stopSockets();
    link.socket = -1;
}

void sendStop(RobotLink& link) { sendWord(link, "pz\r"); }
void sendForward(RobotLink& link) { sendWord(link, "pf\r"); }
void sendBackward(RobotLink& link) { sendWord(link, "pb\r"); }
void sendLeft(RobotLink& link) { sendWord(link, "pl\r"); }
void sendRight(RobotLink& link) { sendWord(link, "pr\r"); }

void sendSteer(RobotLink& link, int steer) {
    switch (steer) {
    case 1: sendForward(link); break;
    case 2: sendBackward(link); break;
    case 3: sendLeft(link); break;
    case 4: sendRight(link); break;
    default: sendStop(link); break;
    }
}
