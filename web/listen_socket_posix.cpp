#include "listen_socket.hpp"

#include <sys/socket.h>

namespace web {

// Rebinding a port whose last connections still linger is fine; sharing one that listens is not.
void setPageSocketOptions(std::uintptr_t socket) {
    const int yes = 1;
    ::setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

}  // namespace web
