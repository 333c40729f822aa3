#include "recording.hpp"

#include "printable_text.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace sim {
namespace {

// Rates outside this range are what containers write when they know none.
constexpr double kLowestFps = 1.0;
constexpr double kHighestFps = 120.0;

}  // namespace

bool Recording::open(const std::string& path, std::string* error) {
    path_ = path;
    // FFmpeg says only "cannot open" for a missing file; the system says why.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        if (error) *error = "cannot read the video " + text::printable(path) + ": " + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(status.st_mode)) {
        if (error) *error = "cannot read the video " + text::printable(path) + ": it is a folder";
        return false;
    }
    if (!reopen()) {
        if (error) *error = "cannot read the video " + text::printable(path) + ": not a video file FFmpeg can decode";
        return false;
    }
    if (first_.empty()) {
        if (error) *error = "cannot read the video " + text::printable(path) + ": it holds no frame";
        return false;
    }
    const double stored = capture_.get(cv::CAP_PROP_FPS);
    fps_ = stored >= kLowestFps && stored <= kHighestFps ? stored : 0;
    return true;
}

bool Recording::reopen() {
    capture_.release();
    first_.release();
    if (!capture_.open(path_, cv::CAP_FFMPEG) || !capture_.read(first_) || first_.empty()) {
        first_.release();
        return capture_.isOpened();
    }
    firstPending_ = true;
    return true;
}

bool Recording::next(cv::Mat& picture) {
    if (!firstPending_) {
        if (capture_.read(frame_)) {
            frame_.copyTo(picture);
            return true;
        }
        // The end, or a frame that will not decode: from the start again.
        if (!reopen() || first_.empty()) return false;
    }
    firstPending_ = false;
    first_.copyTo(picture);
    return true;
}

}  // namespace sim
