#pragma once
// The link to the robot: one three-byte command word per call, write only, never
// blocking the caller. Two transports sit behind it, a TCP controller and a serial
// device, chosen from the address's form; callers never learn which one they have.
// A link that is lost on the way (controller closed, switched off or out of range,
// cable pulled) is opened again from within the sends, at most once a second,
// without blocking.

#include "robot_address.hpp"

#include <chrono>
#include <cstdint>
#include <string>

struct RobotTransport;

/// The connection to the robot. socket is the descriptor of the TCP socket or of
/// the serial device, -1 while none is open.
struct RobotLink {
    int socket = -1;
    enum class State { Closed, Up, Lost };
    State state = State::Closed;                ///< Lost: opened again from within the sends
    const RobotTransport* transport = nullptr;  ///< null until connectRobot picks one
    std::string name;                           ///< "host:port" or "device@baud", for messages
    // Where to open the link again: the address the first connect resolved, or the device.
    std::uint32_t peerAddress = 0;  ///< IPv4, network byte order
    int port = 0;
    std::string device;
    int baud = 0;
    // Reconnection.
    std::chrono::steady_clock::time_point nextTry{};  ///< no new attempt before this
    std::string unsent;  ///< the rest of a word the transport took only in part
    // Acknowledgement watch (TCP): the acknowledged byte count last seen, and
    // since when it has stood still.
    std::uint64_t bytesAcked = 0;
    std::chrono::steady_clock::time_point ackedAt{};
};

/// Opens the link that address names: a TCP controller as connectRobot(link, host,
/// port) does, a serial device raw at its speed, or, for a malformed address, its
/// error on standard error. Prints "connected to " + name on success. Returns the
/// descriptor, or -1 with a one-line reason on standard error.
int connectRobot(RobotLink& link, const settings::RobotAddress& address);

/// Connects to host:port (first IPv4 address of the name lookup), waiting until
/// it succeeds or fails, at most 5 s for a host that does not answer. Prints "connected to host:port" on success, the failure on
/// standard error otherwise. Returns the socket handle, or -1 on any failure.
int connectRobot(RobotLink& link, const std::string& host, int port);

/// Closes the descriptor if there is one and sets it to -1; safe on a link that
/// never connected. No reconnection follows.
void closeRobot(RobotLink& link);

/// Each sends its word ("pz\r", "pf\r", "pb\r", "pl\r", "pr\r") without waiting.
/// A word the transport cannot take at once is dropped whole; the robot never sees
/// part of one followed by another. A peer that has gone (closed, reset, or silent
/// with words unacknowledged for 3 s) never raises a signal: it prints one line on
/// standard error, and words flow again, with one more line,
/// once the link is open again.
void sendStop(RobotLink& link);
void sendForward(RobotLink& link);
void sendBackward(RobotLink& link);
void sendLeft(RobotLink& link);
void sendRight(RobotLink& link);

/// The word for a steering code (0 stop .. 4 right); any other code sends the stop word.
void sendSteer(RobotLink& link, int steer);
