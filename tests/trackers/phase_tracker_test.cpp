/*
 * Plays mouse events and synthetic frames into the phase tracker and checks the place it finds,
 * what it draws and how it steers. The tracker keeps its state in globals such as phasePatch and
 * dragEnd, so the order of calls matters: a selection is released, the next frame takes the patch,
 * and only later frames correlate. Each test therefore starts from a reset state. The frames hold
 * a fixed random pattern on a plain wall, which makes the true position known exactly. The last
 * two tests feed tables of figures straight to the position and steering functions.
 */
#include "mouse_events.hpp"
#include "phase_tracker.hpp"
#include "selection.hpp"
#include "trackers.hpp"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <optional>

namespace {

using trackers_test::drag;
using trackers_test::moveHeld;
using trackers_test::press;
using trackers_test::release;
using trackers_test::select;

const cv::Size kFrame(640, 480);
const cv::Size kTargetSize(80, 60);
const cv::Scalar kWall(60, 60, 60);  // plain: thresholds to black everywhere
// OpenCV orders the channels blue, green, red, so the first one is the blue.
const cv::Vec3b kSelectionBlue(255, 0, 0);
// The correlation peak lands within a pixel of the true place, and the place is truncated.
constexpr int kTolerance = 1;

// Grey cells of 8 x 6 pixels, the same on every call: a pattern of its own after thresholding.
cv::Mat target() {
    constexpr int kCellsX = 10;
    constexpr int kCellsY = 10;
    cv::Mat cells(kCellsY, kCellsX, CV_8UC1);
    cv::RNG(5).fill(cells, cv::RNG::UNIFORM, 0, 256);
    cv::Mat grey, picture;
    // Nearest neighbour copies each cell's grey unchanged; an interpolating resize would add greys
    // between the cells.
    cv::resize(cells, grey, kTargetSize, 0, 0, cv::INTER_NEAREST);
    cv::cvtColor(grey, picture, cv::COLOR_GRAY2BGR);
    return picture;
}

// The whole 80 x 60 target must fit in size, as OpenCV throws on a region that leaves the matrix.
// A corner at (500, 380) ends at (580, 440) and fits.
cv::Mat frameWithTarget(cv::Point topLeft, cv::Size size = kFrame) {
    cv::Mat frame(size, CV_8UC3, kWall);
    target().copyTo(frame(cv::Rect(topLeft, kTargetSize)));
    return frame;
}

struct Step {
    cv::Mat frame;   // "bgr" after the step
    cv::Mat marked;  // "phase corr" on frames that correlate
    std::optional<cv::Rect> found;
};

Step runStep(const cv::Mat& input) {
    // A copied cv::Mat shares its pixels, so the clone keeps the drawing out of input, which tests
    // compare against or pass in again.
    Step step{input.clone(), {}, {}};
    step.found = processPhaseFrame(step.frame, step.marked);
    return step;
}

int trackPhaseSteer(const cv::Mat& input) {
    cv::Mat frame = input.clone();
    int steer = 99;
    trackPhase(frame, steer);
    return steer;
}

// The size has to match exactly; only the position gets the tolerance, so an expected x of 100
// accepts 99 to 101.
bool near(const cv::Rect& found, const cv::Rect& expected) {
    return found.size() == expected.size() && std::abs(found.x - expected.x) <= kTolerance &&
           std::abs(found.y - expected.y) <= kTolerance;
}

class PhaseTrackerTest : public ::testing::Test {
protected:
    // Initialisation runs once for the suite, while the reset runs before each test because the
    // globals outlive the fixture object.
    static void SetUpTestSuite() { initPhaseTracker(); }
    void SetUp() override { resetTrackerState(); }

    // Selects the target at where and lets the next frame take the patch.
    void learnAt(cv::Point where) {
        select({where, kTargetSize});
        const Step taking = runStep(frameWithTarget(where));
        ASSERT_FALSE(taking.found) << "no correlation on the frame that takes the patch";
        ASSERT_EQ(phasePatch.size(), kTargetSize);
    }
};

TEST_F(PhaseTrackerTest, BeforeAnySelectionNothingIsDrawnAndTheRobotStops) {
    const cv::Mat input = frameWithTarget({100, 200});
    const Step step = runStep(input);
    EXPECT_FALSE(step.found);
    // The infinity norm is the largest difference in any channel, so 0 means that no pixel
    // changed.
    EXPECT_EQ(cv::norm(step.frame, input, cv::NORM_INF), 0.0) << "the empty selection draws nothing";
    EXPECT_EQ(trackPhaseSteer(input), kStop);
}

TEST_F(PhaseTrackerTest, TakesThePatchOnReleaseAndFindsItFromTheNextFrame) {
    const cv::Rect selection({100, 200}, kTargetSize);
    select(selection);
    const Step taking = runStep(frameWithTarget(selection.tl()));
    EXPECT_FALSE(taking.found);
    // The frame that takes the patch also puts dragEnd back to the origin; the next frame then
    // correlates instead of taking a patch again.
    EXPECT_EQ(dragEnd, cv::Point(0, 0));
    ASSERT_EQ(phasePatch.size(), kTargetSize);
    ASSERT_EQ(phasePatch.type(), CV_8UC1);
    const int white = cv::countNonZero(phasePatch);
    EXPECT_GT(white, 0);
    // White and black together must cover all 80 * 60 = 4800 pixels, which leaves no room for a
    // third value.
    EXPECT_EQ(white + cv::countNonZero(phasePatch == 0), kTargetSize.area()) << "only 0 and 255";

    const Step next = runStep(frameWithTarget(selection.tl()));
    ASSERT_TRUE(next.found);
    EXPECT_TRUE(near(*next.found, selection)) << *next.found;
    EXPECT_EQ(next.marked.type(), CV_8UC3);
}

TEST_F(PhaseTrackerTest, FindsTheMovedTargetAndSteersByItsCentre) {
    struct Case {
        const char* name;
        cv::Point at;
        int steer;
    };
    // pw = 80: the centre column is px + 40.
    const Case cases[] = {
        {"where it was taken", {100, 200}, kLeft},
        {"moved right of the middle", {300, 150}, kRight},
        {"centred", {280, 100}, kStop},
        {"bottom right: the shift wraps", {500, 380}, kRight},
        {"top left corner", {0, 0}, kLeft},
        {"lower, same column", {100, 400}, kLeft},
    };
    // One patch serves all the cases. At x 280 the centre is 320 and the robot stops; at 300 it is
    // 340 and the robot turns right. No case lies so close to a limit that the pixel of tolerance
    // could change its steering.
    learnAt({100, 200});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Step step = runStep(frameWithTarget(c.at));
        ASSERT_TRUE(step.found);
        EXPECT_TRUE(near(*step.found, {c.at, kTargetSize})) << *step.found;
        EXPECT_EQ(trackPhaseSteer(frameWithTarget(c.at)), c.steer);
    }
}

TEST_F(PhaseTrackerTest, DragStopsTheCorrelationAndShowsTheLiveRectangle) {
    // With a patch already learned, a missing result can only come from the drag. No release
    // follows, so the button stays held for both frames.
    learnAt({100, 200});
    press({300, 100});
    moveHeld({350, 140});
    const cv::Mat input = frameWithTarget({300, 150});
    const Step step = runStep(input);
    EXPECT_FALSE(step.found);
    // at takes the row first, so this is the corner x 300, y 100. The other pixel is x 349, y 139,
    // since a rectangle's bottom-right point (350, 140) lies just outside it.
    EXPECT_EQ(step.frame.at<cv::Vec3b>(100, 300), kSelectionBlue);
    EXPECT_EQ(step.frame.at<cv::Vec3b>(139, 349), kSelectionBlue);
    EXPECT_EQ(trackPhaseSteer(input), kStop);
}

TEST_F(PhaseTrackerTest, SelectionsByWhereTheButtonWasReleased) {
    struct Case {
        const char* name;
        cv::Point from;
        cv::Point to;
        cv::Size patch;  // empty: none taken
    };
    // Selections are cut to the 640 x 480 frame: from (600, 450) there remain 640 - 600 = 40
    // columns and 480 - 450 = 30 rows. A press at (650, 490) leaves nothing to take.
    const Case cases[] = {
        {"a click takes a 1 x 1 patch", {120, 220}, {120, 220}, {1, 1}},
        {"released on row 0 is never taken", {120, 220}, {200, 0}, {}},
        {"released above the picture is never taken", {120, 220}, {200, -30}, {}},
        {"released right of and below the picture", {600, 450}, {800, 700}, {40, 30}},
        {"pressed beyond the picture", {650, 490}, {800, 700}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a patch taken in one case would still be there for the next, and the cases
        // that expect none would fail.
        resetTrackerState();
        press(c.from);
        moveHeld(c.to);
        release(c.to);
        const cv::Mat input = frameWithTarget({100, 200});
        // The first frame takes the patch, if there is one to take; the second shows whether
        // correlation then runs.
        ASSERT_NO_THROW(runStep(input));
        EXPECT_EQ(phasePatch.size(), c.patch);
        const Step next = runStep(input);
        EXPECT_EQ(next.found.has_value(), !c.patch.empty()) << "correlation runs with any patch, 1 x 1 too";
        if (next.found) {
            EXPECT_EQ(next.found->size(), c.patch);
        }
    }
}

TEST_F(PhaseTrackerTest, SelectionWithNothingInsideTheFrameEndsTheTracking) {
    learnAt({100, 200});
    // Both corners lie beyond 640 x 480. The old patch must not survive such a selection, so the
    // first frame empties it and the second finds nothing.
    drag({660, 500}, {700, 560});
    runStep(frameWithTarget({100, 200}));
    EXPECT_TRUE(phasePatch.empty());
    EXPECT_FALSE(runStep(frameWithTarget({100, 200})).found);
}

TEST_F(PhaseTrackerTest, PatchLargerThanASmallerPictureIsSkipped) {
    learnAt({100, 200});
    // The matrix takes rows before columns: this picture is 60 wide and 40 high, less than the 80
    // x 60 patch both ways.
    const cv::Mat small(40, 60, CV_8UC3, kWall);
    Step step;
    ASSERT_NO_THROW(step = runStep(small));
    EXPECT_FALSE(step.found);
    EXPECT_EQ(trackPhaseSteer(small), kStop);
}

TEST_F(PhaseTrackerTest, PositionFromTheShiftWrapsPositiveShifts) {
    struct Case {
        cv::Point2d shift;
        cv::Point position;
    };
    // Each axis is worked out by itself. A positive shift counts back from the far edge, 480 - 0.7
    // = 479.3, and a negative one loses its sign; both are then truncated, so -291.9 gives 291 and
    // -50.5 gives 50.
    const Case cases[] = {
        {{100.3, 0.0}, {539, 0}},    // 539.7 truncated
        {{-100.3, 0.0}, {100, 0}},   // negative: taken directly
        {{0.0, 0.0}, {0, 0}},
        {{-0.0, -0.0}, {0, 0}},
        {{0.2, 0.7}, {0, 479}},      // under half a pixel is no shift; from half a pixel on it wraps
        {{0.4999, 0.5}, {0, 479}},
        {{-291.9, -50.5}, {291, 50}},
        {{320.0, 240.0}, {320, 240}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shift);
        EXPECT_EQ(patchPosition(c.shift, kFrame), c.position);
    }
}

TEST_F(PhaseTrackerTest, SteeringByTheCentreColumnOfTheFoundPlace) {
    struct Case {
        cv::Rect found;
        int steer;
    };
    // The robot stops for centres from 310 to 330, both included. An odd sum loses its half, 661 /
    // 2 = 330, and so still counts as inside.
    const Case cases[] = {
        {{291, 0, 80, 60}, kRight},   // centre 331
        {{290, 0, 80, 60}, kStop},    // 330
        {{270, 0, 80, 60}, kStop},    // 310
        {{269, 0, 80, 60}, kLeft},    // 309
        {{290, 0, 81, 60}, kStop},    // (81 + 580) / 2 = 330
        {{291, 0, 79, 60}, kStop},    // (79 + 582) / 2 = 330
        {{600, 440, 80, 60}, kRight}, // past the edge: the whole rectangle's centre
        {{320, 470, 1, 1}, kStop},
        {{0, 0, 1, 1}, kLeft},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.found);
        EXPECT_EQ(steerByPatch(c.found, kFrame.width), c.steer);
    }
}

}  // namespace
