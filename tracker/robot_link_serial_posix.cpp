// The robot link over a serial device on a POSIX system: a board on a USB cable
// (/dev/ttyUSB0, /dev/ttyACM0) or a Bluetooth serial link (/dev/rfcomm0).

#include "printable_text.hpp"
#include "robot_transport.hpp"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

bool speedOf(int baud, speed_t& speed) {
    struct Entry {
        int baud;
        speed_t speed;
    };
    static constexpr Entry kSpeeds[] = {
        {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},       {2400, B2400},
        {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
        {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},   {576000, B576000},
        {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000},
        {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
    };
    for (const Entry& e : kSpeeds)
        if (e.baud == baud) {
            speed = e.speed;
            return true;
        }
    return false;
}

// Raw 8N1: every byte goes out as it is (no echo, no line discipline, no CR/LF
// mapping), no flow control, and the modem lines do not matter.
bool makeRaw(int fd, speed_t speed) {
    termios mode{};
    if (::tcgetattr(fd, &mode) != 0) return false;
    ::cfmakeraw(&mode);
    mode.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | CRTSCTS);
    mode.c_cflag |= CLOCAL | CREAD;
    return ::cfsetispeed(&mode, speed) == 0 && ::cfsetospeed(&mode, speed) == 0 &&
           ::tcsetattr(fd, TCSANOW, &mode) == 0;
}

// A device that has gone (cable pulled, the far end of a pseudo-terminal closed)
// hangs up: poll says so, and writes fail with EIO or ENXIO.
long serialWrite(RobotLink& link, const char* bytes, std::size_t n) {
    pollfd fd{link.socket, POLLOUT, 0};
    if (::poll(&fd, 1, 0) > 0 && (fd.revents & (POLLHUP | POLLERR | POLLNVAL))) return -1;
    const ssize_t written = ::write(link.socket, bytes, n);
    if (written >= 0) return static_cast<long>(written);
    return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
}

// A device that comes back appears at the same path; open is quick either way.
Reopen serialReopen(RobotLink& link) {
    std::string ignored;
    link.socket = openSerialPort(link.device, link.baud, &ignored);
    return link.socket >= 0 ? Reopen::Open : Reopen::Failed;
}

void serialDrop(RobotLink& link) {
    if (link.socket >= 0) ::close(link.socket);
    link.socket = -1;
}

}  // namespace

// O_NONBLOCK also keeps open itself from waiting for a modem's carrier.
int openSerialPort(const std::string& device, int baud, std::string* err) {
    speed_t speed{};
    if (!speedOf(baud, speed)) {
        *err = text::printable(device) + ": " + std::to_string(baud) + " is not a speed this system can set";
        return -1;
    }
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *err = text::printable(device) + ": " + std::strerror(errno);
        if (errno == EACCES) *err += " (a user needs to be in the device's group, often dialout)";
        return -1;
    }
    if (!makeRaw(fd, speed)) {
        *err = text::printable(device) + ": " + (errno == ENOTTY ? std::string("not a serial device") : std::strerror(errno));
        ::close(fd);
        return -1;
    }
    return fd;
}

const RobotTransport kSerialTransport{serialWrite, serialReopen, serialDrop, serialDrop};
