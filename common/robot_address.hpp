#pragma once
// ROBOT_HOST, parsed once into what it names: a TCP controller (host, host:port)
// or a serial device, optionally @BAUD: an absolute path such as /dev/ttyUSB0 on
// POSIX systems, a port such as COM3 or \\.\COM12 on Windows.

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

/// Windows' device namespace, \\.\: COM10 and above are opened only under it,
/// and any port may be given with it.
inline constexpr const char* kDeviceNamespace = "\\\\.\\";

/// How a system names its serial devices.
enum class SerialNames {
    Posix,    ///< absolute paths: /dev/ttyUSB0, a symlink to a device
    Windows,  ///< COM1 .. COM255, any case, with or without the \\.\ prefix
};

/// The naming of the system this program was built for (robot_address_posix.cpp,
/// robot_address_win32.cpp).
SerialNames hostSerialNames();

/// What text names under the given naming; never throws. A text that is
/// neither form comes back Malformed with its reason in error.
RobotAddress parseRobotAddress(const std::string& text, SerialNames names);

/// parseRobotAddress(text, hostSerialNames()).
RobotAddress parseRobotAddress(const std::string& text);

}  // namespace settings
