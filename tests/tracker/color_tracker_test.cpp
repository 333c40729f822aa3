#include "selection.hpp"
#include "trackers.hpp"

#include <gtest/gtest.h>
#include <opencv2/highgui.hpp>
#include <opencv2/imgproc.hpp>

namespace {

const cv::Size kFrame(640, 480);
const cv::Scalar kOrange(0, 200, 255);  // hue 23, saturated and bright: inside 14..34
const cv::Scalar kBlue(255, 60, 0);     // out of the band
const cv::Scalar kGrey(90, 90, 90);

struct Blob {
    cv::Rect rect;
    cv::Scalar colour = kOrange;
};

// A rectangle of odd width centred on x.
cv::Rect centredAt(int x, int y, int halfWidth = 5) { return {x - halfWidth, y - halfWidth, 2 * halfWidth + 1, 2 * halfWidth + 1}; }

cv::Mat frameWith(const std::vector<Blob>& blobs) {
    cv::Mat frame(kFrame, CV_8UC3, kGrey);
    for (const Blob& blob : blobs) cv::rectangle(frame, blob.rect, blob.colour, cv::FILLED);
    return frame;
}

class ColorTrackerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initColorTracker(); }
    void SetUp() override { resetTrackerState(); }
};

TEST_F(ColorTrackerTest, SteersByTheLargestBlobAgainstTheDeadBand) {
    struct Case {
        const char* name;
        std::vector<Blob> blobs;
        int steer;
    };
    const Case cases[] = {
        {"far left", {{centredAt(100, 240)}}, kLeft},
        {"far right", {{centredAt(540, 240)}}, kRight},
        {"inside the band", {{centredAt(320, 240)}}, kStop},
        {"exactly W/2-10", {{centredAt(310, 240)}}, kStop},
        {"exactly W/2+10", {{centredAt(330, 240)}}, kStop},
        {"one past W/2-10", {{centredAt(309, 240)}}, kLeft},
        {"one past W/2+10", {{centredAt(331, 240)}}, kRight},
        {"straight above the middle", {{centredAt(320, 20)}}, kStop},
        {"no pixel in range", {{centredAt(100, 240), kBlue}}, kStop},
        // Equal sizes: the lower label wins, and labels follow the raster order.
        {"equal blobs, upper one first", {{centredAt(100, 400)}, {centredAt(540, 100)}}, kRight},
        {"largest beats a nearer small one", {{centredAt(300, 240, 2)}, {centredAt(560, 240, 20)}}, kRight},
        {"single pixel", {{cv::Rect(50, 50, 1, 1)}}, kLeft},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cv::Mat frame = frameWith(c.blobs);
        int steer = 99;
        trackColor(frame, steer);
        EXPECT_EQ(steer, c.steer);
    }
}

TEST_F(ColorTrackerTest, EmptyHueRangeStopsAndLeavesTheFrameUntouched) {
    minHue = 40;
    maxHue = 20;
    cv::Mat frame = frameWith({{centredAt(100, 240)}});
    const cv::Mat before = frame.clone();
    int steer = kRight;
    trackColor(frame, steer);
    EXPECT_EQ(steer, kStop);
    EXPECT_EQ(cv::norm(frame, before, cv::NORM_INF), 0.0);
}

TEST_F(ColorTrackerTest, HueBoundsAreInclusive) {
    // A pure hue-14 pixel (BGR 0, 119, 255 converts to H 14) is in 14..34 and not in 15..34.
    cv::Mat probe(1, 1, CV_8UC3, cv::Scalar(0, 119, 255)), hsv;
    cv::cvtColor(probe, hsv, cv::COLOR_BGR2HSV);
    ASSERT_EQ(hsv.at<cv::Vec3b>(0, 0)[0], 14);
    const cv::Scalar hue14(0, 119, 255);
    for (const auto& [lower, steerWanted] : {std::pair{14, kLeft}, std::pair{15, kStop}}) {
        SCOPED_TRACE(lower);
        minHue = lower;
        cv::Mat frame = frameWith({{centredAt(100, 240), hue14}});
        int steer = 99;
        trackColor(frame, steer);
        EXPECT_EQ(steer, steerWanted);
    }
}

TEST_F(ColorTrackerTest, SlidersSetTheHueBoundsWithoutAWarning) {
    testing::internal::CaptureStderr();
    initColorTracker();
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_EQ(warnings.find("deprecated"), std::string::npos) << warnings;
    EXPECT_EQ(cv::getTrackbarPos("min hue", "color"), 14);
    EXPECT_EQ(cv::getTrackbarPos("max hue", "color"), 34);
    cv::setTrackbarPos("min hue", "color", 50);
    cv::setTrackbarPos("max hue", "color", 0);
    EXPECT_EQ(minHue, 50);
    EXPECT_EQ(maxHue, 0);
}

}  // namespace
