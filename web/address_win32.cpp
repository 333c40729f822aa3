/*
 * Leaves the parsing to Winsock's inet_pton; malformed text (0) and an error (-1) both give false.
 */
#include "address.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace web {

bool isIPv4Address(const std::string& text) {
    in_addr address{};
    return ::inet_pton(AF_INET, text.c_str(), &address) == 1;
}

bool isIPv6Address(const std::string& text) {
    in6_addr address{};
    return ::inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

}  // namespace web
