// hue_mask_demo's hueMask at the edges of its band.

#include "hue_mask.hpp"
#include "pictures.hpp"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <iterator>

namespace {

cv::Vec3b toHsv(cv::Vec3b bgr) {
    const cv::Mat pixel(1, 1, CV_8UC3, cv::Scalar(bgr[0], bgr[1], bgr[2]));
    cv::Mat hsv;
    cv::cvtColor(pixel, hsv, cv::COLOR_BGR2HSV);
    return hsv.at<cv::Vec3b>(0, 0);
}

TEST(HueMask, BandEdges) {
    struct Case {
        const char* name;
        cv::Vec3b bgr;
        cv::Vec3b hsv;  // what the library makes of it: checks the case itself
        uchar expected;
    };
    const Case cases[] = {
        {"pure yellow", {0, 255, 255}, {30, 255, 255}, 255},
        {"pure red", {0, 0, 255}, {0, 255, 255}, 0},
        {"pure green", {0, 255, 0}, {60, 255, 255}, 0},
        {"saturation 99", {156, 255, 255}, {30, 99, 255}, 0},
        {"saturation 100", {155, 255, 255}, {30, 100, 255}, 255},
        {"value 99", {0, 99, 99}, {30, 255, 99}, 0},
        {"value 100", {0, 100, 100}, {30, 255, 100}, 255},
        {"hue 13", {0, 110, 255}, {13, 255, 255}, 0},
        {"hue 14", {0, 119, 255}, {14, 255, 255}, 255},
        {"hue 34", {0, 255, 221}, {34, 255, 255}, 255},
        {"hue 35", {0, 255, 212}, {35, 255, 255}, 0},
        {"white", {255, 255, 255}, {0, 0, 255}, 0},
    };
    // All cases in one picture, one pixel each, so the mask is made in one call as the demo makes it.
    cv::Mat picture(1, static_cast<int>(std::size(cases)), CV_8UC3);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        ASSERT_EQ(toHsv(cases[i].bgr), cases[i].hsv);
        picture.at<cv::Vec3b>(0, static_cast<int>(i)) = cases[i].bgr;
    }
    cv::Mat mask;
    hueMask(picture, mask);
    ASSERT_EQ(mask.type(), CV_8UC1);
    ASSERT_EQ(mask.size(), picture.size());
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(mask.at<uchar>(0, static_cast<int>(i)), cases[i].expected);
    }
}

TEST(HueMask, OnlyZeroAndFullOnARandomPicture) {
    const cv::Mat picture = demos_test::randomPicture({64, 48}, CV_8UC3, 7);
    cv::Mat mask;
    hueMask(picture, mask);
    ASSERT_EQ(mask.type(), CV_8UC1);
    const int full = cv::countNonZero(mask == 255);
    EXPECT_EQ(full + cv::countNonZero(mask == 0), picture.rows * picture.cols);
    EXPECT_GT(full, 0);
}

}  // namespace
