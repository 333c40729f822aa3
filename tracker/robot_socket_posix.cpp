// The TCP robot link's socket calls on the ordinary socket interface.
#include "robot_socket.hpp"

#include <fcntl.h>
#include <linux/tcp.h>  // TCP_INFO with tcpi_bytes_acked, which glibc's struct lacks
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace robot_socket {
namespace {

constexpr std::size_t kDrainChunk = 256;

sockaddr_in ipv4(std::uint32_t address, int port) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = address;
    // Only the port needs its bytes swapped, as address is already in network order: port 4000 is
    // 0x0FA0 and goes out as the bytes 0F A0.
    peer.sin_port = htons(static_cast<unsigned short>(port));
    return peer;
}

// Reads errno, so it has to run straight after the failed call. EINTR counts as well: an
// interrupted call says nothing about the peer and can be tried again.
bool wouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }

int pollFor(int socket, short events, std::chrono::milliseconds wait) {
    pollfd fd{socket, events, 0};
    // A timeout (0) and a failed poll (-1) both come back as no events, which connectProgress
    // takes as still under way and peerGone as still there.
    return ::poll(&fd, 1, static_cast<int>(wait.count())) > 0 ? fd.revents : 0;
}

int pollNow(int socket, short events) { return pollFor(socket, events, std::chrono::milliseconds::zero()); }

void setNonBlocking(int socket) { ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL, 0) | O_NONBLOCK); }

void sendWordsAtOnce(int socket) {
    const int on = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
}

}  // namespace

void startLibrary() {}
void stopLibrary() {}

int openStream() {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socket < 0) return -1;
    sendWordsAtOnce(socket);
    // Has to come before connectStart: on a blocking socket, connect would wait for the controller
    // instead of returning EINPROGRESS.
    setNonBlocking(socket);
    return socket;
}

bool lookupIPv4(const std::string& host, std::uint32_t& address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
    sockaddr_in first{};
    std::memcpy(&first, found->ai_addr, sizeof(first));
    ::freeaddrinfo(found);
    address = first.sin_addr.s_addr;
    return true;
}

Connect connectStart(int socket, std::uint32_t address, int port) {
    const sockaddr_in peer = ipv4(address, port);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&peer), sizeof(peer)) == 0) return Connect::Done;
    // An interrupted connect goes on in the background, so EINTR is waited out like EINPROGRESS.
    return errno == EINPROGRESS || errno == EINTR ? Connect::UnderWay : Connect::Failed;
}

Connect connectProgress(int socket, std::chrono::milliseconds wait) {
    const int events = pollFor(socket, POLLOUT, wait);
    if (events == 0) return Connect::UnderWay;
    // A refused connect wakes poll too, so SO_ERROR decides: 0 together with POLLOUT is Done,
    // ECONNREFUSED is Failed.
    int error = 0;
    socklen_t length = sizeof(error);
    ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length);
    return error == 0 && (events & POLLOUT) ? Connect::Done : Connect::Failed;
}

void close(int socket) { ::close(socket); }

long send(int socket, const char* bytes, std::size_t n) {
    const ssize_t sent = ::send(socket, bytes, n, MSG_NOSIGNAL);  // a closed peer must not kill the process
    if (sent >= 0) return static_cast<long>(sent);
    return wouldBlock() ? 0 : -1;
}

bool peerGone(int socket) {
    const int events = pollNow(socket, POLLIN);
    if (events & (POLLERR | POLLHUP | POLLNVAL)) return true;
    if (!(events & POLLIN)) return false;
    char ignored[kDrainChunk];
    const ssize_t n = ::recv(socket, ignored, sizeof(ignored), 0);
    // Readable with 0 bytes means that the peer has closed its side; an error such as ECONNRESET
    // means a reset.
    return n == 0 || (n < 0 && !wouldBlock());
}

AckReport ackReport(int socket) {
    tcp_info info{};
    socklen_t length = sizeof(info);
    if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return {};
    // The values follow the field order of AckReport, so the two must change together.
    return {true, info.tcpi_unacked > 0, info.tcpi_retransmits > 0, info.tcpi_bytes_acked};
}

}  // namespace robot_socket
