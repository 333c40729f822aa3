#pragma once
// Numeric addresses, as the system's own parser reads them. Each system's
// variant lives in a file of its own (address_posix.cpp, address_win32.cpp).

#include <string>

namespace web {

/// True when text is a numeric IPv4 (or, for the other, IPv6) address.
bool isIPv4Address(const std::string& text);
bool isIPv6Address(const std::string& text);

}  // namespace web
