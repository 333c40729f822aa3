#pragma once
// FFmpeg's own HTTP server as the camera: `ffmpeg -f mpjpeg -listen 1` serves a
// Motion JPEG stream of a test picture at any path, to one viewer, the way the
// streaming programs of small cameras do.

#include "process.hpp"

#include <opencv2/core.hpp>

#include <chrono>
#include <memory>
#include <string>

namespace rt_test {

class FfmpegMjpegServer {
public:
    /// Serves frames pictures of size at fps on host at a free port, under path
    /// (which may hold a query), then closes the stream. The picture: a dark
    /// background with an orange square left of the middle.
    FfmpegMjpegServer(std::string path, int frames, cv::Size size = {320, 240}, int fps = 25,
                      std::string host = "127.0.0.1");
    ~FfmpegMjpegServer();
    FfmpegMjpegServer(const FfmpegMjpegServer&) = delete;
    FfmpegMjpegServer& operator=(const FfmpegMjpegServer&) = delete;

    /// True once FFmpeg listens (without connecting: the one viewer is the program's).
    bool waitUntilListening(std::chrono::milliseconds timeout);
    /// http://host:port + path, the form CAMERA_ADDRESS takes for such a camera.
    std::string url() const;
    /// Ends the server and its stream at once.
    void stop();
    /// FFmpeg's own messages, for failed assertions.
    std::string log() const;

private:
    std::string host_;
    int port_;
    std::string path_;
    std::unique_ptr<Process> ffmpeg_;
};

}  // namespace rt_test
