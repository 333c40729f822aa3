// Phase-correlation tracker: a thresholded patch, found again in every frame
// through the Fourier transform, steers the robot left or right.

#include "phase_tracker.hpp"

#include "gui.hpp"
#include "phase_correlator.hpp"
#include "selection.hpp"
#include "trackers.hpp"

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {

const char* const kBgrWindow = "bgr";
const char* const kPhaseWindow = "phase corr";

constexpr double kThresholdTop = 255;
constexpr int kThresholdBlock = 15;
constexpr double kThresholdOffset = -5.0;  // brighter than the local mean by more than 5
constexpr double kUnitScale = 1.0 / 255.0;  // correlate 0 and 1, not 0 and 255
constexpr double kHalfPixel = 0.5;

const cv::Scalar kFoundColour(0, 0, 255);
constexpr int kFoundThickness = 2;

// The frame's pictures, kept between frames so that each is not a fresh allocation.
struct PhasePictures {
    cv::Mat grey;
    cv::Mat thresholded;
    cv::Mat patch;               ///< the patch that the correlator's reference was made from
    PhaseCorrelator correlator;  ///< holds the canvas's spectrum: made once per patch, not per frame
};

bool samePixels(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

// The canvas: black, with the patch at the top-left corner, as 0.0 and 1.0. It changes
// only with the patch or the picture's size, and so does its spectrum.
void prepareCanvas(cv::Size size, PhasePictures& pictures) {
    if (pictures.correlator.size() == size && samePixels(phasePatch, pictures.patch)) return;
    cv::Mat canvas = cv::Mat::zeros(size, CV_32F);
    phasePatch.convertTo(canvas(cv::Rect(cv::Point(0, 0), phasePatch.size())), CV_32F, kUnitScale);
    pictures.correlator.setReference(canvas);
    phasePatch.copyTo(pictures.patch);
}

std::optional<PhaseMatch> lastMatch;  // of the last step; none when it did not correlate

// A selection may reach beyond the picture (released outside the window): only the part
// inside becomes the patch, and a selection with no part inside leaves nothing to track.
void takePatch(const cv::Rect& taken, const cv::Mat& thresholded) {
    const cv::Rect region = clipToFrame(taken, thresholded);
    if (region.empty())
        phasePatch.release();
    else
        thresholded(region).copyTo(phasePatch);
}

// The patch's place in the thresholded picture; none when the patch no longer fits
// (a picture of another size) or the correlation gives no finite shift.
std::optional<cv::Rect> findPatch(const cv::Mat& thresholded, PhasePictures& pictures) {
    const cv::Rect patchArea(cv::Point(0, 0), phasePatch.size());
    if ((patchArea & cv::Rect(cv::Point(0, 0), thresholded.size())) != patchArea) return std::nullopt;
    prepareCanvas(thresholded.size(), pictures);
    cv::Mat current = pictures.correlator.pictureBuffer();  // the thresholded picture as 0.0 and 1.0
    thresholded.convertTo(current, CV_32F, kUnitScale);
    double response = 0;
    // cv::phaseCorrelate(current, canvas) with the canvas's half done once.
    const cv::Point2d shift = pictures.correlator.correlate(&response);
    lastMatch = PhaseMatch{shift, response};
    // A shift that is not a number has no place; converting it to pixels would be undefined.
    if (!std::isfinite(shift.x) || !std::isfinite(shift.y)) return std::nullopt;
    return cv::Rect(patchPosition(shift, thresholded.size()), phasePatch.size());
}

// The correlation is circular: a place before the picture's start is the same place
// counted back from its far side. Less than half a pixel before the start is the start
// itself: the peak's sub-pixel estimate scatters around 0 there, and wrapping -0.01 would
// move a target at the left or top edge to the right or bottom one.
int wrappedPlace(double place, int extent) {
    if (place < 0 && place > -kHalfPixel) return 0;
    if (place < 0) place += extent;
    return static_cast<int>(place);  // truncated toward zero
}

}  // namespace

void initPhaseTracker() {
    gui::namedWindow(kBgrWindow, cv::WINDOW_AUTOSIZE);
    gui::setMouseCallback(kBgrWindow, onMouse, nullptr);
}

void trackPhase(cv::Mat& frame, int& steer) {
    steer = kStop;
    static cv::Mat marked;
    const std::optional<cv::Rect> found = processPhaseFrame(frame, marked);
    if (found) {
        gui::imshow(kPhaseWindow, marked);
        steer = steerByPatch(*found, frame.cols);
    }
    gui::imshow(kBgrWindow, frame);
}

std::optional<cv::Rect> processPhaseFrame(cv::Mat& frame, cv::Mat& marked) {
    static PhasePictures pictures;
    lastMatch.reset();
    cv::Mat& thresholded = pictures.thresholded;
    // RGB, not BGR: the red and blue weights are swapped relative to the frame on purpose.
    cv::cvtColor(frame, pictures.grey, cv::COLOR_RGB2GRAY);
    cv::adaptiveThreshold(pictures.grey, thresholded, kThresholdTop, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY,
                          kThresholdBlock, kThresholdOffset);

    cv::Rect taken;
    switch (takeSelection(taken)) {
    case Selection::Fresh:
        takePatch(taken, thresholded);  // correlation starts on the next frame
        return std::nullopt;
    case Selection::Dragging:
        drawLiveSelection(frame);
        return std::nullopt;
    case Selection::Taken:
        break;
    }
    if (phasePatch.empty()) return std::nullopt;
    const std::optional<cv::Rect> found = findPatch(thresholded, pictures);
    if (!found) return std::nullopt;
    cv::cvtColor(thresholded, marked, cv::COLOR_GRAY2BGR);
    cv::rectangle(marked, *found, kFoundColour, kFoundThickness, cv::LINE_8, 0);
    return found;
}

std::optional<PhaseMatch> lastPhaseMatch() { return lastMatch; }

cv::Point patchPosition(cv::Point2d shift, cv::Size frameSize) {
    return {wrappedPlace(-shift.x, frameSize.width), wrappedPlace(-shift.y, frameSize.height)};
}

int steerByPatch(const cv::Rect& found, int cols) {
    const int centreX = (found.width + 2 * found.x) / 2;
    return steerTowards(centreX, cols);
}
