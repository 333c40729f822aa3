#include "robot_address.hpp"

#include "robot_serial.hpp"
#include "settings.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using settings::RobotAddress;
using Kind = RobotAddress::Kind;

TEST(RobotAddress, EachFormSaysWhatItNames) {
    struct Case {
        const char* text;
        Kind kind;
        const char* hostOrDevice;
        int portOrBaud;
    };
    const int standard = static_cast<int>(kRobotSerialBaud);
    const Case cases[] = {
        {"127.0.0.1", Kind::Tcp, "127.0.0.1", 4001},
        {"robot.lab", Kind::Tcp, "robot.lab", 4001},
        {"192.0.2.20:23", Kind::Tcp, "192.0.2.20", 23},
        {"robot-2_b:65535", Kind::Tcp, "robot-2_b", 65535},
        {"unknown..robot", Kind::Tcp, "unknown..robot", 4001},  // a form; the lookup says no later
        {"/dev/ttyUSB0", Kind::Serial, "/dev/ttyUSB0", standard},
        {"/dev/ttyACM0@115200", Kind::Serial, "/dev/ttyACM0", 115200},
        {"/dev/rfcomm0@9600", Kind::Serial, "/dev/rfcomm0", 9600},
        {"/dev/serial/by-id/usb-Board_0042-if00-port0@57600", Kind::Serial,
         "/dev/serial/by-id/usb-Board_0042-if00-port0", 57600},
        {"/tmp/ttyV0", Kind::Serial, "/tmp/ttyV0", standard},  // a link to a device, as socat makes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const RobotAddress a = settings::parseRobotAddress(c.text);
        ASSERT_EQ(a.kind, c.kind) << a.error;
        if (c.kind == Kind::Tcp) {
            EXPECT_EQ(a.host, c.hostOrDevice);
            EXPECT_EQ(a.port, c.portOrBaud);
        } else {
            EXPECT_EQ(a.device, c.hostOrDevice);
            EXPECT_EQ(a.baud, c.portOrBaud);
        }
        EXPECT_EQ(a.error, "");
    }
}

TEST(RobotAddress, MalformedFormsSayWhyOnOneLine) {
    struct Case {
        const char* text;
        const char* why;  // part of the message
    };
    const Case cases[] = {
        {"", "use host, host:port or a serial device"},
        {"robot:", "port after :"},
        {"robot:0", "port after :"},
        {"robot:65536", "port after :"},
        {"robot:port", "port after :"},
        {"robot:4001:1", "port after :"},
        {"http://robot.lab", "port after :"},
        {"fe80::1", "port after :"},
        {":4001", "use host, host:port"},
        {"robot lab", "use host, host:port"},
        {"/dev/ttyUSB0@", "speed after @"},
        {"/dev/ttyUSB0@fast", "speed after @"},
        {"/dev/ttyUSB0@-9600", "speed after @"},
        {"/dev/ttyUSB0@12345", "not a standard serial speed"},
        {"/dev/ttyUSB0@99999999999", "speed after @"},
        {"/dev/", "names a folder"},
        {"/@9600", "names a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const RobotAddress a = settings::parseRobotAddress(c.text);
        EXPECT_EQ(a.kind, Kind::Malformed);
        EXPECT_EQ(a.error.rfind("ROBOT_HOST \"" + std::string(c.text) + "\": ", 0), 0u) << a.error;
        EXPECT_NE(a.error.find(c.why), std::string::npos) << a.error;
        EXPECT_EQ(a.error.find('\n'), std::string::npos);
    }
}

// A controller takes no login; one written in, as for a camera, is refused
// without its password showing.
TEST(RobotAddress, ALoginIsRefusedWithItsPasswordMasked) {
    struct Case {
        const char* text;
        const char* shown;
        const char* password;
    };
    const Case cases[] = {
        {"admin:Zq7Wx9@192.0.2.20", "admin:***@192.0.2.20", "Zq7Wx9"},
        {"admin:Zq7#Wx9@192.0.2.20:23", "admin:***@192.0.2.20:23", "Wx9"},
        {"admin:Zq7@Wx9@robot.lab", "admin:***@robot.lab", "Wx9"},
        {"tcp://admin:Zq7/Wx9@robot.lab:4001", "tcp://admin:***@robot.lab:4001", "Wx9"},
        {"operator@robot.lab", "operator@robot.lab", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const RobotAddress a = settings::parseRobotAddress(c.text);
        EXPECT_EQ(a.kind, Kind::Malformed);
        EXPECT_EQ(a.error, "ROBOT_HOST \"" + std::string(c.shown) +
                               "\": a TCP controller takes no user name or password; use host, host:port or a serial "
                               "device such as /dev/ttyUSB0 or /dev/ttyUSB0@115200");
        if (*c.password != '\0') {
            EXPECT_EQ(a.error.find(c.password), std::string::npos);
            EXPECT_EQ(a.error.find("Zq7"), std::string::npos);
        }
    }
}

TEST(RobotAddress, SettingsCarryTheParsedForm) {
    ::setenv("ROBOT_HOST", "/dev/ttyACM0@115200", 1);
    settings::Settings s = settings::fromEnvironment();
    EXPECT_EQ(s.robot.kind, Kind::Serial);
    EXPECT_EQ(s.robot.device, "/dev/ttyACM0");
    ::unsetenv("ROBOT_HOST");
    s = settings::fromEnvironment();
    EXPECT_EQ(s.robot.kind, Kind::Tcp);
    EXPECT_EQ(s.robot.host, "127.0.0.1");
    EXPECT_EQ(s.robot.port, 4001);
}

}  // namespace
