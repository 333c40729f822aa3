#pragma once
// The simulated network camera: Motion JPEG over HTTP at /mjpg/video.mjpg, the
// way network cameras serve it (multipart/x-mixed-replace, one JPEG per part).
// Every viewer runs on a thread of its own and takes the newest frame from the
// hub, so a viewer that stalls or vanishes never holds up another.

#include "event_log.hpp"
#include "frame_hub.hpp"

#include <httplib.h>

#include <string>
#include <thread>

namespace sim {

// The newest-picture handover is the web module's, shared with robot_tracker's page.
using web::EncodedFrame;
using web::FrameHub;

inline constexpr const char* kStreamPath = "/mjpg/video.mjpg";
inline constexpr const char* kStreamBoundary = "robotsimframe";

/// The stream route on server (any other path gets 404), behind the request
/// guard that every route of the port passes (installRequestGuard). Request
/// handling goes through this alone, so a fuzzer or a test can drive it without
/// a socket.
void installCameraRoutes(httplib::Server& server, FrameHub& hub, EventLog& log);

/// The header that starts one part of the stream, for a JPEG of jpegBytes bytes.
std::string partHeader(std::size_t jpegBytes);

class CameraServer {
public:
    CameraServer(FrameHub& hub, EventLog& log);
    ~CameraServer();
    CameraServer(const CameraServer&) = delete;
    CameraServer& operator=(const CameraServer&) = delete;

    /// Binds host:port (port 0: any free port) and serves on a thread of its own.
    bool start(const std::string& host, int port, std::string* error);
    /// The port bound, once started.
    int port() const { return port_; }
    /// The HTTP server, for more routes beside the stream (before start).
    httplib::Server& http() { return server_; }
    /// Closes the hub, so every stream ends, and stops listening.
    void stop();

private:
    FrameHub& hub_;
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace sim
