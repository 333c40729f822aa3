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

/// Where the cells search (hogSearch kCells) looks in a frame: the band, the rows
/// that its windows cover across the whole width, is scaled by 128 / w across and
/// 128 / h down (w x h: hogTemplateRect's size), so that a window becomes the
/// 128 x 128 patch the template was described as. The windows lie on the scaled
/// band's grid of 8-pixel block steps, one step apart at the multiple of 8 nearest to
/// the 10-pixel step scaled (ties to the smaller), within the exact search's rows
/// and columns (a corner from hogBandRow - 50 to before hogBandRow + 50, x before
/// columns - w) and wholly inside the frame.
struct HogCellsLayout {
    cv::Rect band;                   ///< in the frame; empty when no window fits
    cv::Size scaledSize;             ///< the band's size once scaled
    cv::Size step;                   ///< between windows on the scaled band
    std::vector<cv::Point> corners;  ///< each window's top-left corner on the scaled band
    std::vector<cv::Rect> windows;   ///< the same windows in the frame, corners rounded; rows, then columns
};

/// The cells search's layout for a frame of frameSize; no windows when the template
/// size is empty.
HogCellsLayout hogCellsLayout(cv::Size frameSize);

/// The L2-Hys normalised blocks of hogDescriptor (16 x 16 at a stride of 8, each
/// 36 values) on a scaled band (CV_8UC1): one CV_32F row per block column, its blocks
/// top to bottom. Each block is the one cv::HOGDescriptor::compute puts in every
/// window that holds it, the gradient taken across the whole band. Computed in
/// parallel over the band's rows; the same bits whatever the thread count.
cv::Mat describeHogBand(const cv::Mat& scaledBand);

/// The cells search's distances: the mean absolute difference between hogTemplate and
/// each window's descriptor, the three 64 x 128 window descriptors at the window's
/// corner and 32 and 64 scaled pixels right of it read from describeHogBand, at the
/// window's corner in the frame of a CV_32F map of grey's size (0 elsewhere).
cv::Mat computeHogCellsDistances(const cv::Mat& grey, const HogCellsLayout& layout);

/// The match mask (CV_8U, grey's size): outlines, value 255 and 2 thick, of every band
/// window closer than threshold; with a threshold below 0.0001 only of the closest one,
/// and only when it is closer than 5.0. Empty (all 0) without a template. The windows
/// and their distances are the exact search's (hogBandWindows, computeHogDistances)
/// or, with hogSearch kCells and a window of at least 64 x 64, the cells search's
/// (hogCellsLayout, computeHogCellsDistances); a smaller window (a later selection
/// too small for a template) is searched exactly either way.
cv::Mat searchHogWindows(const cv::Mat& grey, double threshold);
