/*
 * Streams test-drawn pictures as multipart JPEG from an httplib server that listens on a thread of
 * its own. Each viewer's request installs a content provider, which the library calls again and
 * again, one picture per call, until it returns false. The test steers open streams through atomic
 * flags and reads atomic counters, because the handlers run on the library's threads. Stopping
 * raises a flag first so that open streams end and the listening thread can be joined.
 */
#include "mjpeg_server.hpp"

#include <httplib.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>

namespace rt_test {
namespace {
const char* const kBoundary = "testframe";
const char* const kStreamPath = "/mjpg/video.mjpg";
constexpr auto kStallStep = std::chrono::milliseconds(20);
constexpr int kJpegQuality = 90;
constexpr int kRangeNotSatisfiable = 416;

// Overwrites what follows the headers (the first third) with bytes that decode to
// nothing sensible, keeping the end-of-image marker.
void corrupt(std::vector<uchar>& jpeg) {
    constexpr uchar kGarbageSeed = 0x5a;
    uchar garbage = kGarbageSeed;
    // Written as i + 2 < size because size - 2 would wrap around for a tiny buffer. For 9000 bytes
    // it overwrites 3000 to 8997 and leaves the two-byte end marker.
    for (size_t i = jpeg.size() / 3; i + 2 < jpeg.size(); ++i) {
        // A fixed sequence modulo 256, so the damage is repeatable: 0x5a is followed by 0xD3, then
        // 0x54.
        garbage = static_cast<uchar>(garbage * 73 + 41);
        jpeg[i] = garbage == 0xFF ? 0x00 : garbage;  // no stray markers
    }
}
}  // namespace

MjpegServer::MjpegServer(FrameSource source, std::string host, int port, double fps)
    : source_(std::move(source)), host_(std::move(host)), port_(port), fps_(fps) {
    start();
}

MjpegServer::~MjpegServer() { stop(); }

void MjpegServer::start() {
    // stop() leaves this set, and a restarted server would end each stream at once if it stayed
    // so.
    stopping_ = false;
    server_ = std::make_unique<httplib::Server>();
    server_->Get(kStreamPath, [this](const httplib::Request& request, httplib::Response& response) {
        // Comes before the counters, so a refused request counts neither as a viewer nor as an
        // opened stream.
        if (request.has_header("Range") && refuseRanges_) {
            ++rangesRefused_;
            response.status = kRangeNotSatisfiable;
            return;
        }
        // The whole stream for any range; the HTTP library would refuse one of
        // a body of unknown length. The request is the server's own object.
        const_cast<httplib::Request&>(request).ranges.clear();
        ++viewers_;
        ++streamsOpened_;
        const auto period = std::chrono::duration<double>(1.0 / fps_);
        // Copied into the provider, so each viewer keeps its own schedule.
        auto next = std::chrono::steady_clock::now();
        response.set_content_provider(
            std::string("multipart/x-mixed-replace; boundary=") + kBoundary,
            [this, period, next](size_t, httplib::DataSink& sink) mutable {
                while (stalled_ && !stopping_) std::this_thread::sleep_for(kStallStep);
                // Tested after the stall loop, which a stop also leaves.
                if (stopping_) return false;
                // Sleeping until a fixed time keeps drawing and encoding from adding to the
                // period, 40 ms at 25 fps. After a stall the schedule lies in the past, so
                // pictures go out without a pause until it has caught up.
                std::this_thread::sleep_until(next);
                next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
                std::vector<uchar> jpeg;
                // The index is shared: two viewers split the numbers between them, and source_ may
                // then be called from two threads at once. It also runs on across a restart.
                cv::imencode(".jpg", source_(frameIndex_++), jpeg, {cv::IMWRITE_JPEG_QUALITY, kJpegQuality});
                // The exchange clears the request as it reads it, so one call damages one picture.
                if (corruptNext_.exchange(false)) corrupt(jpeg);
                const std::string head = std::string("--") + kBoundary + "\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                                         std::to_string(jpeg.size()) + "\r\n\r\n";
                if (!sink.write(head.data(), head.size()) ||
                    !sink.write(reinterpret_cast<const char*>(jpeg.data()), jpeg.size()) || !sink.write("\r\n", 2))
                    return false;
                ++framesServed_;
                return true;
            },
            [this](bool) { --viewers_; });
    });
    // The chosen port is stored, so a restart takes the other branch and keeps the address.
    if (port_ == 0)
        port_ = server_->bind_to_any_port(host_);
    else
        server_->bind_to_port(host_, port_);
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void MjpegServer::stop() {
    if (!server_) return;
    // Has to precede the join: the listening thread ends only after its open streams have, and a
    // stalled one would otherwise loop on.
    stopping_ = true;
    server_->stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
}

void MjpegServer::restart() {
    stop();
    start();
}

cv::Mat pictureWithBall(cv::Size size, cv::Point centre, int radius, const cv::Scalar& ballBgr,
                        const cv::Scalar& backgroundBgr) {
    cv::Mat picture(size, CV_8UC3, backgroundBgr);
    cv::circle(picture, centre, radius, ballBgr, cv::FILLED);
    return picture;
}

}  // namespace rt_test
