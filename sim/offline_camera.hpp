#pragma once
// The camera's request handling for tests and fuzzing: raw request bytes in, the
// bytes it answers out, through the same routes and parser as the running server
// (the server itself, listening on a loopback port of its own).

#include "camera_server.hpp"
#include "sim_socket.hpp"

#include <httplib.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>

namespace sim {

/// A server with the camera's routes that answers one request per connection.
/// Routes may be added until the first answer. Close the hub first, so that a
/// stream request answers its header and ends at once.
class OfflineCamera : public httplib::Server {
public:
    /// How long the server waits for the rest of a request that stops short
    /// before it closes the connection. The whole request is on the socket
    /// before the server reads it, so any wait will do; a fuzzer's short one
    /// keeps its pace, a test's longer one is safe on a loaded machine.
    static constexpr std::chrono::milliseconds kShortRequestWait{50};

    OfflineCamera(FrameHub& hub, EventLog& log, std::chrono::milliseconds shortRequestWait = kShortRequestWait);
    ~OfflineCamera() override;
    OfflineCamera(const OfflineCamera&) = delete;
    OfflineCamera& operator=(const OfflineCamera&) = delete;

    /// Sends bytes as a client would; returns all the server
    /// wrote back before it closed the connection.
    std::string answer(std::string_view bytes);

private:
    void startListening();

    net::SocketLibrary sockets_;
    int port_ = -1;
    std::thread listener_;
};

}  // namespace sim
