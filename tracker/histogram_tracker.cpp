// Colour-histogram tracker: a dragged region's hue histogram, back-projected and
// followed with CamShift, steers the robot sideways first and then to and fro.

#include "histogram_tracker.hpp"

#include "gui.hpp"
#include "selection.hpp"
#include "trackers.hpp"

#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include <algorithm>
#include <array>
#include <iostream>
#include <optional>

namespace {

const char* const kHistogramWindow = "histogram";

// Pixels too grey or too dark carry no usable hue; the hue bounds exclude nothing.
const cv::Scalar kMaskLower(0, 30, 80);
const cv::Scalar kMaskUpper(180, 256, 256);
constexpr int kHueChannel = 0;
constexpr int kHueBins = 16;
constexpr std::array<float, 2> kHueRange{0, 180};
constexpr double kHistogramTop = 255;
constexpr double kBackProjectionScale = 1.0;

constexpr int kCamShiftIterations = 10;
constexpr double kCamShiftEpsilon = 1.0;
const cv::TermCriteria kCamShiftStop(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, kCamShiftIterations,
                                     kCamShiftEpsilon);

constexpr int kSmallestArea = 1;  // a window of this many pixels or fewer learns or searches nothing
constexpr int kLostAreaFactor = 3;
constexpr int kRecoveryDivisor = 6;
constexpr int kRecoveryRounding = 5;

// The box this step found, kept for lastFoundBox(); none on a step that did not track.
std::optional<cv::RotatedRect> foundBox;

const cv::Scalar kBoxColour(0, 255, 0);
const cv::Scalar kAxisColour(255, 0, 0);
constexpr int kBoxThickness = 3;

// The per-frame pictures of the frame's size. They keep their buffers between frames,
// which spares the system a fresh zeroed allocation of each on every frame.
struct HuePictures {
    cv::Mat hsv;
    cv::Mat mask;  ///< 255 where the hue is usable
    cv::Mat hue;
    cv::Mat backProjection;
};

void makeHuePictures(const cv::Mat& frame, HuePictures& pictures) {
    cv::cvtColor(frame, pictures.hsv, cv::COLOR_BGR2HSV);
    cv::inRange(pictures.hsv, kMaskLower, kMaskUpper, pictures.mask);
    cv::extractChannel(pictures.hsv, pictures.hue, kHueChannel);
}

void learnHistogram(const HuePictures& pictures, const cv::Rect& region) {
    const cv::Mat hue = pictures.hue(region);
    const float* ranges[] = {kHueRange.data()};
    cv::calcHist(&hue, 1, &kHueChannel, pictures.mask(region), hueHistogram, 1, &kHueBins, ranges, true, false);
    cv::normalize(hueHistogram, hueHistogram, 0, kHistogramTop, cv::NORM_MINMAX);
}

// A selection may reach beyond the picture (released outside the window): only the
// part inside is learned, and a part of a pixel or none learns nothing.
void takeTarget(const cv::Rect& taken, const HuePictures& pictures) {
    trackWindow = clipToFrame(taken, pictures.hue);
    trackingActive = trackWindow.area() > kSmallestArea;
    if (!trackingActive) return;
    learnedArea = trackWindow.area();
    learnHistogram(pictures, trackWindow);
}

cv::Point toPixel(cv::Point2f p) { return {cvRound(p.x), cvRound(p.y)}; }

// The found box in green and its axis, from the middle of one side to the middle of the opposite one, in blue.
void drawBox(cv::Mat& frame, const std::array<cv::Point2f, 4>& corners) {
    for (size_t i = 0; i < corners.size(); ++i)
        cv::line(frame, toPixel(corners[i]), toPixel(corners[(i + 1) % corners.size()]), kBoxColour, kBoxThickness,
                 cv::LINE_8, 0);
    cv::line(frame, toPixel((corners[0] + corners[1]) * 0.5f), toPixel((corners[2] + corners[3]) * 0.5f),
             kAxisColour, kBoxThickness, cv::LINE_8, 0);
}

// One CamShift step from trackWindow; clears trackingActive when the target is lost.
void followTarget(cv::Mat& frame, HuePictures& pictures, int& steer) {
    // CamShift needs a window of positive size; the recovery below can leave none,
    // and a picture of another size can leave the old window outside.
    trackWindow = clipToFrame(trackWindow, pictures.hue);
    if (trackWindow.empty()) {
        trackingActive = false;
        return;
    }
    const float* ranges[] = {kHueRange.data()};
    cv::calcBackProject(&pictures.hue, 1, &kHueChannel, hueHistogram, pictures.backProjection, ranges,
                        kBackProjectionScale, true);
    cv::bitwise_and(pictures.backProjection, pictures.mask, pictures.backProjection);
    const cv::RotatedRect box = cv::CamShift(pictures.backProjection, trackWindow, kCamShiftStop);
    foundBox = box;
    if (trackWindow.area() <= kSmallestArea)
        trackWindow = recoverCollapsedWindow(trackWindow, pictures.backProjection.size());

    cv::cvtColor(pictures.backProjection, frame, cv::COLOR_GRAY2BGR);
    std::array<cv::Point2f, 4> corners;
    box.points(corners.data());
    drawBox(frame, corners);
    if (boxIsLost(box, learnedArea)) {
        trackingActive = false;
        return;
    }
    steer = steerTowardsPoint((corners[0] + corners[2]) * 0.5f, frame.size());
}

}  // namespace

void initHistogramTracker() {
    gui::namedWindow(kHistogramWindow, cv::WINDOW_NORMAL);
    gui::setMouseCallback(kHistogramWindow, onMouse, nullptr);
    std::cout << "mouse set" << std::endl;
    trackingActive = false;
}

void trackHistogram(cv::Mat& frame, int& steer) {
    steer = kStop;
    foundBox.reset();
    static HuePictures pictures;
    makeHuePictures(frame, pictures);

    cv::Rect taken;
    switch (takeSelection(taken)) {
    case Selection::Fresh:
        takeTarget(taken, pictures);
        break;
    case Selection::Dragging:
        drawLiveSelection(frame);
        trackingActive = false;
        break;
    case Selection::Taken:
        break;
    }
    if (trackingActive) followTarget(frame, pictures, steer);
    gui::imshow(kHistogramWindow, frame);
}

std::optional<cv::RotatedRect> lastFoundBox() { return foundBox; }

bool boxIsLost(const cv::RotatedRect& box, int learnedArea) {
    return cvRound(box.size.width) * cvRound(box.size.height) > kLostAreaFactor * learnedArea;
}

cv::Rect recoverCollapsedWindow(const cv::Rect& collapsed, cv::Size frameSize) {
    const int r = (std::min(frameSize.width, frameSize.height) + kRecoveryRounding) / kRecoveryDivisor;
    // Width and height grow with the corner's distance from the origin, not as 2r.
    const cv::Rect grown(collapsed.x - r, collapsed.y - r, collapsed.x + r, collapsed.y + r);
    return grown & cv::Rect(cv::Point(0, 0), frameSize);
}
