/*
 * Drives the colour-histogram tracker with simulated mouse events and drawn frames, and checks
 * what it learns, how it steers and when it gives the target up. A selection made through the
 * mouse helpers is only taken in by the next trackHistogram call, which learns and tracks on that
 * same frame, so tests select first and then run a step. The learned histogram, its area, the
 * search window and the tracking flag are shared variables that carry over from step to step. They
 * are therefore reset before each test, and again for each case where a loop selects anew. The
 * lost rule and the window recovery are also tested directly with hand-made boxes.
 */
#include "histogram_tracker.hpp"
#include "mouse_events.hpp"
#include "selection.hpp"
#include "trackers.hpp"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <vector>

namespace {

using trackers_test::moveHeld;
using trackers_test::press;
using trackers_test::release;
using trackers_test::select;

const cv::Size kFrame(640, 480);
const cv::Scalar kGrey(90, 90, 90);      // no saturation: outside the mask
const cv::Scalar kOrange(0, 200, 255);   // saturated and bright
// Saturation is (220 - 200) / 220 of 255, about 23.
const cv::Scalar kPale(200, 210, 220);   // saturation under 30: outside the mask
const cv::Vec3b kWhite(255, 255, 255);
const cv::Vec3b kBlack(0, 0, 0);
const cv::Vec3b kSelectionBlue(255, 0, 0);
// Rectangles compare by all four numbers, so a result must be exactly (0, 0, 0, 0) to equal this;
// being empty is not enough.
const cv::Rect kNoWindow;

// A square of odd side centred on centre, so that its centre of mass is that pixel.
cv::Rect squareAt(cv::Point centre, int halfSide = 15) {
    // With the default half side a square at (100, 240) starts at (85, 225) and is 31 pixels wide
    // and high.
    return {centre.x - halfSide, centre.y - halfSide, 2 * halfSide + 1, 2 * halfSide + 1};
}

cv::Mat frameWith(const cv::Rect& blob, const cv::Scalar& colour = kOrange) {
    cv::Mat frame(kFrame, CV_8UC3, kGrey);
    cv::rectangle(frame, blob, colour, cv::FILLED);
    return frame;
}

// The tracker draws into the picture it is given, so the same matrix is both input and output of a
// step.
struct Step {
    cv::Mat shown;  // what "histogram" shows: the frame after the step
    int steer;
};

Step runStep(const cv::Mat& input) {
    // The clone keeps the test's own picture untouched, so it can be compared with the result or
    // used for another step.
    Step step{input.clone(), 99};
    trackHistogram(step.shown, step.steer);
    return step;
}

bool showsCameraPicture(const Step& step, const cv::Mat& input) { return cv::norm(step.shown, input, cv::NORM_INF) == 0; }

class HistogramTrackerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Setup runs once for the whole suite, so its console text is caught here and kept in a
        // static member for the test that checks it.
        testing::internal::CaptureStdout();
        initHistogramTracker();
        setupPrinted_ = testing::internal::GetCapturedStdout();
    }
    void SetUp() override { resetTrackerState(); }

    // Selects the blob and lets the next frame learn it.
    Step learn(const cv::Rect& blob) {
        select(blob);
        // This frame both learns the selection and does the first tracking, so the search window
        // is already in place for the caller's next frame.
        const Step step = runStep(frameWith(blob));
        EXPECT_TRUE(trackingActive);
        return step;
    }

    static std::string setupPrinted_;
};

std::string HistogramTrackerTest::setupPrinted_;

TEST_F(HistogramTrackerTest, SetupPrintsMouseSet) { EXPECT_EQ(setupPrinted_, "mouse set\n"); }

TEST_F(HistogramTrackerTest, LearnsOnReleaseAndTracksOnTheSameFrame) {
    const cv::Rect blob = squareAt({100, 240});
    select(blob);
    const Step step = runStep(frameWith(blob));
    // The point (0, 0) stands for no finished drag, so a later frame does not learn the same
    // selection again.
    EXPECT_EQ(dragEnd, cv::Point(0, 0)) << "the selection is taken";
    EXPECT_TRUE(trackingActive);
    EXPECT_EQ(learnedArea, blob.area());
    ASSERT_EQ(hueHistogram.total(), 16u);
    EXPECT_EQ(hueHistogram.type(), CV_32F);
    double top = 0;
    cv::minMaxLoc(hueHistogram, nullptr, &top);
    // The fullest of the 16 bins is scaled to 255, which is why a blob of one hue comes out pure
    // white in the back projection.
    EXPECT_FLOAT_EQ(top, 255.0);
    EXPECT_EQ(step.steer, kLeft);
    // The back projection replaces the picture: the blob white (off the box's axis), the grey background black.
    EXPECT_EQ(step.shown.at<cv::Vec3b>(230, 92), kWhite);
    // at takes the row first: this is x 500, y 400, far outside the blob.
    EXPECT_EQ(step.shown.at<cv::Vec3b>(400, 500), kBlack);
}

TEST_F(HistogramTrackerTest, FollowsTheBlobAndSteersSidewaysBeforeToAndFro) {
    struct Case {
        const char* name;
        cv::Point centre;
        int steer;
    };
    // The dead band is 10 pixels either side of the middle, bounds included: x 310 to 330 and y
    // 230 to 250. The height counts only when x lies in its band, so (150, 100) gives left
    // although it is also high.
    const Case cases[] = {
        {"far left", {100, 240}, kLeft},
        {"far right", {540, 240}, kRight},
        {"centred", {320, 240}, kStop},
        {"high", {320, 100}, kForward},
        {"low", {320, 400}, kBackward},
        {"left and high: sideways first", {150, 100}, kLeft},
        {"right and low: sideways first", {500, 400}, kRight},
        {"x one left of the band", {309, 240}, kLeft},
        {"x on the left bound", {310, 240}, kStop},
        {"x on the right bound", {330, 240}, kStop},
        {"x one right of the band", {331, 240}, kRight},
        {"y one above the band", {320, 229}, kForward},
        {"y on the upper bound", {320, 230}, kStop},
        {"y on the lower bound", {320, 250}, kStop},
        {"y one below the band", {320, 251}, kBackward},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once per test, not per case, so without this the previous case's window and
        // histogram would still be in force.
        resetTrackerState();
        // Learned a little off the final place, so CamShift has to move to it.
        learn(squareAt(c.centre + cv::Point(4, -3)));
        // For the centre (310, 240) the window was learned around (314, 237); the answer is right
        // only if the box has moved onto the new square, since one pixel further left already
        // changes the steering.
        const Step step = runStep(frameWith(squareAt(c.centre)));
        EXPECT_TRUE(trackingActive);
        EXPECT_EQ(step.steer, c.steer);
    }
}

TEST_F(HistogramTrackerTest, SelectionsThatLearnAndSelectionsThatDoNot) {
    struct Case {
        const char* name;
        cv::Point from;
        cv::Point to;
        bool learned;
        int area;  // learnedArea after the frame
    };
    const cv::Point inBlob(90, 230);
    // The selection is cut to the picture before its area is taken: from (600, 440) only 40
    // columns and 40 rows remain of the 300 by 260 dragged. A press at (700, 500) leaves nothing
    // to learn.
    const Case cases[] = {
        {"a click without a drag", inBlob, inBlob, false, 0},
        {"one pixel wide, several high", inBlob, inBlob + cv::Point(1, 12), true, 12},
        {"released on row 0", inBlob, {120, 0}, false, 0},
        {"released above the picture", inBlob, {120, -20}, false, 0},
        {"released right of and below the picture", {600, 440}, {900, 700}, true, 40 * 40},
        {"pressed beyond the picture", {700, 500}, {800, 600}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetTrackerState();
        // The whole picture is orange, so a selection that is not learned fails because of its
        // place or size, never for lack of colour.
        cv::Mat input(kFrame, CV_8UC3, kOrange);
        press(c.from);
        moveHeld(c.to);
        release(c.to);
        const Step step = runStep(input);
        // A thin selection on a picture all of its colour is lost at once: learning is what counts here.
        EXPECT_EQ(learnedArea, c.area);
        EXPECT_EQ(hueHistogram.empty(), !c.learned);
        if (!c.learned) {
            EXPECT_FALSE(trackingActive);
            EXPECT_EQ(step.steer, kStop);
            // A back projection is grey, white or black, so an orange pixel here shows that the
            // camera picture was kept.
            EXPECT_EQ(step.shown.at<cv::Vec3b>(470, 630), input.at<cv::Vec3b>(470, 630)) << "not the back projection";
            EXPECT_EQ(runStep(input).steer, kStop) << "nothing is tracked later either";
        }
    }
}

TEST_F(HistogramTrackerTest, PressStopsTrackingUntilTheReleaseAndShowsTheLiveRectangle) {
    const cv::Rect learned = squareAt({100, 240});
    const cv::Rect moved = squareAt({540, 240});
    // Tracking must be running beforehand, otherwise the checks below could not show that the
    // press stops it.
    learn(learned);
    const cv::Mat input = frameWith(moved);
    press(moved.tl());
    moveHeld(moved.br());
    // Two frames with the button still down show that the pause lasts and that the first frame
    // does not use up the selection.
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        const Step step = runStep(input);
        EXPECT_FALSE(trackingActive);
        EXPECT_EQ(step.steer, kStop);
        const cv::Mat expected = input.clone();
        // The const above covers only the matrix header, so the pixels can still be drawn on.
        // Colour, thickness and line type must match the tracker's own drawing, as the comparison
        // allows no difference.
        cv::rectangle(expected, moved, cv::Scalar(kSelectionBlue), 1, cv::LINE_8, 0);
        EXPECT_TRUE(showsCameraPicture(step, expected)) << "the camera picture with the live rectangle";
    }
    release(moved.br());
    EXPECT_EQ(runStep(input).steer, kRight) << "the new selection is learned and tracked";
}

TEST_F(HistogramTrackerTest, BoxGrowingBeyondThreeTimesTheSelectionIsLost) {
    const cv::Rect blob = squareAt({100, 240}, 10);
    learn(blob);
    // The same colour now fills far more than the learned box.
    const cv::Mat wide = frameWith(squareAt({100, 240}, 60));
    // The learned square has 21 x 21 = 441 pixels, so the limit is 1323, while the orange area now
    // measures 121 x 121 = 14641.
    const Step losing = runStep(wide);
    EXPECT_FALSE(trackingActive);
    EXPECT_EQ(losing.steer, kStop);
    // The blob is back exactly where it was learned, yet tracking does not resume by itself.
    const Step after = runStep(frameWith(blob));
    EXPECT_EQ(after.steer, kStop) << "idle until a new selection";
    EXPECT_TRUE(showsCameraPicture(after, frameWith(blob)));
}

TEST_F(HistogramTrackerTest, LostRuleOnRoundedBoxSides) {
    struct Case {
        cv::Size2f size;
        bool lost;
    };
    // learnedArea 400: a box of 1200 pixels is still tracked, 1201 is lost.
    const Case cases[] = {
        {{30.f, 40.f}, false},   {{30.4f, 40.4f}, false}, {{30.5f, 40.f}, false},  // 30.5 rounds to 30
        {{31.5f, 40.f}, true},   {{1200.f, 1.f}, false},  {{1201.f, 1.f}, true},
        {{0.f, 0.f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size);
        // The sides are rounded before they are multiplied: 30.4 x 40.4 counts as 30 x 40 = 1200
        // and is kept, although the true product is about 1228. A half goes to the even number, so
        // 31.5 becomes 32 and 32 x 40 = 1280 is lost. A box of no size is not lost by this rule.
        EXPECT_EQ(boxIsLost(cv::RotatedRect({100.f, 100.f}, c.size, 0.f), 400), c.lost);
    }
}

TEST_F(HistogramTrackerTest, RecoveryOfACollapsedWindow) {
    struct Case {
        cv::Rect collapsed;
        cv::Rect recovered;
    };
    // r = (480 + 5) / 6 = 80; the new width and height are x + r and y + r.
    const Case cases[] = {
        {{200, 150, 1, 1}, {120, 70, 280, 230}},
        {{639, 479, 0, 1}, {559, 399, 81, 81}},
        {{50, 300, 1, 0}, {0, 220, 100, 260}},
        {{0, 479, 1, 1}, kNoWindow},
        {{100, 0, 1, 1}, kNoWindow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.collapsed);
        // The corner moves by r to the left and up, and the result is then cut to the picture.
        // From (50, 300) this gives x -30 with width 130, cut to 0 and 100, and y 220 with height
        // 380, cut to 260. At x 0 the window spans -80 to 0, so nothing is left of it; y 0 does
        // the same vertically.
        EXPECT_EQ(recoverCollapsedWindow(c.collapsed, kFrame), c.recovered);
    }
}

TEST_F(HistogramTrackerTest, EmptySearchWindowIsALostTargetNotACrash) {
    const cv::Rect blob = squareAt({20, 460});
    learn(blob);
    // What the recovery leaves for a window collapsed on the left edge.
    trackWindow = recoverCollapsedWindow({0, 479, 1, 1}, kFrame);
    // Makes sure that the step below really meets an empty window.
    ASSERT_TRUE(trackWindow.empty());
    const cv::Mat input = frameWith(blob);
    Step step;
    ASSERT_NO_THROW(step = runStep(input));
    EXPECT_FALSE(trackingActive);
    EXPECT_EQ(step.steer, kStop);
    EXPECT_TRUE(showsCameraPicture(step, input));
}

TEST_F(HistogramTrackerTest, WindowLeftOutsideBySmallerPictureIsLost) {
    learn(squareAt({500, 400}));
    // Rows come first, so this is 160 wide and 120 high, while the learned window starts at (485,
    // 385). The picture is orange throughout, so the loss comes from the window's place and not
    // from a missing colour.
    const cv::Mat small(120, 160, CV_8UC3, kOrange);
    Step step;
    ASSERT_NO_THROW(step = runStep(small));
    EXPECT_FALSE(trackingActive);
    EXPECT_EQ(step.steer, kStop);
}

TEST_F(HistogramTrackerTest, UnsaturatedSelectionGivesABlackBackProjection) {
    const cv::Rect blob = squareAt({320, 240});
    select(blob);
    const Step step = runStep(frameWith(blob, kPale));
    ASSERT_TRUE(trackingActive);
    // No selected pixel passes the mask, so every bin stays 0, yet the selection still counts as
    // learned and tracking is on.
    EXPECT_EQ(cv::countNonZero(hueHistogram), 0);
    // Black but for the lines of the zero-size box in the corner.
    cv::Mat lit;
    cv::cvtColor(step.shown, lit, cv::COLOR_BGR2GRAY);
    // The region leaves out only the first 10 rows and columns, where the box's lines are.
    EXPECT_EQ(cv::countNonZero(lit(cv::Rect(10, 10, 630, 470))), 0);
    // Its area of 0 is not above three times the learned one, and its centre at x 0 lies left of
    // the band that starts at 310.
    EXPECT_EQ(step.steer, kLeft) << "a zero-size box at (0, 0) passes the lost test";
}

}  // namespace
