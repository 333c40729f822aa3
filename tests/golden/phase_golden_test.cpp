// The phase-correlation tracker's words, shown pictures, shifts and responses on the
// recorded patch, pinned.

#include "../trackers/mouse_events.hpp"
#include "golden.hpp"
#include "gui.hpp"
#include "phase_tracker.hpp"
#include "selection.hpp"
#include "trackers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Target {
    const char* name;
    cv::Rect selection;
};

// The white card with its dark marks (around 164..286 x 194..286 on the first picture),
// with a margin of wall; and its left half alone, a template with less to go by.
const Target kTargets[] = {{"card", {156, 186, 138, 108}}, {"left_half", {160, 190, 64, 100}}};

TEST(PhaseGolden, WordsPicturesAndShiftsOnTheRecordedPatch) {
    gui::setWindowsShown(false);
    for (const Target& target : kTargets) {
        SCOPED_TRACE(target.name);
        resetTrackerState();
        initPhaseTracker();
        golden::Record record(std::string("phase_") + target.name);
        const std::vector<cv::Mat> frames = golden::recordedFrames("patch");
        for (size_t index = 0; index < frames.size(); ++index) {
            // Held during the first picture (drawn live), released before the second
            // (taken there); every later picture correlates.
            if (index == 0) {
                trackers_test::press(target.selection.tl());
                trackers_test::moveHeld(target.selection.br());
            } else if (index == 1) {
                trackers_test::release(target.selection.br());
            }
            cv::Mat frame = frames[index].clone();
            int steer = -1;
            trackPhase(frame, steer);
            record.line("frame " + std::to_string(index) + " steer " + std::to_string(steer));
            record.shown();
            if (const auto match = lastPhaseMatch()) {
                record.figure("shift_x", match->shift.x);
                record.figure("shift_y", match->shift.y);
                record.figure("response", match->response);
            }
        }
        EXPECT_TRUE(record.matchesExpected());
    }
}

}  // namespace
