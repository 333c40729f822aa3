// The robot link over TCP: a controller on the network that takes the words.

#include "robot_transport.hpp"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <iostream>

namespace {
// What the system tells of the words in flight on a connection.
struct AckReport {
    bool known = false;           ///< false where the system tells nothing
    bool unacked = false;         ///< data sent and not yet acknowledged
    bool retransmitting = false;  ///< the oldest of it has been sent again
    std::uint64_t bytesAcked = 0;
};
}  // namespace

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
bool wouldBlock() { return WSAGetLastError() == WSAEWOULDBLOCK; }
bool connectUnderWay() { return WSAGetLastError() == WSAEWOULDBLOCK; }
int pollSocket(int socket, short events, int timeoutMs = 0) {
    WSAPOLLFD fd{static_cast<SOCKET>(socket), events, 0};
    return WSAPoll(&fd, 1, timeoutMs) > 0 ? fd.revents : 0;
}
// Windows Sockets gives no such report here: a silent controller is found only
// when TCP gives up.
AckReport ackReport(int /*socket*/) { return {}; }
}  // namespace
#else
#include <fcntl.h>
#include <linux/tcp.h>  // TCP_INFO with tcpi_bytes_acked, which glibc's struct lacks
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
namespace {
constexpr int kSendFlags = MSG_NOSIGNAL;  // a closed peer must not kill the process
void startSockets() {}
void stopSockets() {}
void setNonBlocking(int socket) { fcntl(socket, F_SETFL, fcntl(socket, F_GETFL, 0) | O_NONBLOCK); }
void closeSocket(int socket) { ::close(socket); }
bool wouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }
bool connectUnderWay() { return errno == EINPROGRESS || errno == EINTR; }
int pollSocket(int socket, short events, int timeoutMs = 0) {
    pollfd fd{socket, events, 0};
    return ::poll(&fd, 1, timeoutMs) > 0 ? fd.revents : 0;
}
AckReport ackReport(int socket) {
    tcp_info info{};
    socklen_t length = sizeof(info);
    if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return {};
    return {true, info.tcpi_unacked > 0, info.tcpi_retransmits > 0, info.tcpi_bytes_acked};
}
}  // namespace
#endif
// -----------------------------------------------------------------------------

namespace {

constexpr std::size_t kDrainChunk = 256;
// The first connect waits this long for a controller that does not answer (its
// packets lost, nothing refused) instead of the system's two minutes.
constexpr std::chrono::seconds kFirstConnectTimeout{5};
// Words unacknowledged this long while TCP sends them again: the controller is
// switched off or out of range. A live one acknowledges within a fraction of it.
constexpr std::chrono::seconds kSilentPeerLimit{3};

// Every word goes out at once. Without this, Nagle's algorithm holds a word while
// an earlier one is unacknowledged, and the small TCP stacks of robot boards
// delay their acknowledgements by up to 200 ms: the robot would get its words in
// bursts.
void sendWordsAtOnce(int socket) {
    const int on = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof(on));
}

// A socket for the controller: words at once, connect without blocking.
int openSocket() {
    const int socket = static_cast<int>(::socket(AF_INET, SOCK_STREAM, 0));
    if (socket < 0) return socket;
    sendWordsAtOnce(socket);
    setNonBlocking(socket);
    return socket;
}

// The acknowledgement watch starts afresh on every new connection.
void watchAcknowledgements(RobotLink& link) {
    link.bytesAcked = 0;
    link.ackedAt = std::chrono::steady_clock::now();
}

// True once data has stood unacknowledged for kSilentPeerLimit while the system
// retransmits it. A controller that never reads is not silent: it acknowledges
// everything with a zero window, so nothing stays unacknowledged.
bool peerSilent(RobotLink& link) {
    const AckReport report = ackReport(link.socket);
    if (!report.known) return false;
    const auto now = std::chrono::steady_clock::now();
    if (!report.unacked || report.bytesAcked != link.bytesAcked) {
        link.bytesAcked = report.bytesAcked;
        link.ackedAt = now;
        return false;
    }
    return report.retransmitting && now - link.ackedAt >= kSilentPeerLimit;
}

// Waits up to timeout for a connect under way on a non-blocking socket.
bool connectFinished(int socket, std::chrono::milliseconds timeout) {
    const int events = pollSocket(socket, POLLOUT, static_cast<int>(timeout.count()));
    if (!(events & (POLLOUT | POLLERR | POLLHUP))) return false;
    int error = 0;
    socklen_t length = sizeof(error);
    ::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
    return error == 0 && (events & POLLOUT);
}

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

sockaddr_in peerOf(const RobotLink& link) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = link.peerAddress;
    address.sin_port = htons(static_cast<unsigned short>(link.port));
    return address;
}

// The controller never answers, so a readable socket means it has closed or reset
// the connection; anything it does send is read and ignored.
bool peerGone(int socket) {
    const int events = pollSocket(socket, POLLIN);
    if (events & (POLLERR | POLLHUP | POLLNVAL)) return true;
    if (!(events & POLLIN)) return false;
    char ignored[kDrainChunk];
    const auto n = ::recv(socket, ignored, sizeof(ignored), 0);
    return n == 0 || (n < 0 && !wouldBlock());
}

long tcpWrite(RobotLink& link, const char* bytes, std::size_t n) {
    if (peerGone(link.socket) || peerSilent(link)) return -1;
    const auto sent = ::send(link.socket, bytes, static_cast<int>(n), kSendFlags);
    if (sent >= 0) return static_cast<long>(sent);
    return wouldBlock() ? 0 : -1;  // full buffer: a controller that is slow or never reads
}

// The address was looked up at the first connect: a name lookup here could block
// the frame loop for seconds.
Reopen tcpReopen(RobotLink& link) {
    if (link.socket < 0) {
        link.socket = openSocket();
        if (link.socket < 0) return Reopen::Failed;
        const sockaddr_in address = peerOf(link);
        if (::connect(link.socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
            watchAcknowledgements(link);
            return Reopen::Open;
        }
        if (!connectUnderWay()) {
            closeSocket(link.socket);
            link.socket = -1;
            return Reopen::Failed;
        }
    }
    if (pollSocket(link.socket, POLLOUT) == 0) return Reopen::Pending;
    if (connectFinished(link.socket, std::chrono::milliseconds::zero())) {
        watchAcknowledgements(link);
        return Reopen::Open;
    }
    closeSocket(link.socket);
    link.socket = -1;
    return Reopen::Failed;
}

void tcpDrop(RobotLink& link) {
    if (link.socket >= 0) closeSocket(link.socket);
    link.socket = -1;
}

void tcpClose(RobotLink& link) {
    tcpDrop(link);
    stopSockets();
}

}  // namespace

const RobotTransport kTcpTransport{tcpWrite, tcpReopen, tcpDrop, tcpClose};

int connectRobot(RobotLink& link, const std::string& host, int port) {
    startSockets();
    link.transport = &kTcpTransport;
    link.socket = openSocket();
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
    // Blocking in meaning, bounded in time: a controller that does not answer
    // fails the start like one that refuses.
    const bool connected =
        ::connect(link.socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 ||
        (connectUnderWay() && connectFinished(link.socket, kFirstConnectTimeout));
    if (!connected) {
        std::cerr << "opening stream socket" << std::endl;
        return -1;
    }
    watchAcknowledgements(link);
    link.peerAddress = address.sin_addr.s_addr;
    link.port = port;
    link.name = host + ":" + std::to_string(port);
    link.state = RobotLink::State::Up;
    std::cout << "connected to " << link.name << std::endl;
    return link.socket;
}
