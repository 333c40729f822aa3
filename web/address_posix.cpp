/*
 * Leaves the parsing to inet_pton, where 1 means a valid address; malformed text gives 0, hence
 * false.
 */
#include "address.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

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
