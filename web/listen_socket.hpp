#pragma once
// The options of a page's listening socket (Linux hands them on to each accepted
// one): the port is this program's alone. httplib's own defaults share it
// (SO_REUSEPORT) with any other program bound to it, where a taken port must be
// seen as taken. Each system's variant lives in a file of its own.

#include <cstdint>

namespace web {

/// For a socket of the HTTP library, given as a number.
void setPageSocketOptions(std::uintptr_t socket);

}  // namespace web
