// The circle tracker's words, shown pictures and circles on the recorded ball, pinned.

#include "circle_tracker.hpp"
#include "golden.hpp"
#include "gui.hpp"
#include "selection.hpp"
#include "trackers.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

struct Thresholds {
    const char* name;
    int canny, hough;  ///< -1: the trackbars' start values
};

// The start values, and lower thresholds that find more circles (and more edges to show).
constexpr Thresholds kSettings[] = {{"start", -1, -1}, {"low", 60, 25}, {"lower", 30, 12}};

void recordPrinted(golden::Record& record, const std::string& printed) {
    std::istringstream in(printed);
    for (std::string text; std::getline(in, text);) record.line("printed " + text);
}

TEST(CircleGolden, WordsPicturesAndCirclesOnTheRecordedBall) {
    gui::setWindowsShown(false);
    for (const Thresholds& setting : kSettings) {
        SCOPED_TRACE(setting.name);
        resetTrackerState();
        initCircleTracker();
        if (setting.canny >= 0) {
            cannyThreshold = setting.canny;
            houghThreshold = setting.hough;
        }
        golden::Record record(std::string("circle_") + setting.name);
        int index = 0;
        for (const cv::Mat& recorded : golden::recordedFrames("ball")) {
            cv::Mat frame = recorded.clone();
            int steer = -1;
            testing::internal::CaptureStdout();
            trackCircle(frame, steer);
            const std::string printed = testing::internal::GetCapturedStdout();
            record.line("frame " + std::to_string(index++) + " steer " + std::to_string(steer));
            recordPrinted(record, printed);
            record.shown();
            // The same step again, for the circles behind the marks (it has no state of its own).
            cv::Mat marked;
            std::vector<cv::Vec3f> circles;
            testing::internal::CaptureStdout();
            processCircleFrame(frame, marked, circles);
            testing::internal::GetCapturedStdout();
            record.line("circles " + std::to_string(circles.size()));
            for (const cv::Vec3f& circle : circles) {
                record.figure("centre_x", circle[0]);
                record.figure("centre_y", circle[1]);
                record.figure("radius", circle[2]);
            }
        }
        EXPECT_TRUE(record.matchesExpected());
    }
}

}  // namespace
