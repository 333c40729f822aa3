#pragma once
// The latest encoded picture, shared by every viewer of the camera stream. A
// viewer always takes the newest frame when it is ready for one, so a slow
// viewer skips frames instead of queueing them, and the renderer never waits.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace web {

struct EncodedFrame {
    std::uint64_t sequence = 0;  ///< 1 for the first frame published, then one more per frame
    std::vector<unsigned char> jpeg;
};

class FrameHub {
public:
    /// Replaces the latest frame and wakes every waiting viewer.
    void publish(std::vector<unsigned char> jpeg);

    /// The latest frame once its sequence is above after; nullptr when the hub
    /// closes or timeout passes first.
    std::shared_ptr<const EncodedFrame> waitNewer(std::uint64_t after, std::chrono::milliseconds timeout) const;

    /// Wakes every viewer for good; waitNewer returns nullptr from then on.
    void close();
    bool closed() const;

    /// Viewer bookkeeping: joining hands out the next viewer number (from 1).
    int viewerJoined();
    void viewerLeft();
    int viewers() const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable published_;
    std::shared_ptr<const EncodedFrame> latest_;
    std::uint64_t sequence_ = 0;
    bool closed_ = false;
    int viewers_ = 0;
    int lastViewer_ = 0;
};

}  // namespace web
