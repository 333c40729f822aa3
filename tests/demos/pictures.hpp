#pragma once
// Small pictures and comparisons the demo tests share.

#include <opencv2/core.hpp>

namespace demos_test {

/// Uniform noise of the given type, the same for the same seed.
inline cv::Mat randomPicture(cv::Size size, int type, int seed) {
    cv::Mat picture(size, type);
    cv::RNG rng(seed);
    rng.fill(picture, cv::RNG::UNIFORM, 0, 256);
    return picture;
}

/// Same size, type and every element.
inline bool same(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

/// The mean of the three channels of an 8-bit BGR picture, truncated or rounded, one byte a pixel.
inline cv::Mat channelMean(const cv::Mat& bgr, bool rounded) {
    cv::Mat mean(bgr.size(), CV_8UC1);
    for (int i = 0; i < bgr.rows; ++i)
        for (int j = 0; j < bgr.cols; ++j) {
            const cv::Vec3b p = bgr.at<cv::Vec3b>(i, j);
            const int sum = p[0] + p[1] + p[2];
            mean.at<uchar>(i, j) = static_cast<uchar>(rounded ? (sum + 1) / 3 : sum / 3);
        }
    return mean;
}

}  // namespace demos_test
