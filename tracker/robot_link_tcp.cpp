// The robot link over TCP: a controller on the network that takes the words.
// The system's socket calls are in robot_socket_*.cpp.

#include "robot_socket.hpp"
#include "robot_transport.hpp"

#include <chrono>
#include <iostream>

namespace {

// The first connect waits this long for a controller that does not answer (its
// packets lost, nothing refused) instead of the system's two minutes.
constexpr std::chrono::seconds kFirstConnectTimeout{5};
// Words unacknowledged this long while TCP sends them again: the controller is
// switched off or out of range. A live one acknowledges within a fraction of it.
constexpr std::chrono::seconds kSilentPeerLimit{3};

// The acknowledgement watch starts afresh on every new connection.
void watchAcknowledgements(RobotLink& link) {
    link.bytesAcked = 0;
    link.ackedAt = std::chrono::steady_clock::now();
}

// True once data has stood unacknowledged for kSilentPeerLimit while the system
// retransmits it. A controller that never reads is not silent: it acknowledges
// everything with a zero window, so nothing stays unacknowledged. Where the
// system tells nothing, a silent controller is found only when TCP gives up.
bool peerSilent(RobotLink& link) {
    const robot_socket::AckReport report = robot_socket::ackReport(link.socket);
    if (!report.known) return false;
    const auto now = std::chrono::steady_clock::now();
    if (!report.unacked || report.bytesAcked != link.bytesAcked) {
        link.bytesAcked = report.bytesAcked;
        link.ackedAt = now;
        return false;
    }
    return report.retransmitting && now - link.ackedAt >= kSilentPeerLimit;
}

long tcpWrite(RobotLink& link, const char* bytes, std::size_t n) {
    if (robot_socket::peerGone(link.socket) || peerSilent(link)) return -1;
    return robot_socket::send(link.socket, bytes, n);  // 0: a controller that is slow or never reads
}

void tcpDrop(RobotLink& link) {
    if (link.socket >= 0) robot_socket::close(link.socket);
    link.socket = -1;
}

// The address was looked up at the first connect: a name lookup here could block
// the frame loop for seconds.
Reopen tcpReopen(RobotLink& link) {
    using robot_socket::Connect;
    Connect progress = Connect::UnderWay;
    if (link.socket < 0) {
        link.socket = robot_socket::openStream();
        if (link.socket < 0) return Reopen::Failed;
        progress = robot_socket::connectStart(link.socket, link.peerAddress, link.port);
    }
    if (progress == Connect::UnderWay) progress = robot_socket::connectProgress(link.socket);
    switch (progress) {
    case Connect::Done: watchAcknowledgements(link); return Reopen::Open;
    case Connect::UnderWay: return Reopen::Pending;
    case Connect::Failed: break;
    }
    tcpDrop(link);
    return Reopen::Failed;
}

void tcpClose(RobotLink& link) {
    tcpDrop(link);
    robot_socket::stopLibrary();
}

}  // namespace

const RobotTransport kTcpTransport{tcpWrite, tcpReopen, tcpDrop, tcpClose};

int connectRobot(RobotLink& link, const std::string& host, int port) {
    using robot_socket::Connect;
    robot_socket::startLibrary();
    link.transport = &kTcpTransport;
    link.socket = robot_socket::openStream();
    if (link.socket < 0) {
        std::cerr << "opening stream socket" << std::endl;
        return -1;
    }
    std::uint32_t address = 0;
    if (!robot_socket::lookupIPv4(host, address)) {
        std::cerr << host << "- unknown host" << std::endl;
        return -1;
    }
    // Blocking in meaning, bounded in time: a controller that does not answer
    // fails the start like one that refuses.
    Connect progress = robot_socket::connectStart(link.socket, address, port);
    if (progress == Connect::UnderWay) progress = robot_socket::connectProgress(link.socket, kFirstConnectTimeout);
    if (progress != Connect::Done) {
        std::cerr << "opening stream socket" << std::endl;
        return -1;
    }
    watchAcknowledgements(link);
    link.peerAddress = address;
    link.port = port;
    link.name = host + ":" + std::to_string(port);
    link.state = RobotLink::State::Up;
    std::cout << "connected to " << link.name << std::endl;
    return link.socket;
}
