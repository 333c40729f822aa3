// Hue-range colour tracker: the largest blob of pixels in the hue band steers
// the robot left or right until its centre sits within the dead band.

#include "gui.hpp"
#include "selection.hpp"
#include "trackbar.hpp"
#include "trackers.hpp"

#include <opencv2/imgproc.hpp>

#include <vector>

namespace {

const char* const kColorWindow = "color";
const char* const kBgrWindow = "bgr";
constexpr int kHueMaximum = 180;
constexpr int kMinSaturationValue = 100;
constexpr int kMaxSaturationValue = 255;
constexpr int kConnectivity = 8;
constexpr int kDotRadius = 3;
constexpr double kDotGrey = 127;

// The label with the most pixels; the lowest label among equals, 0 when there is no blob.
int largestLabel(const cv::Mat& labels, int labelCount) {
    std::vector<int> counts(static_cast<size_t>(labelCount), 0);
    for (int y = 0; y < labels.rows; ++y) {
        const int* row = labels.ptr<int>(y);
        for (int x = 0; x < labels.cols; ++x)
            if (row[x] > 0) ++counts[static_cast<size_t>(row[x])];
    }
    int best = 0;
    for (int label = 1; label < labelCount; ++label)
        if (counts[static_cast<size_t>(label)] > counts[static_cast<size_t>(best)]) best = label;
    return best;
}

}  // namespace

void initColorTracker() {
    gui::namedWindow(kColorWindow, cv::WINDOW_NORMAL);
    bindTrackbar("min hue", kColorWindow, &minHue, kHueMaximum);
    bindTrackbar("max hue", kColorWindow, &maxHue, kHueMaximum);
}

void trackColor(cv::Mat& frame, int& steer) {
    gui::imshow(kBgrWindow, frame);
    steer = kStop;

    // Working pictures keep their buffers from frame to frame: fresh ones would cost
    // the system a page fault per 4 KiB on every frame.
    static cv::Mat hsv, mask, labels;
    cv::cvtColor(frame, hsv, cv::COLOR_BGR2HSV);
    cv::inRange(hsv, cv::Scalar(minHue, kMinSaturationValue, kMinSaturationValue),
                cv::Scalar(maxHue, kMaxSaturationValue, kMaxSaturationValue), mask);

    const int labelCount = cv::connectedComponents(mask, labels, kConnectivity, CV_32S);
    mask = labels == static_cast<double>(largestLabel(labels, labelCount));

    // With no blob the background label is picked, so m00 is never 0.
    const cv::Moments m = cv::moments(mask, true);
    const cv::Point centre(static_cast<int>(m.m10 / m.m00), static_cast<int>(m.m01 / m.m00));
    cv::circle(mask, centre, kDotRadius, cv::Scalar(kDotGrey), cv::FILLED, cv::LINE_8, 0);
    gui::imshow(kColorWindow, mask);

    steer = steerTowards(centre.x, frame.cols);
}
