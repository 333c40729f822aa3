// The robot link over TCP: a controller on the network that takes the words.
// The system's socket calls are in robot_socket_*.cpp.

#include "robot_socket.hpp"
#include "robot_transport.hpp"

#include <iostream>

namespace {

long tcpWrite(RobotLink& link, const char* bytes, std::size_t n) {
    if (robot_socket::peerGone(link.socket)) return -1;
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
        robot_socket::setNonBlocking(link.socket);
        progress = robot_socket::connectStart(link.socket, link.peerAddress, link.port);
    }
    if (progress == Connect::UnderWay) progress = robot_socket::connectProgress(link.socket);
    switch (progress) {
    case Connect::Done: return Reopen::Open;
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
    if (!robot_socket::connectBlocking(link.socket, address, port)) {
        std::cerr << "opening stream socket" << std::endl;
        return -1;
    }
    robot_socket::setNonBlocking(link.socket);
    link.peerAddress = address;
    link.port = port;
    link.name = host + ":" + std::to_string(port);
    link.state = RobotLink::State::Up;
    std::cout << "connected to " << link.name << std::endl;
    return link.socket;
}
