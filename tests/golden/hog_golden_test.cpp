// The HOG tracker's printed counts, shown pictures and window distances on the
// recorded poster, pinned: a drag around the poster on the first picture, then a
// search on every later one, with the trackbar at its start value and at 0 (only
// the closest window).

#include "../trackers/mouse_events.hpp"
#include "golden.hpp"
#include "gui.hpp"
#include "hog_tracker.hpp"
#include "selection.hpp"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const cv::Rect kAroundPoster(130, 166, 190, 146);

struct Setting {
    const char* name;
    int threshold;  // trackbar position
};

constexpr Setting kSettings[] = {{"start", 100}, {"best_only", 0}};

// The distances the search found on grey, per band row: the smallest with its
// column and the sum of the row.
void recordDistances(golden::Record& record, const cv::Mat& frame) {
    cv::Mat grey;
    cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
    cv::blur(grey, grey, cv::Size(5, 5));
    const std::vector<cv::Rect> windows = hogBandWindows(grey.size());
    const cv::Mat distances = computeHogDistances(grey, windows);
    record.line("windows " + std::to_string(windows.size()));
    for (size_t first = 0; first < windows.size();) {
        const int y = windows[first].y;
        size_t end = first, closest = first;
        double sum = 0;
        for (; end < windows.size() && windows[end].y == y; ++end) {
            const float distance = distances.at<float>(windows[end].tl());
            sum += distance;
            if (distance < distances.at<float>(windows[closest].tl())) closest = end;
        }
        const std::string row = "row " + std::to_string(y);
        record.line(row + " closest_x " + std::to_string(windows[closest].x));
        record.figure(row + " closest", distances.at<float>(windows[closest].tl()));
        record.figure(row + " sum", sum);
        first = end;
    }
}

TEST(HogGolden, CountsPicturesAndDistancesOnTheRecordedPoster) {
    gui::setWindowsShown(false);
    for (const Setting& setting : kSettings) {
        SCOPED_TRACE(setting.name);
        resetTrackerState();
        initHogTracker();
        hogThreshold = setting.threshold;
        trackers_test::select(kAroundPoster);
        golden::Record record(std::string("hog_") + setting.name);
        std::ostringstream printed;
        std::streambuf* const console = std::cout.rdbuf(printed.rdbuf());
        int index = 0;
        for (cv::Mat frame : golden::recordedFrames("poster")) {
            const bool searches = hogTemplateReady;
            if (searches) recordDistances(record, frame);
            trackHog(frame);
            std::string count = printed.str();
            printed.str({});
            if (!count.empty() && count.back() == '\n') count.pop_back();
            record.line("frame " + std::to_string(index++) + " printed [" + count + "]");
            record.shown();
        }
        std::cout.rdbuf(console);
        EXPECT_TRUE(record.matchesExpected());
    }
}

}  // namespace
