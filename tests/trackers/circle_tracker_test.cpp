/*
 * Feeds drawn frames to the circle tracker at three levels: the bare steering rule, one processing
 * step that hands back its picture and circles, and the whole trackCircle call. Balls painted on a
 * plain background go in; the steering value, marked picture, circle list and captured console
 * text come out and are compared with expected values. The tracker's setup runs once before the
 * first test, and its state is reset before each test because the two thresholds are shared
 * variables that a test here changes.
 */
#include "circle_tracker.hpp"
#include "selection.hpp"
#include "trackers.hpp"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <sstream>
#include <string>
#include <vector>

namespace {

const cv::Size kFrame(640, 480);
const cv::Scalar kBackground(40, 40, 40);
const cv::Scalar kBall(0, 200, 255);
// Colours are in BGR order, so the last channel is red.
const cv::Vec3b kRed(0, 0, 255);

struct Ball {
    cv::Point centre;
    int radius;
};

// Balls are painted in list order, so a later one covers an earlier one where they overlap.
cv::Mat frameWith(const std::vector<Ball>& balls, cv::Size size = kFrame) {
    cv::Mat frame(size, CV_8UC3, kBackground);
    for (const Ball& ball : balls) cv::circle(frame, ball.centre, ball.radius, kBall, cv::FILLED);
    return frame;
}

struct Step {
    int steer;
    cv::Mat marked;  // what "circle" shows
    std::vector<cv::Vec3f> circles;
    std::string printed;
};

Step runStep(const cv::Mat& frame) {
    Step step;
    // GoogleTest allows one stdout capture at a time, so the capture opened here has to be
    // collected before another helper starts its own.
    testing::internal::CaptureStdout();
    step.steer = processCircleFrame(frame, step.marked, step.circles);
    step.printed = testing::internal::GetCapturedStdout();
    return step;
}

// A closing newline adds no empty last line: "a\n" gives one line and an empty text gives none, so
// the line count equals the number of printed lines.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Size and type are compared first because cv::norm needs matching pictures. The infinity norm is
// the largest single difference, so 0 means that no channel of any pixel differs.
bool sameBits(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

class CircleTrackerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initCircleTracker(); }
    void SetUp() override { resetTrackerState(); }
};

// The whole step with its windows; what it printed.
std::string trackCircleFrame(cv::Mat frame, int& steer) {
    // The frame comes in by value, but a cv::Mat copy shares its pixels, so a write by the tracker
    // would show in the caller's picture.
    testing::internal::CaptureStdout();
    trackCircle(frame, steer);
    return testing::internal::GetCapturedStdout();
}

TEST_F(CircleTrackerTest, NoCirclePrintsCircleNotFoundAndStops) {
    cv::Mat frame(kFrame, CV_8UC3, kBackground);
    // The rectangle has the ball's own colour, so only its shape can keep it from being taken for
    // a ball.
    cv::rectangle(frame, cv::Rect(100, 100, 200, 120), kBall, cv::FILLED);
    // Right after a frame that steered: nothing is carried over.
    int steer = 99;
    // rfind with start position 0 can match only at the very beginning, so this is a test for the
    // prefix.
    ASSERT_EQ(trackCircleFrame(frameWith({{{100, 240}, 42}}), steer).rfind("x = ", 0), 0u);
    ASSERT_EQ(steer, kLeft);
    EXPECT_EQ(trackCircleFrame(frame, steer), "circle not found\n");
    EXPECT_EQ(steer, kStop);

    // The same frame goes through the inner step as well, which gives access to the circle list
    // and the marked picture.
    const Step step = runStep(frame);
    EXPECT_EQ(step.printed, "circle not found\n");
    EXPECT_EQ(step.steer, kStop);
    EXPECT_TRUE(step.circles.empty());
    // The plain edge picture: the rectangle's outline, nothing red.
    ASSERT_EQ(step.marked.type(), CV_8UC3);
    cv::Mat red;
    // Equal lower and upper bounds select pure red alone; a grey or white edge pixel does not
    // count.
    cv::inRange(step.marked, cv::Scalar(kRed), cv::Scalar(kRed), red);
    EXPECT_EQ(cv::countNonZero(red), 0);
    // Reshaping to one channel makes the comparison yield a single-channel mask, the only kind
    // countNonZero accepts.
    EXPECT_GT(cv::countNonZero(step.marked.reshape(1) == 255), 0);
}

TEST_F(CircleTrackerTest, TheWholeStepSteersByTheBall) {
    struct Case {
        const char* name;
        Ball ball;
        int steer;
    };
    // The sideways test wins over the size test: a ball at x 150 with radius 34 is both left and
    // too small, and the answer is left. Only with x near 320 does the radius decide, 34 giving
    // forward and 70 backward.
    const Case cases[] = {
        {"far left", {{100, 240}, 42}, kLeft},
        {"far right", {{540, 240}, 42}, kRight},
        {"centred at the wanted size", {{320, 240}, 42}, kStop},
        {"centred and small: far away", {{320, 240}, 34}, kForward},
        {"centred and large: too near", {{320, 240}, 70}, kBackward},
        {"left and small: sideways first", {{150, 240}, 34}, kLeft},
        {"right and large: sideways first", {{500, 240}, 70}, kRight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cv::Mat frame = frameWith({c.ball});
        // A deep copy is needed here, since a plain assignment would share the pixels and the
        // comparison below would always succeed.
        const cv::Mat before = frame.clone();
        int steer = 99;
        const std::string printed = trackCircleFrame(frame, steer);
        EXPECT_EQ(steer, c.steer) << printed;
        EXPECT_EQ(printed.rfind("x = ", 0), 0u) << printed;
        EXPECT_TRUE(sameBits(frame, before)) << "the frame is only read";
    }
}

TEST_F(CircleTrackerTest, SteeringRuleAtTheBoundsOfBothBands) {
    struct Case {
        int cols;
        int centreX;
        int radius;
        int steer;
    };
    // The rows fit a place band of 10 pixels either side of the middle at every width, and a
    // radius band from W/16 to W/16 + W/160. For W 640 that is x 310 to 330 and radius 40 to 44;
    // for W 800 it is x 390 to 410 and radius 50 to 55.
    const Case cases[] = {
        {640, 309, 42, kLeft},     {640, 310, 42, kStop},     {640, 330, 42, kStop},
        {640, 331, 42, kRight},    {640, 320, 39, kForward},  {640, 320, 40, kStop},
        {640, 320, 44, kStop},     {640, 320, 45, kBackward}, {640, 309, 39, kLeft},
        {640, 331, 45, kRight},    {640, 331, 39, kRight},    {640, 309, 45, kLeft},
        {320, 149, 21, kLeft},     {320, 170, 20, kStop},     {320, 160, 19, kForward},
        {320, 160, 23, kBackward}, {800, 410, 55, kStop},     {800, 400, 56, kBackward},
        {800, 400, 49, kForward},  {800, 389, 50, kLeft},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "W " << c.cols << ", x " << c.centreX << ", r " << c.radius);
        EXPECT_EQ(steerByCircle(c.centreX, c.radius, c.cols), c.steer);
    }
}

TEST_F(CircleTrackerTest, SeveralCirclesAreAllMarkedAndOnlyTheFirstIsPrinted) {
    const std::vector<Ball> balls = {{{120, 120}, 45}, {{450, 150}, 55}, {{300, 360}, 40}};
    const Step step = runStep(frameWith(balls));
    ASSERT_EQ(step.circles.size(), balls.size());
    const std::vector<std::string> lines = linesOf(step.printed);
    ASSERT_EQ(lines.size(), 1u) << step.printed;
    // The order in which circles are found is not assumed: the expected line and steering are
    // built from whichever circle came first, not from the first ball drawn.
    const cv::Vec3f& first = step.circles[0];
    std::ostringstream expected;
    // Values are rounded before printing, so a circle at x 120.4 with radius 44.6 reads "x = 120 ,
    // radius = 45".
    expected << "x = " << cvRound(first[0]) << " , radius = " << cvRound(first[2]);
    EXPECT_EQ(lines[0], expected.str());
    EXPECT_EQ(step.steer, steerByCircle(cvRound(first[0]), cvRound(first[2]), kFrame.width));
    for (const Ball& ball : balls) {
        SCOPED_TRACE(testing::Message() << ball.centre);
        EXPECT_EQ(step.marked.at<cv::Vec3b>(ball.centre), kRed) << "a red dot at every centre";
    }
}

TEST_F(CircleTrackerTest, ThresholdsAtZeroNeitherCrashNorStickAfterTheSliderReturns) {
    const cv::Mat frame = frameWith({{{200, 240}, 50}});
    const Step before = runStep(frame);
    ASSERT_EQ(before.circles.size(), 1u);
    for (const auto& [canny, hough] : {std::pair{0, 100}, std::pair{200, 0}, std::pair{0, 0}, std::pair{1, 1}}) {
        SCOPED_TRACE(testing::Message() << "canny " << canny << ", hough " << hough);
        cannyThreshold = canny;
        houghThreshold = hough;
        ASSERT_NO_THROW(runStep(frame));
        // The step may work with another value internally but must not write it back to the shared
        // variable.
        EXPECT_EQ(cannyThreshold, canny) << "the slider keeps its value";
    }
    // The comparisons below hold only if these are the values that the first run used.
    cannyThreshold = 200;
    houghThreshold = 100;
    const Step after = runStep(frame);
    EXPECT_EQ(after.circles, before.circles);
    EXPECT_TRUE(sameBits(after.marked, before.marked));
    EXPECT_EQ(after.printed, before.printed);
}

TEST_F(CircleTrackerTest, MinimumCentreDistanceFollowsTheFrameHeight) {
    // Centres 75 apart: two circles where an eighth of the height is 60 (480 rows),
    // one where it is 90 (720 rows).
    struct Case {
        cv::Size size;
        size_t found;
    };
    for (const Case& c : {Case{{640, 480}, 2}, Case{{1280, 720}, 1}}) {
        SCOPED_TRACE(c.size);
        // Two radii of 30 take up 60 of the 75 pixels between the centres, so the balls do not
        // touch and each keeps a full outline.
        const Step step = runStep(frameWith({{{200, 200}, 30}, {{275, 200}, 30}}, c.size));
        EXPECT_EQ(step.circles.size(), c.found);
    }
}

TEST_F(CircleTrackerTest, TinyPicturesDoNotEndTheProgram) {
    // All three pictures have fewer than 8 rows, so an eighth of the height is 0 in whole numbers.
    for (const cv::Size size : {cv::Size(1, 1), cv::Size(7, 7), cv::Size(16, 3)}) {
        SCOPED_TRACE(size);
        Step step;
        ASSERT_NO_THROW(step = runStep(cv::Mat(size, CV_8UC3, kBackground)));
        EXPECT_EQ(step.steer, kStop);
        EXPECT_EQ(step.marked.size(), size);
    }
}

}  // namespace
