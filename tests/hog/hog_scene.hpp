#pragma once
// The scene of the HOG tests and benchmark: a plain 640 x 480 frame with one
// 100 x 100 target whose blocky texture no plain window resembles.

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace hog_test {

inline const cv::Size kFrame(640, 480);
inline const cv::Size kTargetSize(100, 100);
inline const cv::Scalar kBackground(90, 90, 90);

/// Coloured 4 x 4 pixel cells, none white, the same on every call.
inline cv::Mat target() {
    constexpr int kCell = 4;
    constexpr int kBrightest = 230;  // white in the "hog" picture is left to match outlines
    cv::Mat cells(kTargetSize.height / kCell, kTargetSize.width / kCell, CV_8UC3);
    cv::RNG(7).fill(cells, cv::RNG::UNIFORM, 0, kBrightest);
    cv::Mat picture;
    cv::resize(cells, picture, kTargetSize, 0, 0, cv::INTER_NEAREST);
    return picture;
}

/// The plain frame with the target's top-left corner at topLeft; a target that
/// reaches beyond the frame is cut off there.
inline cv::Mat frameWithTarget(cv::Point topLeft) {
    cv::Mat frame(kFrame, CV_8UC3, kBackground);
    const cv::Rect placed = cv::Rect(topLeft, kTargetSize) & cv::Rect(cv::Point(0, 0), kFrame);
    target()(cv::Rect(placed.tl() - topLeft, placed.size())).copyTo(frame(placed));
    return frame;
}

}  // namespace hog_test
