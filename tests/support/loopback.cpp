/*
 * Hands out loopback addresses and ports by arithmetic on the process id and a counter, and by
 * asking the kernel for an unused port. Nothing is reserved: a port is released again before its
 * number is returned.
 */
#include "loopback.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

namespace rt_test {

std::string uniqueLoopbackAddress() {
    static std::atomic<int> next{0};
    const int pid = static_cast<int>(::getpid());
    // Atomic, so threads asking at once get different serials.
    const int serial = next++;
    // Second octet from the process, third from the serial: 127.2-251.x.y
    const int b = 2 + pid % 250;
    const int c = (pid / 250 + serial / 250) % 250 + 1;
    const int d = serial % 250 + 2;
    return "127." + std::to_string(b) + "." + std::to_string(c) + "." + std::to_string(d);
}

int freePort(const std::string& host) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 lets the kernel choose; getsockname then tells which port it chose.
    address.sin_port = 0;
    ::inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    // Stays -1 when the address cannot be bound.
    int port = -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
        socklen_t length = sizeof(address);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

std::string deadLoopbackAddress() {
    const std::string host = uniqueLoopbackAddress();
    return host + ":" + std::to_string(freePort(host));
}

}  // namespace rt_test
