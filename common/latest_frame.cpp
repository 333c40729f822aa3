#include "latest_frame.hpp"

#include "stop_request.hpp"

#include <utility>

namespace video {
namespace {
// A camera that has not sent its first picture may still be waking up: without
// reopening, its empty reads are retried after this pause for as long as the
// caller waits.
constexpr std::chrono::milliseconds kEmptyReadPause{10};
// Between two tries to open a camera that does not answer, so it costs no CPU.
constexpr std::chrono::milliseconds kReopenPause{200};
}  // namespace

LatestFrame::LatestFrame(Handover handover, CaptureOpener reopen)
    : handover_(handover), reopen_(std::move(reopen)) {}

LatestFrame::~LatestFrame() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (reader_.joinable()) reader_.join();
}

bool LatestFrame::start(const CaptureOpener& open) {
    if (reader_.joinable() || !open(capture_)) return false;
    reader_ = std::thread([this] { readLoop(); });
    return true;
}

Taken LatestFrame::take(cv::Mat& frame, std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, wait, [this] { return fresh_ || lossUnreported_ || state_ == State::kEnded; });
    // A picture from before a loss comes first, then the loss, then what came after it.
    if (lossUnreported_ && (!fresh_ || slotAfterLoss_)) {
        lossUnreported_ = false;
        return Taken::kLost;
    }
    if (fresh_) {
        // A copy, so that no buffer the caller holds is ever written by the reader.
        slot_.copyTo(frame);
        fresh_ = false;
        lock.unlock();
        changed_.notify_all();  // a reader that keeps every picture waits for this
        return Taken::kPicture;
    }
    switch (state_) {
    case State::kLost: return Taken::kLost;
    case State::kEnded: return Taken::kEnded;
    case State::kLive: break;
    }
    return Taken::kNothing;
}

void LatestFrame::readLoop() {
    // Ctrl+C and its kin are for the main thread; here they would only cut a
    // read short and pass for a lost camera.
    stop_request::blockForThisThread(true);
    cv::Mat picture;  // the buffer being read into; never one the caller can see
    bool delivered = false;
    while (true) {
        if (capture_.read(picture) && !picture.empty()) {
            delivered = true;
            if (!handOver(picture)) return;
        } else if (!delivered && !reopen_) {
            if (!pauseUnlessStopping(kEmptyReadPause)) return;
        } else if (!recover()) {
            return;
        }
    }
}

bool LatestFrame::handOver(cv::Mat& picture) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (handover_ == Handover::kEvery) changed_.wait(lock, [this] { return !fresh_ || stopping_; });
    if (stopping_) return false;
    // The old slot's buffer, taken or dropped, becomes the next one to read into.
    cv::swap(slot_, picture);
    fresh_ = true;
    slotAfterLoss_ = lossUnreported_;
    state_ = State::kLive;
    lock.unlock();
    changed_.notify_all();
    return true;
}

bool LatestFrame::recover() {
    if (!reopen_) {
        setState(State::kEnded);
        return false;
    }
    setState(State::kLost);
    capture_.release();
    while (!reopen_(capture_))
        if (!pauseUnlessStopping(kReopenPause)) return false;
    return pauseUnlessStopping(std::chrono::milliseconds::zero());
}

void LatestFrame::setState(State state) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        state_ = state;
        // Losses that come before the caller has heard of the first are told as one.
        if (state == State::kLost && !lossUnreported_) {
            lossUnreported_ = true;
            slotAfterLoss_ = false;
        }
    }
    changed_.notify_all();
}

bool LatestFrame::pauseUnlessStopping(std::chrono::milliseconds pause) {
    std::unique_lock<std::mutex> lock(mutex_);
    return !changed_.wait_for(lock, pause, [this] { return stopping_; });
}

}  // namespace video
