// threshold_demo's updateResult in each mode and the mode switching of keys c and a.

#include "pictures.hpp"
#include "threshold.hpp"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <string>
#include <utility>
#include <vector>

namespace {

/// Grey 0 to 255 along one row.
cv::Mat greyRamp() {
    cv::Mat ramp(1, 256, CV_8UC1);
    for (int x = 0; x < ramp.cols; ++x) ramp.at<uchar>(0, x) = static_cast<uchar>(x);
    return ramp;
}

/// Bars of rising contrast against a mid grey: after the blur their edges span a range
/// of gradient strengths, so different Canny thresholds keep different bars.
cv::Mat contrastBars() {
    constexpr int kBarWidth = 10;
    constexpr int kBars = 24;
    constexpr int kBase = 50;
    cv::Mat bars(40, 2 * kBars * kBarWidth, CV_8UC1, cv::Scalar(kBase));
    // Bar i covers columns 20i + 10 to 20i + 19 at grey 55 + 5i: bar 0 is columns 10 to 19 at 55,
    // bar 23 is columns 470 to 479 at 170. The steps from the base grey so run from 5 to 120.
    for (int i = 0; i < kBars; ++i)
        bars.colRange((2 * i + 1) * kBarWidth, (2 * i + 2) * kBarWidth).setTo(kBase + 5 * (i + 1));
    return bars;
}

// The expected edges, computed apart from the demo. The 3 by 3 blur, the aperture of 3 and the L1
// gradient (the last false) have to match updateResult, since the tests compare every pixel.
cv::Mat cannyOf(const cv::Mat& grey, double low, double high) {
    cv::Mat edges;
    cv::blur(grey, edges, cv::Size(3, 3));
    cv::Canny(edges, edges, low, high, 3, false);
    return edges;
}

using demos_test::same;

// The demo's state lives in variables outside the fixture, so values left by one test would reach
// the next. SetUp resets the slider, both modes and the result but not greyImage, which each test
// that calls update assigns first.
class ThresholdDemo : public ::testing::Test {
protected:
    void SetUp() override {
        thresholdValue = 1;
        cannyMode = false;
        adaptiveMode = false;
        resultImage.release();
    }

    /// Runs updateResult at slider position slider; returns what it printed.
    std::string update(int slider) {
        thresholdValue = slider;
        ::testing::internal::CaptureStdout();
        // The position argument is 0 for each slider value, so a result that follows the slider
        // has to come from thresholdValue.
        updateResult(0, nullptr);
        return ::testing::internal::GetCapturedStdout();
    }
};

TEST_F(ThresholdDemo, FixedThresholdWhitensValuesAboveTheSlider) {
    greyImage = greyRamp();
    // The comparison is strict: at 0 just grey 0 stays black, at 254 just 255 turns white, at 255
    // nothing does.
    for (const int slider : {1, 0, 100, 254, 255}) {
        SCOPED_TRACE(slider);
        EXPECT_EQ(update(slider), "threshold\n");
        ASSERT_EQ(resultImage.type(), CV_8UC1);
        for (int x = 0; x < 256; ++x) ASSERT_EQ(resultImage.at<uchar>(0, x), x > slider ? 255 : 0) << x;
    }
}

TEST_F(ThresholdDemo, CannyThresholdsAreTheSliderAndThreeTimesIt) {
    greyImage = contrastBars();
    cannyMode = true;
    for (const int t : {0, 10, 20, 50}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(update(t), "canny\n");
        EXPECT_TRUE(same(resultImage, cannyOf(greyImage, t, 3 * t)));
        // The bars tell these thresholds apart, so the check above could fail.
        const std::vector<std::pair<int, int>> others = {{t, 2 * t}, {t, 4 * t}, {t + 10, 3 * t + 30}};
        for (const auto& [low, high] : others) {
            // At t = 0 the first two pairs are 0 and 0, the very thresholds under test, and are
            // skipped; 10 and 30 remain. At t = 10 all three are checked: 10/20, 10/40 and 20/60.
            if (low != t || high != 3 * t) {
                EXPECT_FALSE(same(resultImage, cannyOf(greyImage, low, high)));
            }
        }
    }
}

TEST_F(ThresholdDemo, AdaptiveThresholdIgnoresTheSlider) {
    greyImage = demos_test::randomPicture({80, 60}, CV_8UC1, 3);
    adaptiveMode = true;
    cv::Mat expected;
    cv::adaptiveThreshold(greyImage, expected, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY, 15, 0);
    for (const int slider : {1, 128, 255}) {
        SCOPED_TRACE(slider);
        EXPECT_EQ(update(slider), "adaptive threshold\n");
        EXPECT_TRUE(same(resultImage, expected));
    }
}

TEST_F(ThresholdDemo, KeysCAndASwitchModesAsTheTableSays) {
    enum Mode { kFixed, kEdge, kAdaptive };
    struct Case {
        Mode from;
        int key;
        bool switched;
        Mode to;
    };
    // A mode's own key leads back to fixed, the other key goes straight to the other mode, and the
    // remaining keys, capital 'C' among them, change nothing and return false.
    const Case cases[] = {
        {kFixed, 'c', true, kEdge},        {kFixed, 'a', true, kAdaptive},
        {kEdge, 'c', true, kFixed},        {kEdge, 'a', true, kAdaptive},
        {kAdaptive, 'c', true, kEdge},     {kAdaptive, 'a', true, kFixed},
        {kFixed, 'x', false, kFixed},      {kEdge, 'C', false, kEdge},
        {kAdaptive, 27, false, kAdaptive}, {kEdge, '1', false, kEdge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " key " + std::to_string(c.key));
        cannyMode = c.from == kEdge;
        adaptiveMode = c.from == kAdaptive;
        EXPECT_EQ(switchMode(c.key), c.switched);
        EXPECT_EQ(cannyMode, c.to == kEdge);
        EXPECT_EQ(adaptiveMode, c.to == kAdaptive);
    }
}

}  // namespace
