// invert_demo: editing regions of a grey picture through views that share its pixels.
// Loads vexa.jpg from the working folder as grey, prints "W x H type", edits four
// 200 x 200 squares of its top-left 400 x 400 part (copy, flip, black fill, inversion),
// shows the result in the window "vexa" and ends on any key or when the window is
// closed. Ends with -1 when vexa.jpg cannot be read or is smaller than 400 x 400.

// myinvert checks its source in every build, Release included.
#undef NDEBUG
#include <cassert>

#include "invert.hpp"
#include "picture_file.hpp"
#include "window_wait.hpp"

#include <opencv2/core.hpp>
#include <opencv2/highgui.hpp>
#include <opencv2/imgcodecs.hpp>

#include <iostream>

namespace {

const char* const kPictureFile = "vexa.jpg";
const char* const kWindow = "vexa";

constexpr int kSide = 200;
const cv::Rect kRegionA(0, 0, kSide, kSide);          // top left: receives a copy of B
const cv::Rect kRegionB(kSide, kSide, kSide, kSide);  // bottom right: copied, then flipped
const cv::Rect kRegionC(0, kSide, kSide, kSide);      // bottom left: set to black
const cv::Rect kRegionD(kSide, 0, kSide, kSide);      // top right: inverted

constexpr int kFlipUpsideDown = 0;

}  // namespace

void myinvert(const cv::Mat& src, cv::Mat& dst) {
    assert(src.type() == CV_8UC1 && "grey image required by myinvert");
    // No-op when dst already fits, so a region view stays a view; anything else is
    // replaced rather than written past its end.
    dst.create(src.size(), CV_8UC1);
    for (int i = 0; i < src.rows; ++i) {
        const cv::Mat in = src.row(i);
        cv::Mat out = dst.row(i);
        for (int j = 0; j < src.cols; ++j) out.data[j] = static_cast<uchar>(~in.data[j]);
    }
}

void editRegions(cv::Mat& picture) {
    // The copy comes before the flip: A shows B as loaded, B the same block upside down.
    picture(kRegionB).copyTo(picture(kRegionA));
    cv::Mat regionB = picture(kRegionB);
    cv::flip(regionB, regionB, kFlipUpsideDown);
    picture(kRegionC).setTo(cv::Scalar(0, 0, 0, 0));
    cv::Mat regionD = picture(kRegionD);
    myinvert(regionD, regionD);
}

#ifndef RT_DEMO_FUNCTIONS_ONLY  // the unit tests link the functions without the program
int main() {
    cv::Mat picture = readPicture(kPictureFile, cv::IMREAD_GRAYSCALE);
    if (picture.empty()) return -1;
    std::cout << picture.cols << " x " << picture.rows << " " << picture.type() << std::endl;
    if (picture.cols < kEditedSquare.width || picture.rows < kEditedSquare.height) {
        std::cerr << "invert_demo needs a picture of at least " << kEditedSquare.width << " x "
                  << kEditedSquare.height << " pixels; " << kPictureFile << " is " << picture.cols << " x "
                  << picture.rows << std::endl;
        return -1;
    }
    editRegions(picture);
    cv::imshow(kWindow, picture);
    waitKeyOrClose(kWindow);
    return 0;
}
#endif
