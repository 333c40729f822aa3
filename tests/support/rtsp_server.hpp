#pragma once
// An RTSP network camera for tests: GStreamer's RTSP server library on a
// loopback address, Motion JPEG over RTP of pictures drawn by the test, with an
// optional user and password (basic authentication), stopped and restarted on
// the same port like a camera that loses power.

#include <opencv2/core.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace rt_test {

class RtspServer {
public:
    /// Picture number index of the stream (0, 1, 2, ... since the server was made).
    using FrameSource = std::function<cv::Mat(int index)>;

    struct Options {
        std::string path = "/live";
        std::string user;      ///< with a password: clients must log in
        std::string password;
        double fps = 25.0;
    };

    RtspServer(FrameSource source, Options options, std::string host = "127.0.0.1");
    ~RtspServer();
    RtspServer(const RtspServer&) = delete;
    RtspServer& operator=(const RtspServer&) = delete;

    int port() const { return port_; }
    /// rtsp://[user:password@]host:port/path
    std::string url() const;
    /// Closes every client and stops listening.
    void stop();
    /// Listens again on the same port.
    void restart();
    /// Pictures handed to the encoder while a client was playing.
    int framesServed() const { return framesServed_; }
    /// The Transport header of the last SETUP a client sent ("RTP/AVP/TCP;..." over TCP).
    std::string lastTransport() const;

private:
    struct Impl;  // the GStreamer side

    void start();
    void pushFrames();

    FrameSource source_;
    Options options_;
    std::string host_;
    int port_ = 0;
    mutable std::mutex implMutex_;  // impl_ comes and goes with stop and restart
    std::unique_ptr<Impl> impl_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> framesServed_{0};
    int frameIndex_ = 0;
    std::thread pusher_;
};

}  // namespace rt_test
