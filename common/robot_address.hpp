#pragma once
// ROBOT_HOST, parsed once into what it names: a TCP controller (host, host:port)
// or a serial device (an absolute path such as /dev/ttyUSB0, optionally @BAUD).

#include <string>

namespace settings {

/// The robot controller's TCP port when ROBOT_HOST names none.
inline constexpr int kRobotPort = 4001;

struct RobotAddress {
    enum class Kind { Tcp, Serial, Malformed };
    Kind kind = Kind::Malformed;
    std::string host;    ///< Tcp: a dotted IPv4 address or a host name
    int port = 0;        ///< Tcp: 1..65535
    std::string device;  ///< Serial: the device's path
    int baud = 0;        ///< Serial: bits per second, one of the standard speeds
    std::string error;   ///< Malformed: one line saying what is wrong and what would do
};

/// What text names; never throws. A text that is neither form comes back Malformed
/// with its reason in error.
RobotAddress parseRobotAddress(const std::string& text);

}  // namespace settings
