/*
 * Feeds made-up mouse events to onMouse and checks the selection that results: the rectangle, the
 * end of the drag, and what takeSelection hands over. That state is shared between calls and
 * tests, so a test that sends events first calls resetTrackerState. A finished drag is normally
 * handed over once as Fresh, after which takeSelection answers Taken until a new press. The last
 * test checks separately how a rectangle is cut to the picture.
 */
#include "selection.hpp"

#include <gtest/gtest.h>
#include <opencv2/highgui.hpp>

#include <vector>

namespace {

struct Event {
    int event;
    int x;
    int y;
    int flags;
};

Event down(int x, int y) { return {cv::EVENT_LBUTTONDOWN, x, y, cv::EVENT_FLAG_LBUTTON}; }
// The button flag separates a drag from a hover: the same event without it leaves the rectangle as
// it was.
Event move(int x, int y) { return {cv::EVENT_MOUSEMOVE, x, y, cv::EVENT_FLAG_LBUTTON}; }
Event hover(int x, int y) { return {cv::EVENT_MOUSEMOVE, x, y, 0}; }
Event up(int x, int y) { return {cv::EVENT_LBUTTONUP, x, y, 0}; }

TEST(Selection, EventSequencesAndTheTakingProtocol) {
    struct Case {
        const char* name;
        std::vector<Event> events;
        cv::Rect rect;
        cv::Point dragEnd;
        Selection taken;
    };
    // Width and height are the pointer position minus the press point, but at least 1. Pressing at
    // (10, 20) and releasing at (110, 90) gives 100 x 70; pressing at (100, 100) and releasing at
    // (40, 180) gives -60, raised to 1, by 80. The press point stays the corner in both cases.
    const Case cases[] = {
        {"nothing yet", {}, {0, 0, 0, 0}, {-1, -1}, Selection::Dragging},
        {"click without moving", {down(30, 40), up(30, 40)}, {30, 40, 1, 1}, {30, 40}, Selection::Fresh},
        {"drag down-right", {down(10, 20), move(50, 60), up(110, 90)}, {10, 20, 100, 70}, {110, 90}, Selection::Fresh},
        {"drag up-left gives 1 x 1", {down(100, 100), move(50, 50), up(40, 30)}, {100, 100, 1, 1}, {40, 30}, Selection::Fresh},
        {"drag left only", {down(100, 100), up(40, 180)}, {100, 100, 1, 80}, {40, 180}, Selection::Fresh},
        {"button held", {down(10, 20), move(60, 70)}, {10, 20, 50, 50}, {-1, -1}, Selection::Dragging},
        {"move without button is ignored", {down(10, 20), up(30, 40), hover(300, 300)}, {10, 20, 20, 20}, {30, 40}, Selection::Fresh},
        {"release on row 0 is never taken", {down(10, 20), up(50, 0)}, {10, 20, 40, 1}, {50, 0}, Selection::Taken},
        {"release above the picture", {down(10, 20), up(50, -15)}, {10, 20, 40, 1}, {50, -15}, Selection::Dragging},
        {"release beyond the picture is not clipped", {down(600, 400), up(900, 700)}, {600, 400, 300, 300}, {900, 700}, Selection::Fresh},
        {"right button does nothing", {{cv::EVENT_RBUTTONDOWN, 5, 5, 0}}, {0, 0, 0, 0}, {-1, -1}, Selection::Dragging},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetTrackerState();
        for (const Event& e : c.events) onMouse(e.event, e.x, e.y, e.flags, nullptr);
        EXPECT_EQ(selectionRect, c.rect);
        EXPECT_EQ(dragEnd, c.dragEnd);
        // No case produces this rectangle, so finding it unchanged proves that takeSelection wrote
        // nothing.
        cv::Rect taken(-7, -7, -7, -7);
        EXPECT_EQ(takeSelection(taken), c.taken);
        if (c.taken == Selection::Fresh) {
            EXPECT_EQ(taken, c.rect);
            EXPECT_EQ(dragEnd, cv::Point(0, 0));
            // Taking sets dragEnd to (0, 0), as checked above, and from then on the answer is
            // Taken.
            EXPECT_EQ(takeSelection(taken), Selection::Taken) << "a selection is taken once";
        } else {
            EXPECT_EQ(taken, cv::Rect(-7, -7, -7, -7)) << "nothing is copied unless a selection waits";
        }
    }
}

TEST(Selection, NewPressWhileTrackingPausesUntilTheNextRelease) {
    resetTrackerState();
    cv::Rect taken;
    onMouse(cv::EVENT_LBUTTONDOWN, 10, 10, cv::EVENT_FLAG_LBUTTON, nullptr);
    onMouse(cv::EVENT_LBUTTONUP, 50, 50, 0, nullptr);
    ASSERT_EQ(takeSelection(taken), Selection::Fresh);
    onMouse(cv::EVENT_LBUTTONDOWN, 200, 200, cv::EVENT_FLAG_LBUTTON, nullptr);
    EXPECT_EQ(takeSelection(taken), Selection::Dragging);
    // While the new drag is under way the caller's rectangle keeps the earlier selection, 50 - 10
    // = 40 on each side.
    EXPECT_EQ(taken, cv::Rect(10, 10, 40, 40));
    onMouse(cv::EVENT_LBUTTONUP, 260, 230, 0, nullptr);
    EXPECT_EQ(takeSelection(taken), Selection::Fresh);
    EXPECT_EQ(taken, cv::Rect(200, 200, 60, 30));
}

TEST(Selection, DragThatEntersTheWindowFollowsTheCurrentOrigin) {
    resetTrackerState();
    onMouse(cv::EVENT_LBUTTONDOWN, 5, 5, cv::EVENT_FLAG_LBUTTON, nullptr);
    onMouse(cv::EVENT_LBUTTONUP, 20, 20, 0, nullptr);
    // Button pressed elsewhere, pointer comes in with it held: the old origin stays.
    onMouse(cv::EVENT_MOUSEMOVE, 45, 35, cv::EVENT_FLAG_LBUTTON, nullptr);
    // Measured from the old press at (5, 5): 45 - 5 = 40 wide and 35 - 5 = 30 high.
    EXPECT_EQ(selectionRect, cv::Rect(5, 5, 40, 30));
}

TEST(Selection, ClipToFrameKeepsOnlyThePartInsideThePicture) {
    // cv::Mat takes rows before columns, so the picture is 640 wide and 480 high.
    const cv::Mat frame(480, 640, CV_8UC3);
    struct Case {
        cv::Rect rect;
        cv::Rect clipped;
    };
    // At x 600 only 640 - 600 = 40 columns remain, and at y 400 only 80 rows. A start at -30 loses
    // 30 from each side, so 40 x 50 becomes 10 x 20. A rectangle wholly outside becomes the empty
    // one.
    const Case cases[] = {
        {{600, 400, 300, 300}, {600, 400, 40, 80}},
        {{10, 10, 20, 20}, {10, 10, 20, 20}},
        {{700, 10, 20, 20}, {}},
        {{-30, -30, 40, 50}, {0, 0, 10, 20}},
        {{639, 479, 1, 1}, {639, 479, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rect);
        EXPECT_EQ(clipToFrame(c.rect, frame), c.clipped);
    }
}

}  // namespace
