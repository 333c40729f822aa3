// hue_mask_demo: the pixels of a colour picture whose colour lies in an orange-to-yellow
// HSV band. Reads input.jpg from the working folder, writes the black-and-white mask
// to output.png and prints "see output.png", then shows a plain red window "red" of the
// picture's size until a key is pressed or the window is closed. Ends with -1, printing
// nothing, when input.jpg cannot be read, and with -1 and a line on standard error when
// output.png cannot be written.

#include "hue_mask.hpp"
#include "picture_file.hpp"
#include "window_wait.hpp"

#include <opencv2/core.hpp>
#include <opencv2/highgui.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <iostream>
#include <vector>

namespace {

const char* const kInputFile = "input.jpg";
const char* const kOutputFile = "output.png";
const char* const kWindow = "red";
const cv::Scalar kRed(0, 0, 255, 0);

}  // namespace

void hueMask(const cv::Mat& src, cv::Mat& dst) {
    cv::Mat hsv;
    cv::cvtColor(src, hsv, cv::COLOR_BGR2HSV, 0);
    cv::inRange(hsv, kBandLow, kBandHigh, dst);
}

#ifndef RT_DEMO_FUNCTIONS_ONLY  // the unit tests link the functions without the program
namespace {

/// True when the mask is now in kOutputFile. The encoder reports a file it cannot
/// open as false; anything the library raises on the way counts as failure too.
bool writeMask(const cv::Mat& mask) {
    try {
        return cv::imwrite(kOutputFile, mask, std::vector<int>());
    } catch (const cv::Exception&) {
        return false;
    }
}

}  // namespace

int main() {
    const cv::Mat picture = readPicture(kInputFile, cv::IMREAD_COLOR);
    if (picture.empty()) return -1;
    cv::Mat mask;
    hueMask(picture, mask);
    if (!writeMask(mask)) {
        std::cerr << "could not write " << kOutputFile << std::endl;
        return -1;
    }
    std::cout << "see " << kOutputFile << std::endl;

    cv::Mat redView(picture.rows, picture.cols, CV_8UC3);
    redView = kRed;
    cv::imshow(kWindow, redView);
    waitKeyOrClose(kWindow);
    return 0;
}
#endif
