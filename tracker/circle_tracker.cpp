// Circle tracker: the first Hough circle steers the robot until it sits in the
// middle of the picture at the size of a target at the wanted distance.

#include "circle_tracker.hpp"

#include "gui.hpp"
#include "selection.hpp"
#include "trackbar.hpp"
#include "trackers.hpp"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <iostream>

namespace {

const char* const kCircleWindow = "circle";
const char* const kBgrWindow = "bgr";
constexpr int kThresholdMaximum = 255;

const cv::Size kBlurKernel(5, 5);
constexpr double kBlurSigma = 2.0;
constexpr double kInverseResolution = 2.0;
constexpr int kCentreDistanceDivisor = 8;  // of the row count
constexpr int kCannyAperture = 3;
constexpr bool kL2Gradient = false;

const cv::Scalar kMarkColour(0, 0, 255);
constexpr int kDotRadius = 3;
constexpr int kOutlineThickness = 3;

// The radius band of a target at the wanted distance, as fractions of the width.
constexpr int kNearRadiusDivisor = 16;
constexpr int kRadiusBandDivisor = 160;

// The sliders reach 0, which the circle search and Canny refuse: each threshold
// counts as at least 1 there, and the slider keeps its own value.
int atLeastOne(int threshold) { return std::max(threshold, 1); }

// Centres closer than an eighth of the height are one circle; at least a pixel,
// since the search refuses 0 (pictures under 8 rows).
double minCentreDistance(int rows) { return std::max(rows / kCentreDistanceDivisor, 1); }

void findCircles(const cv::Mat& grey, std::vector<cv::Vec3f>& circles) {
    circles.clear();  // the search leaves its output untouched when it finds nothing
    cv::HoughCircles(grey, circles, cv::HOUGH_GRADIENT, kInverseResolution, minCentreDistance(grey.rows),
                     atLeastOne(cannyThreshold), atLeastOne(houghThreshold), 0, 0);
}

// The edge picture that "circle" shows; Canny uses the search's own two thresholds.
void edgesOf(cv::Mat& grey) {
    const int upper = atLeastOne(cannyThreshold);
    cv::Canny(grey, grey, atLeastOne(upper / 2), upper, kCannyAperture, kL2Gradient);
}

// Marks every circle; the first one alone is printed and steers.
int markCircles(const std::vector<cv::Vec3f>& circles, cv::Mat& marked, int cols) {
    if (circles.empty()) {
        std::cout << "circle not found" << std::endl;
        return kStop;
    }
    int steer = kStop;
    for (size_t i = 0; i < circles.size(); ++i) {
        const cv::Point centre(cvRound(circles[i][0]), cvRound(circles[i][1]));
        const int radius = cvRound(circles[i][2]);
        cv::circle(marked, centre, kDotRadius, kMarkColour, cv::FILLED, cv::LINE_8, 0);
        cv::circle(marked, centre, radius, kMarkColour, kOutlineThickness, cv::LINE_8, 0);
        if (i == 0) {
            std::cout << "x = " << centre.x << " , radius = " << radius << std::endl;
            steer = steerByCircle(centre.x, radius, cols);
        }
    }
    return steer;
}

}  // namespace

void initCircleTracker() {
    gui::namedWindow(kCircleWindow, cv::WINDOW_NORMAL);
    bindTrackbar("canny threshold", kCircleWindow, &cannyThreshold, kThresholdMaximum);
    bindTrackbar("hough threshold", kCircleWindow, &houghThreshold, kThresholdMaximum);
}

void trackCircle(cv::Mat& frame, int& steer) {
    gui::imshow(kBgrWindow, frame);
    steer = kStop;
    // Kept between frames: a fresh picture of the frame's size on each would cost page faults.
    static cv::Mat marked;
    static std::vector<cv::Vec3f> circles;
    steer = processCircleFrame(frame, marked, circles);
    gui::imshow(kCircleWindow, marked);
}

int processCircleFrame(const cv::Mat& frame, cv::Mat& marked, std::vector<cv::Vec3f>& circles) {
    cv::Mat& grey = marked;  // grey, blurred, edges, then the marked edges
    cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
    cv::GaussianBlur(grey, grey, kBlurKernel, kBlurSigma, kBlurSigma, cv::BORDER_DEFAULT);
    findCircles(grey, circles);
    edgesOf(grey);
    cv::cvtColor(grey, marked, cv::COLOR_GRAY2BGR);
    return markCircles(circles, marked, frame.cols);
}

int steerByCircle(int centreX, int radius, int cols) {
    const int sideways = steerTowards(centreX, cols);
    if (sideways != kStop) return sideways;
    const int nearRadius = cols / kNearRadiusDivisor;
    if (radius < nearRadius) return kForward;
    if (radius > nearRadius + cols / kRadiusBandDivisor) return kBackward;
    return kStop;
}
