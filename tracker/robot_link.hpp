#pragma once
// The TCP link to the robot controller: one three-byte command word per call,
// write only, never blocking the caller once connected.

#include <string>

/// The connection to the robot controller; socket is -1 while none exists.
struct RobotLink {
    int socket = -1;
};

/// Connects to host:port (first IPv4 address of the name lookup). Prints
/// "connected to host:port" on success, the failure on standard error otherwise.
/// Returns the socket handle, or -1 on any failure.
int connectRobot(RobotLink& link, const std::string& host, int port);

/// Closes the socket if there is one and sets the handle to -1; safe on a link
/// that never connected.
void closeRobot(RobotLink& link);

/// Each sends its word ("pz\r", "pf\r", "pb\r", "pl\r", "pr\r") in one
/// non-blocking write. A word the system cannot take at once is dropped; a
/// peer that has closed never raises a signal.
void sendStop(RobotLink& link);
void sendForward(RobotLink& link);
void sendBackward(RobotLink& link);
void sendLeft(RobotLink& link);
void sendRight(RobotLink& link);

/// The word for a steering code (0 stop .. 4 right); any other code sends the stop word.
void sendSteer(RobotLink& link, int steer);
