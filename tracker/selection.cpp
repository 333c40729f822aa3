/*
 * Turns mouse presses, moves and releases into a rectangle that a tracker picks up once, and holds
 * the state the trackers keep between frames. onMouse writes the rectangle and takeSelection hands
 * it over, with dragEnd.y as the signal between them. The rectangle is passed on unclipped, so a
 * tracker calls clipToFrame before cutting pixels out of a frame. resetTrackerState uses the same
 * constants as the definitions, so a reset matches a fresh start.
 */
#include "selection.hpp"

#include <opencv2/highgui.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace {
const cv::Point kNoPoint(-1, -1);
constexpr int kInitialMinHue = 14;
constexpr int kInitialMaxHue = 34;
constexpr int kInitialCannyThreshold = 200;
constexpr int kInitialHoughThreshold = 100;
constexpr int kInitialHogThreshold = 100;
const cv::Scalar kSelectionColour(255, 0, 0);
constexpr int kSelectionThickness = 1;
}  // namespace

cv::Point dragOrigin = kNoPoint;
cv::Point dragEnd = kNoPoint;
cv::Rect selectionRect;

int minHue = kInitialMinHue;
int maxHue = kInitialMaxHue;

cv::Mat hueHistogram;
cv::Rect trackWindow;
int learnedArea = 0;
bool trackingActive = false;

int cannyThreshold = kInitialCannyThreshold;
int houghThreshold = kInitialHoughThreshold;

cv::HOGDescriptor hogDescriptor;
int hogThreshold = kInitialHogThreshold;
cv::Rect hogTemplateRect;
int hogBandRow = 0;
cv::Mat hogTemplate;
bool hogTemplateReady = false;
int hogFrameCount = 0;
settings::HogSearch hogSearch = settings::HogSearch::kExact;

cv::Ptr<cv::Feature2D> surfDetector;
cv::Mat surfTemplate;

cv::Mat phasePatch;

namespace {

// The rectangle from the press point to (x, y), at least 1 x 1: it never
// mirrors to the left of or above the press point.
cv::Rect rectFromOrigin(int x, int y) {
    // With the press at (100, 80), a move to (160, 120) gives 60 x 40, and one to (70, 120) gives
    // 1 x 40.
    return {dragOrigin.x, dragOrigin.y, std::max(x - dragOrigin.x, 1), std::max(y - dragOrigin.y, 1)};
}

}  // namespace

void onMouse(int event, int x, int y, int flags, void* /*userData*/) {
    switch (event) {
    case cv::EVENT_LBUTTONDOWN:
        dragOrigin = {x, y};
        dragEnd = kNoPoint;
        selectionRect = {x, y, 1, 1};
        break;
    case cv::EVENT_MOUSEMOVE:
        // Without the button test, plain hovering after a release would change selectionRect
        // before takeSelection has copied it.
        if (flags & cv::EVENT_FLAG_LBUTTON) selectionRect = rectFromOrigin(x, y);
        break;
    case cv::EVENT_LBUTTONUP:
        dragEnd = {x, y};
        selectionRect = rectFromOrigin(x, y);
        break;
    default:
        break;
    }
}

Selection takeSelection(cv::Rect& taken) {
    if (dragEnd.y < 0) return Selection::Dragging;
    if (dragEnd.y == 0) return Selection::Taken;
    taken = selectionRect;
    // A y of 0 makes the next call answer Taken, so a tracker learns from each selection once.
    dragEnd = {0, 0};
    return Selection::Fresh;
}

void drawLiveSelection(cv::Mat& frame) {
    cv::rectangle(frame, selectionRect, kSelectionColour, kSelectionThickness, cv::LINE_8, 0);
}

cv::Rect clipToFrame(const cv::Rect& rect, const cv::Mat& frame) {
    // In a 640 x 480 frame, a 100 x 100 rect at (600, 450) is cut to 40 x 30.
    const cv::Rect clipped = rect & cv::Rect(0, 0, frame.cols, frame.rows);
    return clipped.empty() ? cv::Rect() : clipped;
}

void resetTrackerState() {
    dragOrigin = kNoPoint;
    dragEnd = kNoPoint;
    selectionRect = cv::Rect();
    minHue = kInitialMinHue;
    maxHue = kInitialMaxHue;
    hueHistogram.release();
    trackWindow = cv::Rect();
    learnedArea = 0;
    trackingActive = false;
    cannyThreshold = kInitialCannyThreshold;
    houghThreshold = kInitialHoughThreshold;
    hogDescriptor = cv::HOGDescriptor();
    hogThreshold = kInitialHogThreshold;
    hogTemplateRect = cv::Rect();
    hogBandRow = 0;
    hogTemplate.release();
    hogTemplateReady = false;
    hogFrameCount = 0;
    hogSearch = settings::HogSearch::kExact;
    // Leaves a null pointer, so createSurfDetector has to run again before the SURF tracker can
    // describe a picture.
    surfDetector.reset();
    surfTemplate.release();
    phasePatch.release();
}
