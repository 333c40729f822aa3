#pragma once
// The six tracking methods and the table through which the frame loop knows them.
//
// Every per-frame step sets steer to 0 first and then to at most one other code
// (0 stop, 1 forward, 2 backward, 3 left, 4 right); trackHog never receives it.
// A step may draw on or overwrite frame; pixels it needs later are deep copies.

#include <opencv2/core.hpp>

#include <array>

/// Steering codes a per-frame step leaves.
enum SteerCode : int { kStop = 0, kForward = 1, kBackward = 2, kLeft = 3, kRight = 4 };

/// Half-width of the band around the picture's middle in which a target counts as centred.
inline constexpr int kDeadBand = 10;

void initColorTracker();
void trackColor(cv::Mat& frame, int& steer);

void initHistogramTracker();
void trackHistogram(cv::Mat& frame, int& steer);

void initCircleTracker();
void trackCircle(cv::Mat& frame, int& steer);

void initHogTracker();
void trackHog(cv::Mat& frame);

void initSurfTracker();
void trackSurf(cv::Mat& frame, int& steer);

void initPhaseTracker();
void trackPhase(cv::Mat& frame, int& steer);

/// One row of the method menu.
struct TrackerMethodEntry {
    const char* menuLine;
    void (*setup)();
    void (*track)(cv::Mat& frame, int& steer);
    bool needsSelection;  ///< learns its target from a rectangle dragged in a window
};

/// Choices 1 to 6, in menu order.
extern const std::array<TrackerMethodEntry, 6> trackerMethods;

/// The entry for a menu choice, or nullptr for any choice outside 1 to 6.
const TrackerMethodEntry* findTrackerMethod(int choice);

/// Steering for a horizontal position: left when x is more than kDeadBand left of
/// the middle (cols / 2, truncated), right when more than kDeadBand right, else stop.
int steerTowards(int x, int cols);

/// Steering for a target point (unrounded) in a frame of frameSize: left or right
/// when x lies more than kDeadBand off cols / 2; inside that band, forward or
/// backward when y lies more than kDeadBand above or below rows / 2; else stop.
int steerTowardsPoint(cv::Point2f point, cv::Size frameSize);
