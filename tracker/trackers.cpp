/*
 * Maps a menu choice to its setup and per-frame functions, and turns a target's position into a
 * steering code.
 */
#include "trackers.hpp"

namespace {
// trackHog never receives the steering code, so steer keeps what the loop left.
void trackHogOnly(cv::Mat& frame, int& /*steer*/) { trackHog(frame); }
}  // namespace

// Row order is the menu numbering: findTrackerMethod(5) reads index 4, so moving a row changes
// what a choice starts.
const std::array<TrackerMethodEntry, 6> trackerMethods = {{
    {"1. color", initColorTracker, trackColor, false},
    {"2. color histogram", initHistogramTracker, trackHistogram, true},
    {"3. regular shape (Hough Transform)", initCircleTracker, trackCircle, false},
    {"4. irregular shape (HOG Detector)", initHogTracker, trackHogOnly, true},
    {"5. feature detector (SURF Detector)", initSurfTracker, trackSurf, true},
    {"6. phase correlation (FFT)", initPhaseTracker, trackPhase, true},
}};

const TrackerMethodEntry* findTrackerMethod(int choice) {
    if (choice < 1 || choice > static_cast<int>(trackerMethods.size())) return nullptr;
    return &trackerMethods[static_cast<size_t>(choice - 1)];
}

// With cols 640 the middle is 320: x from 310 to 330 stops, 309 gives left and 331 right.
int steerTowards(int x, int cols) {
    const int middle = cols / 2;
    if (x < middle - kDeadBand) return kLeft;
    if (x > middle + kDeadBand) return kRight;
    return kStop;
}

// Sideways error is corrected first. In a 640 x 480 frame, (320, 229.5) gives forward, but (300,
// 229.5) gives left.
int steerTowardsPoint(cv::Point2f point, cv::Size frameSize) {
    const int middleX = frameSize.width / 2;
    const int middleY = frameSize.height / 2;
    if (point.x < middleX - kDeadBand) return kLeft;
    if (point.x > middleX + kDeadBand) return kRight;
    if (point.y < middleY - kDeadBand) return kForward;
    if (point.y > middleY + kDeadBand) return kBackward;
    return kStop;
}
