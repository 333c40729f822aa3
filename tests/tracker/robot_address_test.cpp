#include "robot_address.hpp"

#include "environment.hpp"
#include "printable_text.hpp"
#include "robot_serial.hpp"
#include "settings.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace {

using settings::RobotAddress;
using settings::SerialNames;
using Kind = RobotAddress::Kind;

const int standard = static_cast<int>(kRobotSerialBaud);

struct FormCase {
    const char* text;
    Kind kind;
    const char* hostOrDevice;
    int portOrBaud;
};

void expectForms(const FormCase* begin, const FormCase* end, SerialNames names) {
    for (const FormCase* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->text);
        const RobotAddress a = settings::parseRobotAddress(c->text, names);
        ASSERT_EQ(a.kind, c->kind) << a.error;
        if (c->kind == Kind::Tcp) {
            EXPECT_EQ(a.host, c->hostOrDevice);
            EXPECT_EQ(a.port, c->portOrBaud);
        } else {
            EXPECT_EQ(a.device, c->hostOrDevice);
            EXPECT_EQ(a.baud, c->portOrBaud);
        }
        EXPECT_EQ(a.error, "");
    }
}

struct MalformedCase {
    const char* text;
    const char* why;  // part of the message
};

void expectMalformed(const MalformedCase* begin, const MalformedCase* end, SerialNames names) {
    for (const MalformedCase* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->text);
        const RobotAddress a = settings::parseRobotAddress(c->text, names);
        EXPECT_EQ(a.kind, Kind::Malformed);
        // The text as messages show it: the backslashes of \\.\COM0 doubled.
        EXPECT_EQ(a.error.rfind("ROBOT_HOST \"" + text::printable(c->text) + "\": ", 0), 0u) << a.error;
        EXPECT_NE(a.error.find(c->why), std::string::npos) << a.error;
        EXPECT_EQ(a.error.find('\n'), std::string::npos);
    }
}

TEST(RobotAddress, EachFormSaysWhatItNames) {
    const FormCase cases[] = {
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
        {"COM3", Kind::Tcp, "COM3", 4001},  // a host name like any other here
    };
    expectForms(std::begin(cases), std::end(cases), SerialNames::Posix);
}

TEST(RobotAddress, WindowsNamesItsSerialPortsCom1ToCom255) {
    const FormCase cases[] = {
        {"127.0.0.1", Kind::Tcp, "127.0.0.1", 4001},
        {"robot.lab:23", Kind::Tcp, "robot.lab", 23},
        {"COM3", Kind::Serial, "COM3", standard},
        {"com3", Kind::Serial, "com3", standard},
        {"COM3@115200", Kind::Serial, "COM3", 115200},
        {"COM1", Kind::Serial, "COM1", standard},
        {"COM255@9600", Kind::Serial, "COM255", 9600},
        {"\\\\.\\COM12", Kind::Serial, "\\\\.\\COM12", standard},
        {"\\\\.\\com12@57600", Kind::Serial, "\\\\.\\com12", 57600},
        {"COMPUTER", Kind::Tcp, "COMPUTER", 4001},  // not a port's name
        {"COM", Kind::Tcp, "COM", 4001},
    };
    expectForms(std::begin(cases), std::end(cases), SerialNames::Windows);
}

TEST(RobotAddress, WindowsMalformedFormsSayWhyOnOneLine) {
    const MalformedCase cases[] = {
        {"", "use host, host:port or a serial device such as COM3"},
        {"COM0", "numbered COM1 to COM255"},
        {"COM256", "numbered COM1 to COM255"},
        {"COM03", "numbered COM1 to COM255"},
        {"\\\\.\\COM0", "numbered COM1 to COM255"},
        {"COM3@", "speed after @"},
        {"COM3@fast", "speed after @"},
        {"COM3@12345", "not a standard serial speed"},
        {"/dev/ttyUSB0", "use host, host:port or a serial device such as COM3"},
        {"robot:0", "port after :"},
    };
    expectMalformed(std::begin(cases), std::end(cases), SerialNames::Windows);
}

TEST(RobotAddress, MalformedFormsSayWhyOnOneLine) {
    const MalformedCase cases[] = {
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
    expectMalformed(std::begin(cases), std::end(cases), SerialNames::Posix);
}

// A controller takes no login; one written in, as for a camera, is refused
// without its password showing, under either naming of serial devices.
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
    const struct {
        SerialNames names;
        const char* examples;
    } namings[] = {
        {SerialNames::Posix, "/dev/ttyUSB0 or /dev/ttyUSB0@115200"},
        {SerialNames::Windows, "COM3 or COM3@115200"},
    };
    for (const auto& naming : namings) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            const RobotAddress a = settings::parseRobotAddress(c.text, naming.names);
            EXPECT_EQ(a.kind, Kind::Malformed);
            EXPECT_EQ(a.error, "ROBOT_HOST \"" + std::string(c.shown) +
                                   "\": a TCP controller takes no user name or password; use host, host:port or a "
                                   "serial device such as " +
                                   naming.examples);
            if (*c.password != '\0') {
                EXPECT_EQ(a.error.find(c.password), std::string::npos);
                EXPECT_EQ(a.error.find("Zq7"), std::string::npos);
            }
        }
    }
}

// A control character is refused in either form, and written out in the message
// (text::printable), so that it stays one line; a password is masked before.
TEST(RobotAddress, ControlCharactersAreRefusedAndShownEscaped) {
    struct Case {
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {"robot\nlab", "robot\\nlab"},
        {"127.0.0.1\r", "127.0.0.1\\r"},
        {"/dev/ttyUSB0\n", "/dev/ttyUSB0\\n"},
        {"/dev/tty\x1b[2JUSB0@115200", "/dev/tty\\x1b[2JUSB0@115200"},
        {"COM3\t", "COM3\\t"},
        {"admin:Zq7\nWx9@robot", "admin:***@robot"},
    };
    for (const SerialNames names : {SerialNames::Posix, SerialNames::Windows}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            const RobotAddress a = settings::parseRobotAddress(c.text, names);
            EXPECT_EQ(a.kind, Kind::Malformed);
            EXPECT_EQ(a.error.rfind("ROBOT_HOST \"" + std::string(c.shown) + "\": control characters belong in no address; use ",
                                    0),
                      0u)
                << a.error;
            EXPECT_EQ(a.error.find_first_of("\n\r\t\x1b"), std::string::npos);
            EXPECT_EQ(a.error.find("Zq7"), std::string::npos);
        }
    }
}

TEST(RobotAddress, SettingsCarryTheParsedFormOfThisSystem) {
    const bool windows = settings::hostSerialNames() == SerialNames::Windows;
    const char* const device = windows ? "COM4" : "/dev/ttyACM0";
    environment::setVariable("ROBOT_HOST", (std::string(device) + "@115200").c_str(), /*keepExisting=*/false);
    settings::Settings s = settings::fromEnvironment();
    EXPECT_EQ(s.robot.kind, Kind::Serial);
    EXPECT_EQ(s.robot.device, device);
    EXPECT_EQ(s.robot.baud, 115200);
    environment::unsetVariable("ROBOT_HOST");
    s = settings::fromEnvironment();
    EXPECT_EQ(s.robot.kind, Kind::Tcp);
    EXPECT_EQ(s.robot.host, "127.0.0.1");
    EXPECT_EQ(s.robot.port, 4001);
}

}  // namespace
