#include "listen_socket.hpp"

#include <winsock2.h>

namespace web {

// Windows' SO_REUSEADDR would let another program take the port over; this keeps it ours.
void setPageSocketOptions(std::uintptr_t socket) {
    const BOOL yes = TRUE;
    ::setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes),
                 sizeof(yes));
}

}  // namespace web
