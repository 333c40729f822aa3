#include "robot_address.hpp"

#include "camera_address.hpp"
#include "printable_text.hpp"
#include "robot_serial.hpp"

#include <algorithm>
#include <cctype>

namespace settings {
namespace {

constexpr int kMaxPort = 65535;
constexpr size_t kMaxDigits = 9;  // keeps std::stoi clear of overflow

// The speeds a serial port can be set to by name on every POSIX system and Linux.
constexpr int kStandardBauds[] = {300,    600,     1200,    1800,    2400,    4800,    9600,
                                  19200,  38400,   57600,   115200,  230400,  460800,  500000,
                                  576000, 921600,  1000000, 1152000, 1500000, 2000000, 2500000,
                                  3000000, 3500000, 4000000};

const char* const kPosixForms = "use host, host:port or a serial device such as /dev/ttyUSB0 or /dev/ttyUSB0@115200";
const char* const kWindowsForms = "use host, host:port or a serial device such as COM3 or COM3@115200";

// Windows numbers its serial ports from COM1.
const char* const kComPrefix = "COM";
constexpr int kMaxComPort = 255;

bool wholeNumber(const std::string& text, int& value) {
    if (text.empty() || text.size() > kMaxDigits) return false;
    if (!std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) return false;
    value = std::stoi(text);
    return true;
}

// Letters, digits, '-', '_' and '.': what a host name or a dotted IPv4 address is made of.
bool hostText(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isalnum(c) != 0 || c == '-' || c == '_' || c == '.';
    });
}

RobotAddress malformed(const std::string& text, const std::string& why) {
    RobotAddress address;
    address.error = "ROBOT_HOST \"" + text::printable(text) + "\": " + why;
    return address;
}

bool hasControlCharacter(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](unsigned char c) { return std::iscntrl(c) != 0; });
}

bool startsWithNoCase(const std::string& text, std::size_t at, const std::string& prefix) {
    if (text.size() < at + prefix.size()) return false;
    return std::equal(prefix.begin(), prefix.end(), text.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char wanted, char c) { return std::toupper(static_cast<unsigned char>(c)) == wanted; });
}

// The digits after "COM" when the device part of text (before any @) is a COM
// port's name, with or without the device namespace; empty otherwise.
std::string comPortDigits(const std::string& text) {
    const std::string device = text.substr(0, text.rfind('@'));
    std::size_t at = 0;
    if (device.compare(0, std::string(kDeviceNamespace).size(), kDeviceNamespace) == 0)
        at = std::string(kDeviceNamespace).size();
    if (!startsWithNoCase(device, at, kComPrefix)) return "";
    const std::string digits = device.substr(at + std::string(kComPrefix).size());
    int ignored = 0;
    return wholeNumber(digits, ignored) ? digits : "";
}

RobotAddress parseSerial(const std::string& text) {
    RobotAddress address;
    address.kind = RobotAddress::Kind::Serial;
    address.device = text;
    address.baud = static_cast<int>(kRobotSerialBaud);
    const size_t at = text.rfind('@');
    if (at != std::string::npos) {
        address.device = text.substr(0, at);
        const std::string speed = text.substr(at + 1);
        if (!wholeNumber(speed, address.baud))
            return malformed(text, "the speed after @ must be a number of bits per second, such as @115200");
        if (std::find(std::begin(kStandardBauds), std::end(kStandardBauds), address.baud) == std::end(kStandardBauds))
            return malformed(text, speed + " is not a standard serial speed (9600, 19200, 38400, 57600, 115200, ...)");
    }
    if (address.device.back() == '/') return malformed(text, "names a folder, not a serial device");
    return address;
}

RobotAddress parseComPort(const std::string& text, const std::string& digits) {
    RobotAddress address = parseSerial(text);
    if (address.kind == RobotAddress::Kind::Malformed) return address;
    const int number = std::stoi(digits);
    if (number < 1 || number > kMaxComPort || digits.front() == '0')
        return malformed(text, "serial ports are numbered COM1 to COM" + std::to_string(kMaxComPort));
    return address;
}

RobotAddress parseTcp(const std::string& text, const char* forms) {
    // A controller takes no login; one written as for a camera keeps its password out of the message.
    if (text.find('@') != std::string::npos)
        return malformed(maskPassword(text), "a TCP controller takes no user name or password; " + std::string(forms));
    RobotAddress address;
    address.kind = RobotAddress::Kind::Tcp;
    address.host = text;
    address.port = kRobotPort;
    const size_t colon = text.find(':');
    if (colon != std::string::npos) {
        address.host = text.substr(0, colon);
        const std::string port = text.substr(colon + 1);
        if (!wholeNumber(port, address.port) || address.port < 1 || address.port > kMaxPort)
            return malformed(text, "the port after : must be a number from 1 to 65535; " + std::string(forms));
    }
    if (!hostText(address.host)) return malformed(text, forms);
    return address;
}

}  // namespace

RobotAddress parseRobotAddress(const std::string& text, SerialNames names) {
    const char* const forms = names == SerialNames::Windows ? kWindowsForms : kPosixForms;
    if (text.empty()) return malformed(text, forms);
    // No host name holds one, and a device name with one is no device a user would name.
    if (hasControlCharacter(text))
        return malformed(maskPassword(text), "control characters belong in no address; " + std::string(forms));
    if (names == SerialNames::Windows) {
        // COM1 .. COM255 are reserved device names on Windows, never a host's.
        const std::string digits = comPortDigits(text);
        if (!digits.empty()) return parseComPort(text, digits);
        return parseTcp(text, forms);
    }
    // No host name starts with '/': an absolute path is a device, a symlink to one included.
    if (text.front() == '/') return parseSerial(text);
    return parseTcp(text, forms);
}

RobotAddress parseRobotAddress(const std::string& text) { return parseRobotAddress(text, hostSerialNames()); }

}  // namespace settings
