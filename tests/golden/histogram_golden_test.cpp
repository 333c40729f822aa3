// The colour-histogram tracker's words, shown pictures and figures on the recorded
// ball, pinned for a table of selections taken as onMouse takes them.

#include "golden.hpp"
#include "gui.hpp"
#include "histogram_tracker.hpp"
#include "selection.hpp"
#include "trackers.hpp"

#include "../trackers/mouse_events.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// A drag from `from` to `to`, released before frame `releasedBefore` (earlier frames
// see the button held and draw the live rectangle).
struct Drag {
    const char* name;
    cv::Point from, to;
    int releasedBefore;
};

// On frame 0 the ball's disc spans about (194, 209) to (257, 272); it drifts left.
const Drag kDrags[] = {
    {"ball", {194, 209}, {257, 272}, 0},
    {"ball_and_floor", {165, 180}, {285, 300}, 0},    // much unmasked grey around it
    {"held_two_frames", {200, 215}, {250, 265}, 2},   // live rectangle, then learned late
    {"beyond_picture", {194, 209}, {700, 520}, 0},    // released outside the window: clipped
    {"inside_ball", {220, 235}, {230, 245}, 0},       // CamShift grows to the disc: lost
    {"floor_only", {400, 60}, {460, 120}, 0},         // no usable hue: the window collapses
    {"click", {225, 240}, {225, 240}, 0},             // a pixel: nothing learned
};

std::string rectText(const cv::Rect& r) {
    return std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.width) + " " +
           std::to_string(r.height);
}

void recordBox(golden::Record& record, const cv::RotatedRect& box) {
    record.figure("box_x", box.center.x);
    record.figure("box_y", box.center.y);
    record.figure("box_width", box.size.width);
    record.figure("box_height", box.size.height);
    record.figure("box_angle", box.angle);
}

void recordHistogram(golden::Record& record) {
    for (int bin = 0; bin < static_cast<int>(hueHistogram.total()); ++bin)
        record.figure("bin_" + std::to_string(bin), hueHistogram.at<float>(bin));
}

TEST(HistogramGolden, WordsPicturesAndWindowsOnTheRecordedBall) {
    gui::setWindowsShown(false);
    for (const Drag& drag : kDrags) {
        SCOPED_TRACE(drag.name);
        resetTrackerState();
        initHistogramTracker();
        golden::Record record(std::string("histogram_") + drag.name);
        trackers_test::press(drag.from);
        trackers_test::moveHeld(drag.to);
        int index = 0;
        for (cv::Mat frame : golden::recordedFrames("ball")) {
            if (index == drag.releasedBefore) trackers_test::release(drag.to);
            int steer = -1;
            trackHistogram(frame, steer);
            record.line("frame " + std::to_string(index++) + " steer " + std::to_string(steer) + " active " +
                        std::to_string(trackingActive) + " window " + rectText(trackWindow) + " learned " +
                        std::to_string(learnedArea));
            if (const auto box = lastFoundBox()) recordBox(record, *box);
            record.shown();
        }
        recordHistogram(record);
        EXPECT_TRUE(record.matchesExpected());
    }
}

}  // namespace
