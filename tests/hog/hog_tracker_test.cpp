/*
 * Drives the tracker's per-frame step with drawn frames and simulated mouse events, and checks the
 * match outlines, the printed count and the global state it leaves. A drag only records a
 * selection; the next frame takes it as the template without searching, and the frames after that
 * search a band of rows around the template's row. Most tests therefore select, run one frame and
 * only then look at results. Template, threshold and count are globals, so the fixture resets them
 * before each test. Other tests call the window list, the distances and the descriptor directly.
 */
#include "hog_tracker.hpp"
#include "hog_scene.hpp"
#include "selection.hpp"

#include <gtest/gtest.h>
#include <omp.h>
#include <opencv2/highgui.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using hog_test::frameWithTarget;
using hog_test::kFrame;
using hog_test::kTargetSize;

constexpr int kBestOnly = 0;
// A trackbar position, not a distance: searchHogWindows takes the matching value as 0.1.
constexpr int kDefaultThreshold = 100;
// Three default 64 x 128 window descriptors (7 x 15 blocks of 36 values) side by side.
constexpr int kDescriptorLength = 3 * 7 * 15 * 36;
const cv::Vec3b kLiveSelectionBgr(255, 0, 0);

// What one call of the per-frame step left behind.
struct Step {
    cv::Mat frame;
    cv::Mat grey;
    std::string printed;
};

// The step draws into the frame it is given, so it gets a copy and the caller's input stays usable
// for comparison. Standard output is captured around this one call, which ties the printed count
// to a single frame.
Step runStep(const cv::Mat& input) {
    Step step{input.clone(), {}, {}};
    testing::internal::CaptureStdout();
    processHogFrame(step.frame, step.grey);
    step.printed = testing::internal::GetCapturedStdout();
    return step;
}

// The target leaves no white pixel of its own, so white in "hog" is a match outline.
cv::Mat marked(const Step& step) { return step.grey == 255; }

// Must use the same thickness and line type as the tracker's outline, because the tests compare
// the masks pixel by pixel. Parts beyond the frame are cut off in both.
cv::Mat outlineOf(const cv::Rect& window) {
    cv::Mat mask = cv::Mat::zeros(kFrame, CV_8U);
    cv::rectangle(mask, window, cv::Scalar(255), 2, cv::LINE_8, 0);
    return mask;
}

bool sameMask(const cv::Mat& a, const cv::Mat& b) { return cv::countNonZero(a != b) == 0; }

// The events HighGUI delivers for a drag from one point to another in "bgr".
void press(cv::Point at) { onMouse(cv::EVENT_LBUTTONDOWN, at.x, at.y, cv::EVENT_FLAG_LBUTTON, nullptr); }
void moveHeld(cv::Point to) { onMouse(cv::EVENT_MOUSEMOVE, to.x, to.y, cv::EVENT_FLAG_LBUTTON, nullptr); }
// The flags are 0 because the button is no longer down when HighGUI reports its release.
void release(cv::Point at) { onMouse(cv::EVENT_LBUTTONUP, at.x, at.y, 0, nullptr); }
void drag(cv::Point from, cv::Point to) {
    press(from);
    moveHeld(to);
    release(to);
}
// A drag that selects exactly rect.
void select(const cv::Rect& rect) { drag(rect.tl(), rect.br()); }

// Resets the tracker's globals before each test and restores the OpenMP thread count after it, so
// the tests do not depend on their order.
class HogTrackerTest : public ::testing::Test {
protected:
    void SetUp() override { resetTrackerState(); }
    void TearDown() override { omp_set_num_threads(defaultThreads_); }

    // Drags around the target at where and lets the next frame take it as the template.
    void learnTargetAt(cv::Point where) {
        // Two steps are needed: the drag only records the rectangle, and the template comes from
        // the next frame, which must show the target there. That frame prints no count because it
        // does not search. A failed ASSERT leaves this helper only, not the calling test.
        select({where, kTargetSize});
        const Step taking = runStep(frameWithTarget(where));
        ASSERT_TRUE(hogTemplateReady);
        ASSERT_EQ(taking.printed, "");
    }

private:
    int defaultThreads_ = omp_get_max_threads();
};

TEST_F(HogTrackerTest, BestOnlyMarksExactlyTheWindowTheTargetMovedTo) {
    const cv::Point learnedAt(200, 150);  // band rows 100 to 190
    // Every position lies on the 10 pixel grid and within the band, so a window fits the target
    // exactly. They include the band's first and last rows, 100 and 190, and its first and last
    // columns, 0 and 530.
    const cv::Point cases[] = {{260, 170}, {200, 150}, {0, 100}, {530, 190}, {10, 100}, {90, 180}};
    learnTargetAt(learnedAt);
    hogThreshold = kBestOnly;
    for (const cv::Point& at : cases) {
        SCOPED_TRACE(testing::Message() << "target at " << at);
        const Step step = runStep(frameWithTarget(at));
        // The whole mask is compared, so a second outline or one shifted by a pixel fails too.
        EXPECT_TRUE(sameMask(marked(step), outlineOf({at, kTargetSize})));
    }
}

TEST_F(HogTrackerTest, ThresholdModeMarksTheTargetAndNoFarWindow) {
    learnTargetAt({200, 150});
    // Learning a template must leave the threshold where the reset put it.
    ASSERT_EQ(hogThreshold, kDefaultThreshold);
    for (const cv::Point& at : {cv::Point(400, 120), cv::Point(30, 190)}) {
        SCOPED_TRACE(testing::Message() << "target at " << at);
        const cv::Rect target(at, kTargetSize);
        const cv::Mat mask = marked(runStep(frameWithTarget(at)));
        const cv::Mat outline = outlineOf(target);
        // Counts outline pixels that are missing from the mask. Further outlines are allowed here
        // and limited below.
        EXPECT_EQ(cv::countNonZero(outline & ~mask), 0) << "the target's window is outlined";
        // Only windows at most one step from the target may join it.
        cv::Mat far = mask.clone();
        // Clears the target's rectangle grown by 10 pixels on each side: for a target at (400,
        // 120) that is 120 x 120 pixels from (390, 110). Whatever is still white belongs to a
        // window farther away.
        far(target + cv::Point(-10, -10) + cv::Size(20, 20)).setTo(0);
        EXPECT_EQ(cv::countNonZero(far), 0);
    }
}

TEST_F(HogTrackerTest, ResultsAreTheSameBitsWithOneThreadAndWithMany) {
    learnTargetAt({200, 150});
    // Texture everywhere, so that every window has a distance of its own.
    cv::Mat frame = frameWithTarget({310, 160});
    cv::Mat noise(kFrame, CV_8UC3);
    // Adds 0 to 39 to each channel, so the background of 90 becomes 90 to 129. On a plain
    // background many windows would share one distance, and mixed-up results could go unnoticed.
    cv::RNG(11).fill(noise, cv::RNG::UNIFORM, 0, 40);
    frame += noise;
    cv::Mat grey;
    cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
    const std::vector<cv::Rect> windows = hogBandWindows(grey.size());
    // 10 rows, 100 to 190, times 54 columns, 0 to 530.
    ASSERT_EQ(windows.size(), 10u * 54u);

    omp_set_num_threads(1);
    const cv::Mat serial = computeHogDistances(grey, windows);
    const cv::Mat serialBest = searchHogWindows(grey, 0.0);
    const cv::Mat serialClose = searchHogWindows(grey, 0.12);
    // If no window were below 0.12, the comparisons with this mask would only compare empty
    // pictures.
    ASSERT_GT(cv::countNonZero(serialClose), 0);
    // More threads than this machine has cores still shares the work out.
    const int many = std::max(4, omp_get_num_procs());
    // The high count runs twice, to catch results that vary between runs with the same number of
    // threads.
    for (const int threads : {2, many, many}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        omp_set_num_threads(threads);
        const cv::Mat parallel = computeHogDistances(grey, windows);
        // memcmp reads both maps as one block, which is valid only without gaps between the rows.
        ASSERT_TRUE(parallel.isContinuous() && serial.isContinuous());
        EXPECT_EQ(std::memcmp(parallel.data, serial.data, serial.total() * serial.elemSize()), 0);
        EXPECT_TRUE(sameMask(searchHogWindows(grey, 0.0), serialBest));
        EXPECT_TRUE(sameMask(searchHogWindows(grey, 0.12), serialClose));
    }
}

TEST_F(HogTrackerTest, BandHoldsTheWindowsThatFitTheFrame) {
    struct Case {
        const char* name;
        cv::Rect templateRect;
        int bandRow;
        std::vector<int> rows;
        int columns;
    };
    // Rows run in steps of 10 from 50 above the band row, or from 0, to less than 50 below it:
    // band row 57 gives 7 to 97, band row 20 gives 0 to 60. A window may touch the bottom edge (0
    // + 480 = 480) but not the right one: at width 100 the last column is 530, since 540 + 100 =
    // 640 is left out. That makes 54 columns, 58 at width 64, and none at width 640.
    const Case cases[] = {
        {"middle of the frame", {0, 0, 100, 100}, 150, {100, 110, 120, 130, 140, 150, 160, 170, 180, 190}, 54},
        {"less than 50 rows from the top", {0, 0, 100, 100}, 20, {0, 10, 20, 30, 40, 50, 60}, 54},
        {"at the top row", {0, 0, 64, 64}, 0, {0, 10, 20, 30, 40}, 58},
        {"near the bottom", {0, 0, 64, 64}, 400, {350, 360, 370, 380, 390, 400, 410}, 58},
        {"off the grid", {0, 0, 100, 100}, 57, {7, 17, 27, 37, 47, 57, 67, 77, 87, 97}, 54},
        {"one column", {0, 0, 630, 64}, 150, {100, 110, 120, 130, 140, 150, 160, 170, 180, 190}, 1},
        {"as wide as the frame", {0, 0, 640, 64}, 150, {}, 0},
        {"as high as the frame", {0, 0, 64, 480}, 0, {0}, 58},
        {"no size", {0, 0, 0, 0}, 150, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The window list needs only the template's size and the band row, so both are set
        // directly without learning a template.
        hogTemplateRect = c.templateRect;
        hogBandRow = c.bandRow;
        std::vector<cv::Rect> expected;
        // The vectors are compared in order: row by row, left to right within a row. That order
        // also decides between equally close windows.
        for (const int y : c.rows)
            for (int column = 0; column < c.columns; ++column)
                expected.emplace_back(cv::Point(10 * column, y), c.templateRect.size());
        EXPECT_EQ(hogBandWindows(kFrame), expected);
    }
}

TEST_F(HogTrackerTest, TemplateAsWideAsTheFrameSearchesNothingAndDrawsNothing) {
    // At width 640 even column 0 would touch the right edge, so the band holds no window although
    // the template itself is valid.
    select({0, 200, kFrame.width, 100});
    runStep(frameWithTarget({270, 200}));
    ASSERT_TRUE(hogTemplateReady);
    for (const int threshold : {kBestOnly, kDefaultThreshold, 255}) {
        SCOPED_TRACE(threshold);
        hogThreshold = threshold;
        const Step step = runStep(frameWithTarget({270, 200}));
        EXPECT_EQ(cv::countNonZero(marked(step)), 0);
    }
}

TEST_F(HogTrackerTest, TemplateNearTheTopFindsTheTargetInTheRowsThatFit) {
    // Band row 20 would start at -30 and is cut to rows 0 to 60, so the target at the very top is
    // still within reach.
    learnTargetAt({100, 20});
    hogThreshold = kBestOnly;
    const Step step = runStep(frameWithTarget({300, 0}));
    EXPECT_TRUE(sameMask(marked(step), outlineOf({{300, 0}, kTargetSize})));
}

TEST_F(HogTrackerTest, SelectionsThatMakeNoTemplate) {
    struct Case {
        const char* name;
        cv::Point from;
        cv::Point to;
        cv::Rect taken;
    };
    // A side needs at least 64 pixels after clipping to the 640 x 480 picture: 600 to 700 leaves
    // 40 columns, and 430 to 600 leaves 50 rows. A click counts as a 1 x 1 selection, while the
    // last two cases leave an empty rectangle.
    const Case cases[] = {
        {"63 wide", {100, 100}, {163, 200}, {100, 100, 63, 100}},
        {"63 high", {100, 100}, {200, 163}, {100, 100, 100, 63}},
        {"a click", {100, 100}, {100, 100}, {100, 100, 1, 1}},
        {"under 64 once clipped at the right", {600, 100}, {700, 250}, {600, 100, 40, 150}},
        {"under 64 once clipped at the bottom", {100, 430}, {250, 600}, {100, 430, 150, 50}},
        {"pressed right of the picture", {650, 100}, {700, 200}, {}},
        {"released on the top row", {100, 0}, {200, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one test body, so the fixture's reset does not run between them.
        resetTrackerState();
        drag(c.from, c.to);
        runStep(frameWithTarget({100, 100}));
        EXPECT_EQ(hogTemplateRect, c.taken);
        EXPECT_FALSE(hogTemplateReady);
        EXPECT_TRUE(hogTemplate.empty());
        // The first frame takes the selection and would print nothing anyway. Only this second one
        // shows that no search follows.
        const Step next = runStep(frameWithTarget({100, 100}));
        EXPECT_EQ(next.printed, "") << "nothing to search for yet";
        EXPECT_EQ(hogFrameCount, 0);
    }
}

// A selection below 64 pixels replaces the template's rectangle but not its descriptor or band
// row. The search goes on with 63 x 80 windows in rows 100 to 190, although the selection was made
// at row 320.
TEST_F(HogTrackerTest, SmallSelectionKeepsTheOldDescriptorAndBandRowWithItsOwnSize) {
    learnTargetAt({200, 150});
    const cv::Mat learned = hogTemplate.clone();
    select({300, 320, 63, 80});
    runStep(frameWithTarget({200, 150}));
    EXPECT_EQ(hogTemplateRect, cv::Rect(300, 320, 63, 80));
    EXPECT_EQ(hogBandRow, 150);
    EXPECT_EQ(cv::norm(hogTemplate, learned, cv::NORM_INF), 0.0);

    hogThreshold = kBestOnly;
    const cv::Mat mask = marked(runStep(frameWithTarget({200, 150})));
    // A 2 pixel outline reaches one pixel beyond its window on the top and left.
    const cv::Point best = cv::boundingRect(mask).tl() + cv::Point(1, 1);
    EXPECT_TRUE(sameMask(mask, outlineOf({best, cv::Size(63, 80)})));
    // The rows of the band around the old row 150, not around 320.
    EXPECT_GE(best.y, 100);
    EXPECT_LE(best.y, 190);
    EXPECT_EQ(best.x % 10, 0);
}

TEST_F(HogTrackerTest, SelectionReleasedBeyondThePictureIsClippedToIt) {
    drag({560, 400}, {700, 520});
    const Step taking = runStep(frameWithTarget({560, 400}));
    EXPECT_EQ(taking.printed, "");
    // From (560, 400) only 640 - 560 = 80 columns and 480 - 400 = 80 rows are left, enough for a
    // template.
    EXPECT_EQ(hogTemplateRect, cv::Rect(560, 400, 80, 80));
    EXPECT_EQ(hogBandRow, 400);
    EXPECT_TRUE(hogTemplateReady);
    EXPECT_EQ(runStep(frameWithTarget({560, 400})).printed, "0\n");

    // A later press outside the picture leaves no window to search, and no crash.
    drag({650, 100}, {700, 200});
    runStep(frameWithTarget({560, 400}));
    const Step after = runStep(frameWithTarget({560, 400}));
    // The template from before is still there, so the frame counts as searched even though the
    // empty rectangle yields no windows.
    EXPECT_EQ(after.printed, "1\n");
    EXPECT_EQ(cv::countNonZero(marked(after)), 0);
}

TEST_F(HogTrackerTest, FrameThatTakesASelectionSearchesNothing) {
    learnTargetAt({200, 150});
    hogThreshold = kBestOnly;
    ASSERT_EQ(runStep(frameWithTarget({200, 150})).printed, "0\n");
    select({{300, 150}, kTargetSize});
    const Step taking = runStep(frameWithTarget({300, 150}));
    EXPECT_EQ(taking.printed, "");
    EXPECT_EQ(cv::countNonZero(marked(taking)), 0);
    // The first search printed 0 and left the count at 1. The frame that takes the new selection
    // does not raise it.
    EXPECT_EQ(hogFrameCount, 1);
}

TEST_F(HogTrackerTest, HeldButtonShowsTheLiveSelectionAndSearchesNothing) {
    learnTargetAt({200, 150});
    hogThreshold = kBestOnly;
    // A press and a move without a release, so the selection is still open when the frame arrives.
    press({50, 60});
    moveHeld({150, 140});
    const Step held = runStep(frameWithTarget({200, 150}));
    EXPECT_EQ(held.printed, "");
    EXPECT_EQ(cv::countNonZero(marked(held)), 0);
    // at() takes the row first, so this is the pixel at x 50, y 60, the selection's top-left
    // corner.
    EXPECT_EQ(held.frame.at<cv::Vec3b>(60, 50), kLiveSelectionBgr);
    // The last pixel inside the rectangle: its far corner (150, 140) is exclusive.
    EXPECT_EQ(held.frame.at<cv::Vec3b>(139, 149), kLiveSelectionBgr);
    EXPECT_NE(held.frame.at<cv::Vec3b>(100, 100), kLiveSelectionBgr) << "an outline, not filled";
}

TEST_F(HogTrackerTest, BeforeAnySelectionTheFramesAreOnlyShown) {
    const cv::Mat input = frameWithTarget({200, 150});
    const Step step = runStep(input);
    EXPECT_EQ(step.printed, "");
    EXPECT_EQ(cv::norm(step.frame, input, cv::NORM_INF), 0.0) << "the empty selection draws nothing";
    EXPECT_EQ(cv::countNonZero(marked(step)), 0);
}

TEST_F(HogTrackerTest, CountStartsAtZeroAndGrowsByOnePerSearchedFrame) {
    learnTargetAt({200, 150});
    const cv::Mat frame = frameWithTarget({200, 150});
    std::string printed;
    printed += runStep(frame).printed;
    printed += runStep(frame).printed;
    press({200, 150});
    moveHeld({300, 250});
    printed += runStep(frame).printed;  // held: no search
    release({300, 250});
    printed += runStep(frame).printed;  // takes the new selection
    printed += runStep(frame).printed;
    // Five frames but three counts: neither the frame with the button held nor the one that takes
    // the new selection prints, and the new template does not restart the count.
    EXPECT_EQ(printed, "0\n1\n2\n");
    EXPECT_EQ(hogFrameCount, 3);
}

TEST_F(HogTrackerTest, DescriptorLengthIsTheSameForEveryRegionSize) {
    cv::Mat grey;
    cv::cvtColor(frameWithTarget({0, 0}), grey, cv::COLOR_BGR2GRAY);
    // From a single pixel to the whole frame. Each is resized to one patch size first, so the
    // length stays 3 * 7 * 15 * 36 = 11340.
    const cv::Size sizes[] = {{64, 64}, {100, 100}, {63, 200}, {1, 1}, {300, 70}, {640, 480}};
    cv::Mat descriptor;
    computePatchDescriptor(grey(cv::Rect(0, 0, 100, 100)), descriptor);
    // The buffer after the first call. OpenCV keeps a matrix's memory when it is created again
    // with the same size and type, so a changed pointer would mean a new allocation for each
    // window.
    const uchar* const storage = descriptor.data;
    for (const cv::Size& size : sizes) {
        SCOPED_TRACE(testing::Message() << size);
        computePatchDescriptor(grey(cv::Rect(cv::Point(0, 0), size)), descriptor);
        EXPECT_EQ(descriptor.rows, kDescriptorLength);
        EXPECT_EQ(descriptor.cols, 1);
        EXPECT_EQ(descriptor.type(), CV_32F);
        EXPECT_EQ(descriptor.data, storage) << "same shape, same storage";
    }
}

// Each thread keeps its resized patch and kernel workspace. When the number of
// threads falls, OpenMP ends the threads it no longer needs, and they must give
// both back cleanly: with thread_local objects, Windows builds crashed here.
TEST_F(HogTrackerTest, ThreadsThatEndGiveTheirMemoryBackAndLeaveTheResultsAlone) {
    constexpr int kRounds = 40;
    learnTargetAt({200, 150});
    cv::Mat grey;
    cv::cvtColor(frameWithTarget({310, 160}), grey, cv::COLOR_BGR2GRAY);
    const std::vector<cv::Rect> windows = hogBandWindows(grey.size());
    omp_set_num_threads(1);
    const cv::Mat expected = computeHogDistances(grey, windows);
    const int many = std::max(8, omp_get_num_procs());
    for (int round = 0; round < kRounds; ++round) {
        // Alternates between many threads and 2, so the count falls 20 times in the 40 rounds.
        const int threads = round % 2 == 0 ? many : 2;
        omp_set_num_threads(threads);
        // Exactly 0: the rounds after a drop must give the single-thread distances again.
        ASSERT_EQ(cv::norm(computeHogDistances(grey, windows), expected, cv::NORM_INF), 0.0)
            << "round " << round << ", " << threads << " threads";
    }
}

TEST_F(HogTrackerTest, SearchWithoutATemplateFindsNothing) {
    // Size and band row are set so that the band does hold windows. Otherwise the search would
    // find nothing merely because its list is empty.
    hogTemplateRect = {0, 0, 100, 100};
    hogBandRow = 150;
    cv::Mat grey;
    cv::cvtColor(frameWithTarget({0, 150}), grey, cv::COLOR_BGR2GRAY);
    for (const double threshold : {0.0, 0.1}) EXPECT_EQ(cv::countNonZero(searchHogWindows(grey, threshold)), 0);
}

TEST_F(HogTrackerTest, ThresholdTrackbarStartsAt100AndSetsTheThreshold) {
    // Opens real HighGUI windows, so this test needs a display.
    initHogTracker();
    EXPECT_EQ(cv::getTrackbarPos("threshold", "hog"), kDefaultThreshold);
    cv::setTrackbarPos("threshold", "hog", 0);
    // Moving the trackbar from code must reach hogThreshold through its callback, just as a drag
    // by the user would.
    EXPECT_EQ(hogThreshold, 0);
    cv::setTrackbarPos("threshold", "hog", 255);
    EXPECT_EQ(hogThreshold, 255);
    cv::Mat frame = frameWithTarget({200, 150});
    // Nothing is checked after this call; the test only requires that it returns without throwing.
    trackHog(frame);  // shows both windows
}

}  // namespace
