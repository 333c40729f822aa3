// Tracker 5 as the frame loop drives it: selections made through onMouse, frames
// handed to the per-frame step, and what it steers, prints and draws.

#include "selection.hpp"
#include "surf_tracker.hpp"
#include "texture.hpp"
#include "trackers.hpp"

#include <gtest/gtest.h>
#include <opencv2/highgui.hpp>
#include <opencv2/imgproc.hpp>

#include <sstream>

namespace {

const cv::Size kFrame(640, 480);
const cv::Rect kTemplateRect(240, 180, 160, 120);  // centred on (320, 240)
constexpr float kCentreTolerance = 2.0f;

cv::Mat bgrOf(const cv::Mat& grey) {
    cv::Mat bgr;
    cv::cvtColor(grey, bgr, cv::COLOR_GRAY2BGR);
    return bgr;
}

// A window onto a larger texture: its content moves by shift against the window at no shift.
class Scene {
public:
    Scene() : texture_(feature_pictures::textured(kFrame + cv::Size(2 * kMargin, 2 * kMargin))) {}

    cv::Mat frame(cv::Point shift = {0, 0}) const {
        return bgrOf(texture_(cv::Rect(cv::Point(kMargin, kMargin) - shift, kFrame)).clone());
    }

    // The same with mild sensor noise, so no descriptor matches another exactly.
    cv::Mat noisyFrame(cv::Point shift, int seed) const {
        cv::Mat f = frame(shift);
        cv::Mat noise(f.size(), CV_16SC3);
        cv::RNG(seed).fill(noise, cv::RNG::NORMAL, 0, kNoiseSigma);
        cv::Mat sum;
        cv::add(f, noise, sum, cv::noArray(), CV_16SC3);
        sum.convertTo(f, CV_8UC3);
        return f;
    }

private:
    static constexpr int kMargin = 80;
    static constexpr double kNoiseSigma = 2.0;
    cv::Mat texture_;
};

void press(cv::Point p) { onMouse(cv::EVENT_LBUTTONDOWN, p.x, p.y, cv::EVENT_FLAG_LBUTTON, nullptr); }
void release(cv::Point p) { onMouse(cv::EVENT_LBUTTONUP, p.x, p.y, 0, nullptr); }

void select(const cv::Rect& r) {
    press(r.tl());
    release(r.br());
}

struct Step {
    SurfFrame result;
    int steer = -1;
    std::string printed;
    cv::Mat frame;  // as drawn on
};

Step step(const cv::Mat& input) {
    Step s;
    s.frame = input.clone();
    std::ostringstream out;
    s.result = processSurfFrame(s.frame, s.steer, out);
    s.printed = out.str();
    return s;
}

// Takes a template from frame: the selection, then the frame that takes it.
void takeTemplateFrom(const cv::Mat& frame, const cv::Rect& selection) {
    select(selection);
    const Step taking = step(frame);
    ASSERT_EQ(taking.steer, kStop);
    ASSERT_FALSE(taking.result.tracked);
    ASSERT_TRUE(taking.printed.empty());
}

class SurfTrackerTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetTrackerState();
        createSurfDetector();
    }
    void TearDown() override { resetTrackerState(); }
};

TEST(SurfSteering, TableAtTheBoundsOfTheDeadBands) {
    struct Case {
        cv::Point2f centre;
        cv::Size frame;
        int steer;
    };
    const cv::Size wide(641, 481);  // halves 320 and 240, as for 640 x 480
    const Case cases[] = {
        {{309.9f, 240}, kFrame, kLeft},      {{310, 240}, kFrame, kStop},  {{330, 240}, kFrame, kStop},
        {{330.1f, 240}, kFrame, kRight},     {{320, 229.9f}, kFrame, kForward}, {{320, 230}, kFrame, kStop},
        {{320, 250}, kFrame, kStop},         {{320, 250.1f}, kFrame, kBackward},
        {{100, 100}, kFrame, kLeft},         // up and left: the horizontal wins
        {{600, 470}, kFrame, kRight},        {{310, 100}, kFrame, kForward}, {{330, 400}, kFrame, kBackward},
        {{309.9f, 240}, wide, kLeft},        {{310, 240}, wide, kStop},    {{330, 240}, wide, kStop},
        {{330.1f, 240}, wide, kRight},       {{320, 229.9f}, wide, kForward}, {{320, 250.1f}, wide, kBackward},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.centre << " in " << c.frame);
        EXPECT_EQ(steerTowardsPoint(c.centre, c.frame), c.steer);
    }
}

TEST(SurfGoodMatches, BelowThreeTimesTheLeastOrEqualToIt) {
    EXPECT_TRUE(isGoodMatch(0.37, 0.125));
    EXPECT_FALSE(isGoodMatch(0.375, 0.125));
    EXPECT_TRUE(isGoodMatch(0.125, 0.125));
    EXPECT_TRUE(isGoodMatch(0.0, 0.0));  // a perfect match counts
    EXPECT_FALSE(isGoodMatch(0.01, 0.0));
}

TEST_F(SurfTrackerTest, FindsTheTemplateAgainInAShiftedFrameAndSteersToIt) {
    const Scene scene;
    takeTemplateFrom(scene.noisyFrame({0, 0}, 1), kTemplateRect);
    struct Case {
        const char* name;
        cv::Point shift;
        int steer;
    };
    const Case cases[] = {
        {"moved left", {-60, 10}, kLeft},        {"moved right", {70, -5}, kRight},
        {"moved up", {5, -50}, kForward},        {"moved down", {-8, 45}, kBackward},
        {"barely moved", {4, -3}, kStop},
    };
    int seed = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Step s = step(scene.noisyFrame(c.shift, seed++));
        ASSERT_TRUE(s.result.tracked);
        ASSERT_EQ(s.result.outline.size(), 4u);
        const cv::Point2f expected = (cv::Point2f(kTemplateRect.tl()) + cv::Point2f(kTemplateRect.br())) * 0.5f +
                                     cv::Point2f(c.shift);
        EXPECT_LT(cv::norm(s.result.centre - expected), kCentreTolerance);
        EXPECT_EQ(s.steer, c.steer);
        EXPECT_GT(s.result.minDist, 0.0);
        std::ostringstream line;
        line << s.result.minDist << " - " << s.result.maxDist << "\n";
        EXPECT_EQ(s.printed, line.str());
        // The match view: the template, then the grey frame beside it.
        EXPECT_EQ(s.result.matchView.size(), cv::Size(kTemplateRect.width + kFrame.width, kFrame.height));
        // The red centre mark on the frame.
        const cv::Point mark(cvRound(s.result.centre.x), cvRound(s.result.centre.y));
        EXPECT_EQ(s.frame.at<cv::Vec3b>(mark), cv::Vec3b(0, 0, 255));
    }
}

TEST_F(SurfTrackerTest, AnExactCopyOfTheTemplateIsTrackedThoughItsLeastDistanceIsZero) {
    const Scene scene;
    takeTemplateFrom(scene.frame(), kTemplateRect);
    const Step s = step(scene.frame({-60, 0}));
    EXPECT_EQ(s.result.minDist, 0.0);
    EXPECT_GE(s.result.goodMatches, 4);
    ASSERT_EQ(s.result.outline.size(), 4u);
    EXPECT_LT(cv::norm(s.result.centre - cv::Point2f(260, 240)), kCentreTolerance);
    EXPECT_EQ(s.steer, kLeft);
}

// The template's features are kept from frame to frame: a new selection of the
// same size (which the old template's memory takes) must be described afresh.
TEST_F(SurfTrackerTest, ANewTemplateOfTheSameSizeReplacesTheOldOnesFeatures) {
    const Scene scene;
    const cv::Rect other = kTemplateRect + cv::Point(100, -40);
    const cv::Mat later = scene.frame({-30, 8});
    takeTemplateFrom(scene.frame(), kTemplateRect);
    const Step first = step(later);
    ASSERT_TRUE(first.result.tracked);
    takeTemplateFrom(scene.frame(), other);
    const Step replaced = step(later);

    resetTrackerState();
    createSurfDetector();
    takeTemplateFrom(scene.frame(), other);
    const Step fresh = step(later);
    ASSERT_EQ(fresh.result.outline.size(), 4u);
    EXPECT_EQ(replaced.printed, fresh.printed);
    EXPECT_EQ(replaced.result.goodMatches, fresh.result.goodMatches);
    EXPECT_EQ(replaced.result.outline, fresh.result.outline);
    EXPECT_EQ(replaced.steer, fresh.steer);
    EXPECT_NE(replaced.result.outline, first.result.outline);
}

TEST_F(SurfTrackerTest, WithoutKeypointsItPrints100And0AndStops) {
    const cv::Mat flat(kFrame, CV_8UC3, cv::Scalar(90, 90, 90));
    const Scene scene;
    struct Case {
        const char* name;
        cv::Mat templateFrame;
        cv::Rect selection;
        cv::Mat frame;
    };
    const Case cases[] = {
        {"flat template", flat, kTemplateRect, scene.frame()},
        {"flat frame", scene.frame(), kTemplateRect, flat},
        {"click without dragging: a 1 x 1 template", scene.frame(), {300, 200, 1, 1}, scene.frame()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetTrackerState();
        createSurfDetector();
        takeTemplateFrom(c.templateFrame, c.selection);
        EXPECT_EQ(surfTemplate.size(), c.selection.size());
        const Step s = step(c.frame);
        EXPECT_TRUE(s.result.tracked);
        EXPECT_EQ(s.printed, "100 - 0\n");
        EXPECT_EQ(s.steer, kStop);
        EXPECT_TRUE(s.result.outline.empty());
        EXPECT_FALSE(s.result.matchView.empty());
    }
}

// A frame with a few separate blobs, so a template around one of them has a keypoint or two.
cv::Mat blobFrame() {
    cv::Mat grey(kFrame, CV_8U, cv::Scalar(60));
    const cv::Point centres[] = {{320, 240}, {100, 100}, {540, 380}, {120, 400}, {520, 90}};
    for (const cv::Point& c : centres) cv::circle(grey, c, 12, cv::Scalar(220), cv::FILLED, cv::LINE_AA);
    cv::GaussianBlur(grey, grey, cv::Size(0, 0), 3.0);
    return bgrOf(grey);
}

TEST_F(SurfTrackerTest, FewerThanFourGoodMatchesDrawNoOutlineAndStop) {
    const cv::Mat frame = blobFrame();
    takeTemplateFrom(frame, {280, 200, 80, 80});
    const Step s = step(frame);
    ASSERT_TRUE(s.result.tracked);
    EXPECT_GE(s.result.goodMatches, 1);
    EXPECT_LT(s.result.goodMatches, 4);
    EXPECT_TRUE(s.result.outline.empty());
    EXPECT_EQ(s.steer, kStop);
    EXPECT_FALSE(s.result.matchView.empty());  // "surf" still shows the matches
}

TEST_F(SurfTrackerTest, SelectionStatesAndTheTemplate) {
    const Scene scene;
    const cv::Mat frame = scene.frame();

    // Before any selection: the plain frame, nothing printed, stop.
    Step s = step(frame);
    EXPECT_EQ(s.steer, kStop);
    EXPECT_FALSE(s.result.tracked);
    EXPECT_TRUE(s.printed.empty());
    EXPECT_EQ(cv::norm(s.frame, frame, cv::NORM_INF), 0.0);

    // A drag in progress: the blue rectangle follows it.
    press({100, 100});
    onMouse(cv::EVENT_MOUSEMOVE, 200, 150, cv::EVENT_FLAG_LBUTTON, nullptr);
    s = step(frame);
    EXPECT_EQ(s.steer, kStop);
    EXPECT_FALSE(s.result.tracked);
    EXPECT_EQ(s.frame.at<cv::Vec3b>(100, 150), cv::Vec3b(255, 0, 0));
    EXPECT_TRUE(surfTemplate.empty());

    // The release is taken on the next frame, which does nothing else.
    release({200, 150});
    s = step(frame);
    EXPECT_EQ(s.steer, kStop);
    EXPECT_FALSE(s.result.tracked);
    EXPECT_EQ(dragEnd, cv::Point(0, 0));
    ASSERT_EQ(surfTemplate.size(), cv::Size(100, 50));
    cv::Mat grey;
    cv::cvtColor(frame, grey, cv::COLOR_RGB2GRAY);
    EXPECT_EQ(cv::norm(surfTemplate, grey(cv::Rect(100, 100, 100, 50)), cv::NORM_INF), 0.0);

    // A release on the top row is never taken: the old template goes on being tracked.
    press({10, 10});
    release({50, 0});
    EXPECT_TRUE(step(frame).result.tracked);
    EXPECT_EQ(surfTemplate.size(), cv::Size(100, 50));

    // A release above the picture is not taken either: the rectangle stays drawn.
    press({10, 10});
    release({50, -20});
    s = step(frame);
    EXPECT_FALSE(s.result.tracked);
    EXPECT_EQ(s.frame.at<cv::Vec3b>(10, 10), cv::Vec3b(255, 0, 0));
    EXPECT_EQ(surfTemplate.size(), cv::Size(100, 50));
}

TEST_F(SurfTrackerTest, SelectionBeyondTheFrameIsClippedToIt) {
    const cv::Mat frame = Scene().frame();
    struct Case {
        const char* name;
        cv::Point from, to;
        cv::Size templateSize;
    };
    const Case cases[] = {
        {"past the right and bottom edges", {600, 400}, {900, 700}, {40, 80}},
        {"wholly outside keeps the last template", {700, 500}, {800, 600}, {40, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        press(c.from);
        release(c.to);
        EXPECT_EQ(step(frame).steer, kStop);
        EXPECT_EQ(surfTemplate.size(), c.templateSize);
    }
}

TEST_F(SurfTrackerTest, TrackSurfPrintsTheDistanceLineAndShowsItsWindows) {
    initSurfTracker();
    takeTemplateFrom(cv::Mat(kFrame, CV_8UC3, cv::Scalar(90, 90, 90)), kTemplateRect);
    cv::Mat frame = Scene().frame();
    int steer = -1;
    ::testing::internal::CaptureStdout();
    trackSurf(frame, steer);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "100 - 0\n");
    EXPECT_EQ(steer, kStop);
    EXPECT_GE(cv::getWindowProperty("surf", cv::WND_PROP_VISIBLE), 0.0);
}

}  // namespace
