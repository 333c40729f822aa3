#pragma once
// Colour-histogram tracker (menu choice 2). The hue histogram of the saturated,
// bright pixels of a rectangle dragged in "histogram" is back-projected onto every
// frame and followed with CamShift; the robot turns until the found box is centred,
// then drives until it sits at mid height. A box that grows beyond three times the
// selection's area is a lost target.
//
// State: hueHistogram, trackWindow, learnedArea and trackingActive (selection.hpp).

#include <opencv2/core.hpp>

#include <optional>

/// Creates "histogram", installs onMouse on it, prints "mouse set", stops tracking.
void initHistogramTracker();

/// One frame: takes a selection, draws the live one, or follows the target; on tracked
/// frames frame becomes the back projection with the found box, whose centre (the
/// middle of its diagonal, unrounded) steers by steerTowardsPoint. Shows "histogram".
void trackHistogram(cv::Mat& frame, int& steer);

/// The box CamShift found on the last step, none when that step did not track: the
/// figure behind the drawn box and the steering, for tests.
std::optional<cv::RotatedRect> lastFoundBox();

/// True when the box, its sides rounded to whole pixels, covers more than three times
/// learnedArea.
bool boxIsLost(const cv::RotatedRect& box, int learnedArea);

/// Where the search goes on after CamShift collapsed its window to a pixel or none:
/// a larger window from the collapsed one's corner, clipped to the picture. Empty when
/// that corner lay on the left or top edge.
cv::Rect recoverCollapsedWindow(const cv::Rect& collapsed, cv::Size frameSize);
