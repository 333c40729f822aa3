#pragma once
// The camera's request handling without a socket: raw request bytes in, the
// bytes it answers out, through the same routes and parser as the running server.
// For tests of the routes and for fuzzing them.

#include "camera_server.hpp"

#include <httplib.h>

#include <string>
#include <string_view>

namespace sim {

/// A server with the camera's routes that answers requests from memory. Close
/// the hub first, so that a stream request answers its header and ends at once.
class OfflineCamera : public httplib::Server {
public:
    OfflineCamera(FrameHub& hub, EventLog& log) { installCameraRoutes(*this, hub, log); }

    /// Handles the first request in bytes; returns all it wrote back.
    std::string answer(std::string_view bytes);
};

}  // namespace sim
