/*
 * Passes the newest encoded frame from a publisher to waiting viewers, which compare its number
 * with the last one they saw. Viewers share the frame by shared_ptr, so replacing it leaves one
 * still being sent intact.
 */
#include "frame_hub.hpp"

namespace web {

void FrameHub::publish(std::vector<unsigned char> jpeg) {
    auto frame = std::make_shared<EncodedFrame>();
    frame->jpeg = std::move(jpeg);
    {
        // Number and pointer change under one lock, so a waiter that sees the new number also gets
        // its frame.
        const std::lock_guard<std::mutex> lock(mutex_);
        frame->sequence = ++sequence_;
        latest_ = std::move(frame);
    }
    published_.notify_all();
}

std::shared_ptr<const EncodedFrame> FrameHub::waitNewer(std::uint64_t after, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // A viewer passing 7 wakes at 8, or gets 10 directly if three frames came meanwhile.
    const bool ready = published_.wait_for(lock, timeout, [&] { return closed_ || sequence_ > after; });
    if (!ready || closed_) return nullptr;
    return latest_;
}

void FrameHub::close() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
    }
    published_.notify_all();
}

bool FrameHub::closed() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
}

int FrameHub::viewerJoined() {
    const std::lock_guard<std::mutex> lock(mutex_);
    ++viewers_;
    return ++lastViewer_;
}

void FrameHub::viewerLeft() {
    const std::lock_guard<std::mutex> lock(mutex_);
    --viewers_;
}

int FrameHub::viewers() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return viewers_;
}

}  // namespace web
