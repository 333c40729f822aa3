#pragma once
// HOG template search (menu choice 4). The template is the HOG descriptor of a
// dragged region of the blurred grey frame; each frame, windows of the region's
// size are described the same way across a band of rows around where it was
// taken, and the close ones are painted white in "hog". It never steers.
//
// State: hogDescriptor, hogThreshold, hogTemplateRect, hogBandRow, hogTemplate,
// hogTemplateReady and hogFrameCount (selection.hpp).

#include <opencv2/core.hpp>

#include <vector>

/// Creates "hog" with its "threshold" trackbar and "bgr", and installs onMouse on "bgr".
void initHogTracker();

/// One frame: takes a selection, draws the live one, or searches; shows "bgr" and "hog".
/// Never touches the steering code.
void trackHog(cv::Mat& frame);

/// trackHog without the windows: fills grey with the picture "hog" shows (the blurred
/// grey frame, matches in white) and draws the live selection on frame.
void processHogFrame(cv::Mat& frame, cv::Mat& grey);

/// The HOG descriptor of region (8-bit grey, any size) resized to 128 x 128: an n x 1
/// CV_32F matrix, n the same for every region. Reallocates descriptor only when its
/// shape or type differs. With hogDescriptor's default parameters the patch kernel
/// (hog_kernel.hpp) makes it, within 1e-5 of hogDescriptor.compute; other parameters
/// go to compute itself.
void computePatchDescriptor(const cv::Mat& region, cv::Mat& descriptor);

/// The search windows of a frame of frameSize: hogTemplateRect's size, every 10 pixels,
/// in the ten band rows around hogBandRow, each wholly inside the frame; rows ascending,
/// columns ascending within a row. None when the template size is empty.
std::vector<cv::Rect> hogBandWindows(cv::Size frameSize);

/// The mean absolute difference between hogTemplate and each window's descriptor, at
/// the window's top-left corner of a CV_32F map of grey's size (0 elsewhere). Computed
/// in parallel over the windows; the same bits whatever the thread count.
cv::Mat computeHogDistances(const cv::Mat& grey, const std::vector<cv::Rect>& windows);

/// The match mask (CV_8U, grey's size): outlines, value 255 and 2 thick, of every band
/// window closer than threshold; with a threshold below 0.0001 only of the closest one,
/// and only when it is closer than 5.0. Empty (all 0) without a template.
cv::Mat searchHogWindows(const cv::Mat& grey, double threshold);
