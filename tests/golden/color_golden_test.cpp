// The hue-range tracker's words and shown pictures on the recorded ball, pinned.

#include "golden.hpp"
#include "gui.hpp"
#include "selection.hpp"
#include "trackers.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct HueBand {
    const char* name;
    int minHue, maxHue;
};

// The start values, and every hue (any saturated, bright pixel).
constexpr HueBand kBands[] = {{"start", -1, -1}, {"every_hue", 0, 180}};

TEST(ColorGolden, WordsAndPicturesOnTheRecordedBall) {
    gui::setWindowsShown(false);
    for (const HueBand& band : kBands) {
        SCOPED_TRACE(band.name);
        resetTrackerState();
        initColorTracker();
        if (band.minHue >= 0) {
            minHue = band.minHue;
            maxHue = band.maxHue;
        }
        golden::Record record(std::string("color_") + band.name);
        int index = 0;
        for (cv::Mat frame : golden::recordedFrames("ball")) {
            int steer = -1;
            trackColor(frame, steer);
            record.line("frame " + std::to_string(index++) + " steer " + std::to_string(steer));
            record.shown();
        }
        EXPECT_TRUE(record.matchesExpected());
    }
}

}  // namespace
