#include "camera_server.hpp"

#include "printable_text.hpp"
#include "request_guard.hpp"
#include "serve.hpp"
#include "sim_socket.hpp"

#include <chrono>
#include <memory>

namespace sim {
namespace {

using namespace std::chrono_literals;

// How often a waiting viewer looks whether the hub has closed.
constexpr auto kViewerPoll = 200ms;
constexpr int kNotFound = 404;
// Viewers and page requests served at once; more wait for a free thread. A
// page open in a browser holds two (its picture and its state requests).
constexpr size_t kServerThreads = 32;
// A client that sends no request in this time is dropped; a viewer whose socket
// takes nothing for this long has stalled and is dropped too.
constexpr time_t kReadTimeoutSeconds = 2;
constexpr time_t kWriteTimeoutSeconds = 3;
constexpr time_t kKeepAliveSeconds = 1;
// A viewer's socket counts as ready for the next frame only once less than this
// is left unsent, so a slow viewer gets the newest frame rather than one that
// waited behind megabytes of older ones in the kernel.
constexpr int kUnsentLimitBytes = 16 * 1024;

struct ViewerState {
    int id = 0;
    std::uint64_t lastSequence = 0;
    std::uint64_t framesServed = 0;
};

bool writePart(httplib::DataSink& sink, const EncodedFrame& frame) {
    const std::string head = partHeader(frame.jpeg.size());
    return sink.write(head.data(), head.size()) &&
           sink.write(reinterpret_cast<const char*>(frame.jpeg.data()), frame.jpeg.size()) && sink.write("\r\n", 2);
}

void serveStream(const httplib::Request& request, httplib::Response& response, FrameHub& hub, EventLog& log) {
    // A live stream has no byte positions: its Range header is ignored, as a
    // server may, and the whole stream answered. The HTTP library would refuse
    // any range of a body of unknown length (416) where FFmpeg asks for
    // "bytes=0-". The request is the server's own object, not a constant.
    const_cast<httplib::Request&>(request).ranges.clear();
    auto viewer = std::make_shared<ViewerState>();
    viewer->id = hub.viewerJoined();
    log.write("viewer=" + std::to_string(viewer->id) + " joined peer=" + request.remote_addr + ":" +
              std::to_string(request.remote_port));
    response.set_header("Cache-Control", "no-cache, no-store");
    response.set_header("Pragma", "no-cache");
    response.set_content_provider(
        std::string("multipart/x-mixed-replace; boundary=") + kStreamBoundary,
        [&hub, &log, viewer](size_t, httplib::DataSink& sink) {
            const auto frame = hub.waitNewer(viewer->lastSequence, kViewerPoll);
            if (!frame) return !hub.closed();  // nothing new yet: ask again
            viewer->lastSequence = frame->sequence;
            if (!writePart(sink, *frame)) return false;
            ++viewer->framesServed;
            log.write("frame=" + std::to_string(frame->sequence) + " viewer=" + std::to_string(viewer->id));
            return true;
        },
        [&hub, &log, viewer](bool) {
            hub.viewerLeft();
            log.write("viewer=" + std::to_string(viewer->id) + " left frames=" + std::to_string(viewer->framesServed));
        });
}

// Options for the listening socket; Linux hands them on to every accepted one.
// Not httplib's defaults: they share the port (SO_REUSEPORT) with any other
// program bound to it, where a second simulator must fail to start instead.
// A blocked send gives up like a stalled viewer's wait does.
void cameraSocketOptions(socket_t sock) {
    net::setCameraSocketOptions(static_cast<std::uintptr_t>(sock), kUnsentLimitBytes,
                                static_cast<int>(kWriteTimeoutSeconds));
}

}  // namespace

std::string partHeader(std::size_t jpegBytes) {
    return std::string("--") + kStreamBoundary + "\r\nContent-Type: image/jpeg\r\nContent-Length: " +
           std::to_string(jpegBytes) + "\r\n\r\n";
}

void installCameraRoutes(httplib::Server& server, FrameHub& hub, EventLog& log) {
    web::installRequestGuard(server, [&log](const std::string& line) { log.write(line); });
    server.Get(kStreamPath, [&hub, &log](const httplib::Request& request, httplib::Response& response) {
        serveStream(request, response, hub, log);
    });
    server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (!response.body.empty()) return;  // a route's own reason
        const bool notFound = response.status == kNotFound;
        response.set_content(notFound ? "404 Not Found\n" : std::to_string(response.status) + "\n", "text/plain");
    });
}

CameraServer::CameraServer(FrameHub& hub, EventLog& log) : hub_(hub) {
    installCameraRoutes(server_, hub, log);
    // httplib owns and deletes the queue it is handed.
    server_.new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
    server_.set_read_timeout(kReadTimeoutSeconds);
    server_.set_write_timeout(kWriteTimeoutSeconds);
    server_.set_keep_alive_timeout(kKeepAliveSeconds);
    server_.set_socket_options(cameraSocketOptions);
}

CameraServer::~CameraServer() { stop(); }

bool CameraServer::start(const std::string& host, int port, std::string* error) {
    // Returns once it runs, so a stop right after the start (the controller port is taken) cannot be missed.
    port_ = web::serveInThread(server_, thread_, host, port);
    if (port_ <= 0) {
        if (error) *error = "cannot listen for viewers on " + text::printable(host) + ":" + std::to_string(port);
        return false;
    }
    return true;
}

void CameraServer::stop() {
    hub_.close();
    web::stopServing(server_, thread_);
}

}  // namespace sim
