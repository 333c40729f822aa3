#pragma once
// A network camera stand-in for tests: Motion JPEG over HTTP at
// /mjpg/video.mjpg on a loopback address, frames drawn by the test.

#include <opencv2/core.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace rt_test {

class MjpegServer {
public:
    /// Picture number index of the stream (0, 1, 2, ... since the server started).
    using FrameSource = std::function<cv::Mat(int index)>;

    /// Serves on host at a free port (or the given one), fps pictures a second.
    MjpegServer(FrameSource source, std::string host = "127.0.0.1", int port = 0, double fps = 25.0);
    ~MjpegServer();
    MjpegServer(const MjpegServer&) = delete;
    MjpegServer& operator=(const MjpegServer&) = delete;

    int port() const { return port_; }
    /// host:port, the form CAMERA_ADDRESS takes.
    std::string address() const { return host_ + ":" + std::to_string(port_); }
    /// While stalled, open streams stay connected but get no pictures.
    void stall(bool stalled) { stalled_ = stalled; }
    /// The next picture sent is damaged: its JPEG headers are kept, the coded
    /// picture data after them is garbage.
    void corruptNext() { corruptNext_ = true; }
    /// A request that asks for a range of bytes ("Range: bytes=0-", as FFmpeg
    /// sends) is refused with 416, as some cameras' servers do, instead of
    /// answered with the whole stream (the default). Counted in rangesRefused.
    void refuseRanges(bool refuse) { refuseRanges_ = refuse; }
    int rangesRefused() const { return rangesRefused_; }
    /// Drops every viewer and stops listening.
    void stop();
    /// Listens again on the same port.
    void restart();
    int framesServed() const { return framesServed_; }
    int viewers() const { return viewers_; }
    /// Streams asked for since the server was made: a viewer that reopens counts again.
    int streamsOpened() const { return streamsOpened_; }

private:
    void start();

    FrameSource source_;
    std::string host_;
    int port_;
    double fps_;
    std::atomic<bool> stalled_{false};
    std::atomic<bool> corruptNext_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> refuseRanges_{false};
    std::atomic<int> rangesRefused_{0};
    std::atomic<int> framesServed_{0};
    std::atomic<int> viewers_{0};
    std::atomic<int> streamsOpened_{0};
    std::atomic<int> frameIndex_{0};
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
};

/// A plain BGR picture with a filled circle: the usual test target.
cv::Mat pictureWithBall(cv::Size size, cv::Point centre, int radius, const cv::Scalar& ballBgr,
                        const cv::Scalar& backgroundBgr = cv::Scalar(40, 40, 40));

}  // namespace rt_test
