#pragma once
// A camera read on a thread of its own, so that a caller who spends longer on a
// picture than the camera takes to send the next one still works on the newest
// picture, instead of on the past piling up in the stream's buffers.

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace video {

/// Opens (or opens again) a camera into capture; false when it does not open.
using CaptureOpener = std::function<bool(cv::VideoCapture&)>;

/// What the reader does with pictures that arrive while the caller is busy.
enum class Handover {
    kNewest,  ///< keeps only the newest; older untaken pictures are dropped
    kEvery,   ///< keeps every one: the reader waits until each is taken before it reads on
};

/// What take() found.
enum class Taken {
    kPicture,  ///< a picture the caller has not had before
    kNothing,  ///< the camera is live but sent nothing new in time
    kLost,     ///< the camera stopped delivering; the reader is opening it again
    kEnded,    ///< the camera stopped delivering and there is no reopening: no picture follows
};

/// Owns one camera on a reader thread and hands its newest picture to one
/// caller. The thread touches nothing but the camera and the handover: no
/// window, no program state.
class LatestFrame {
public:
    /// reopen is how to open the camera again once it stops delivering; left
    /// empty, a camera that stops ends the stream (Taken::kEnded).
    explicit LatestFrame(Handover handover, CaptureOpener reopen = {});
    /// Stops the reader (after the read under way) and releases the camera.
    ~LatestFrame();
    LatestFrame(const LatestFrame&) = delete;
    LatestFrame& operator=(const LatestFrame&) = delete;

    /// Opens the camera with open, on the calling thread, and starts reading it;
    /// false when it does not open, or when it was started before.
    bool start(const CaptureOpener& open);

    /// Waits up to wait for a picture not taken before and copies it into frame
    /// (whose buffer is reused when the size fits). Returns early, without a
    /// picture, when the camera is lost or has ended. Every loss is told once
    /// (kLost), after the pictures from before it and before any from after it,
    /// however soon the camera was back; while it stays lost, every wait that
    /// ends without a picture says kLost.
    Taken take(cv::Mat& frame, std::chrono::milliseconds wait);

private:
    enum class State { kLive, kLost, kEnded };

    void readLoop();
    /// Puts picture in the slot, swapping buffers with it; false once stopping.
    bool handOver(cv::Mat& picture);
    /// After a failed read: reports the loss and opens the camera again; false
    /// when the reader is to end (no reopening, or stopping).
    bool recover();
    /// Sets the camera's state and wakes the caller; a loss is also kept until told.
    void setState(State state);
    /// Sleeps for pause unless told to stop meanwhile; false when stopping.
    bool pauseUnlessStopping(std::chrono::milliseconds pause);

    const Handover handover_;
    const CaptureOpener reopen_;
    cv::VideoCapture capture_;  // used by the reader thread only, once started

    std::mutex mutex_;
    std::condition_variable changed_;
    cv::Mat slot_;                 // the newest picture read
    bool fresh_ = false;           // slot_ holds a picture the caller has not taken
    bool lossUnreported_ = false;  // the camera was lost since take() last said so
    bool slotAfterLoss_ = false;   // slot_ was read after that loss
    State state_ = State::kLive;
    bool stopping_ = false;

    std::thread reader_;
};

}  // namespace video
