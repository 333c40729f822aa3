#include "robot_link.hpp"

#include "printable_text.hpp"
#include "robot_transport.hpp"

#include <iostream>

namespace {

constexpr std::size_t kWordLength = 3;
// A controller that restarts or a cable plugged back in is found within about this.
constexpr std::chrono::seconds kRetryInterval{1};

void markLost(RobotLink& link) {
    link.transport->drop(link);
    link.state = RobotLink::State::Lost;
    link.unsent.clear();
    link.nextTry = std::chrono::steady_clock::now();  // the first try straight away
    std::cerr << "robot link lost: reconnecting to " << link.name << std::endl;
}

// One step towards an open link, never waiting; true once words can flow again.
bool reconnect(RobotLink& link) {
    const auto now = std::chrono::steady_clock::now();
    const bool pending = link.socket >= 0;
    if (now < link.nextTry && !pending) return false;
    if (pending && now >= link.nextTry) link.transport->drop(link);  // no answer within the interval: afresh
    if (link.socket < 0) link.nextTry = now + kRetryInterval;
    if (link.transport->reopen(link) != Reopen::Open) return false;
    link.state = RobotLink::State::Up;
    std::cerr << "robot link is back" << std::endl;
    return true;
}

void sendWord(RobotLink& link, const char (&word)[kWordLength + 1]) {
    if (link.state == RobotLink::State::Closed) return;
    if (link.state == RobotLink::State::Lost && !reconnect(link)) return;  // the word is dropped
    if (!link.unsent.empty()) {
        // Finish the word the transport took in part: a torn word would make the
        // robot misread every later one.
        const long n = link.transport->write(link, link.unsent.data(), link.unsent.size());
        if (n < 0) return markLost(link);
        link.unsent.erase(0, static_cast<std::size_t>(n));
        if (!link.unsent.empty()) return;
    }
    const long n = link.transport->write(link, word, kWordLength);
    if (n < 0) return markLost(link);
    if (n > 0 && static_cast<std::size_t>(n) < kWordLength) link.unsent.assign(word + n, kWordLength - n);
}

// Opens the serial device and fills in what messages and reopening need.
int openSerialRobot(RobotLink& link, const std::string& device, int baud, std::string* err) {
    link.transport = &kSerialTransport;
    link.socket = openSerialPort(device, baud, err);
    if (link.socket < 0) return -1;
    link.device = device;
    link.baud = baud;
    link.name = text::printable(device) + "@" + std::to_string(baud);
    link.state = RobotLink::State::Up;
    return link.socket;
}

}  // namespace

int connectRobot(RobotLink& link, const settings::RobotAddress& address) {
    using Kind = settings::RobotAddress::Kind;
    switch (address.kind) {
    case Kind::Tcp: return connectRobot(link, address.host, address.port);
    case Kind::Serial: {
        std::string err;
        if (openSerialRobot(link, address.device, address.baud, &err) < 0) {
            std::cerr << err << std::endl;
            return -1;
        }
        std::cout << "connected to " << link.name << std::endl;
        return link.socket;
    }
    case Kind::Malformed: break;
    }
    std::cerr << address.error << std::endl;
    return -1;
}

void closeRobot(RobotLink& link) {
    if (link.transport != nullptr) link.transport->close(link);
    link.transport = nullptr;
    link.socket = -1;
    link.state = RobotLink::State::Closed;
    link.unsent.clear();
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
