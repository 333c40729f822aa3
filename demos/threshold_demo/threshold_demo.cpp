// threshold_demo: a fixed threshold, an adaptive threshold and Canny edges of one grey picture.
// Loads vexa.jpg from the working folder and shows the result in the resizable window
// "binary". Its slider "threshold" sets the fixed threshold and the Canny thresholds
// (t and 3t); the adaptive threshold ignores it. Every recomputation prints its mode.
//   c    edge mode on, or back to the fixed threshold when it is on
//   a    adaptive mode on, or back to the fixed threshold when it is on
//   Esc  end (closing the window ends the program too)
// Ends with -1, printing nothing, when vexa.jpg cannot be read.

#include "threshold.hpp"
#include "picture_file.hpp"
#include "window_wait.hpp"

#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/highgui.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <iostream>

int thresholdValue = 1;
cv::Mat greyImage;
cv::Mat resultImage;
bool cannyMode = false;
bool adaptiveMode = false;

namespace {

const char* const kPictureFile = "vexa.jpg";
const char* const kWindow = "binary";
const char* const kTrackbar = "threshold";

constexpr int kSliderMax = 255;
constexpr double kWhite = 255.0;
constexpr int kEscKey = 27;
constexpr int kEdgeKey = 'c';
constexpr int kAdaptiveKey = 'a';

const cv::Size kBlurKernel(3, 3);
constexpr int kCannyRatio = 3;  // upper threshold = 3 x lower
constexpr int kSobelAperture = 3;
constexpr bool kL2Gradient = false;

constexpr int kAdaptiveBlock = 15;
constexpr double kAdaptiveOffset = 0.0;

}  // namespace

void updateResult(int, void*) {
    const int t = thresholdValue;
    if (cannyMode) {
        std::cout << "canny" << std::endl;
        cv::blur(greyImage, resultImage, kBlurKernel, cv::Point(-1, -1), cv::BORDER_DEFAULT);
        cv::Canny(resultImage, resultImage, t, kCannyRatio * t, kSobelAperture, kL2Gradient);
    } else if (adaptiveMode) {
        std::cout << "adaptive threshold" << std::endl;
        cv::adaptiveThreshold(greyImage, resultImage, kWhite, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY,
                              kAdaptiveBlock, kAdaptiveOffset);
    } else {
        std::cout << "threshold" << std::endl;
        cv::threshold(greyImage, resultImage, t, kWhite, cv::THRESH_BINARY);
    }
    cv::imshow(kWindow, resultImage);
}

bool switchMode(int key) {
    if (key == kEdgeKey) {
        cannyMode = !cannyMode;
        adaptiveMode = false;
    } else if (key == kAdaptiveKey) {
        adaptiveMode = !adaptiveMode;
        cannyMode = false;
    } else {
        return false;
    }
    return true;
}

#ifndef RT_DEMO_FUNCTIONS_ONLY  // the unit tests link the functions without the program
namespace {

/// The trackbar bound to thresholdValue, with updateResult as its callback. OpenCV 4
/// logs a deprecation warning for any bound variable; this one lives as long as the
/// program, so the warning is kept off the console.
void createThresholdTrackbar() {
    namespace logging = cv::utils::logging;
    const logging::LogLevel previous = logging::setLogLevel(logging::LOG_LEVEL_ERROR);
    cv::createTrackbar(kTrackbar, kWindow, &thresholdValue, kSliderMax, updateResult, nullptr);
    logging::setLogLevel(previous);
}

}  // namespace

int main() {
    const cv::Mat picture = readPicture(kPictureFile, cv::IMREAD_COLOR);
    if (picture.empty()) return -1;
    cv::cvtColor(picture, greyImage, cv::COLOR_BGR2GRAY, 0);
    cv::namedWindow(kWindow, cv::WINDOW_NORMAL);
    createThresholdTrackbar();
    updateResult(0, nullptr);

    for (auto key = waitKeyOrClose(kWindow); key && *key != kEscKey; key = waitKeyOrClose(kWindow))
        if (switchMode(*key)) updateResult(0, nullptr);
    return 0;
}
#endif
