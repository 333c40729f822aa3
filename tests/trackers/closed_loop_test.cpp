// Trackers 2, 3 and 6 in the closed loop, as a user runs them: robot_sim serves
// its camera and takes the words, robot_tracker runs on a virtual display and,
// for the methods that learn from a selection, a drag around the target starts
// the tracking. From either side the robot must come to rest with the target in
// the middle (the circle tracker also at its size band) within 15 seconds.

#include "display.hpp"
#include "process.hpp"
#include "sim_process.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace {

using namespace std::chrono_literals;
using sim_test::LogLine;

const cv::Size kFrame(640, 480);
constexpr auto kStartup = 20s;
constexpr auto kSettleWithin = 15s;  // from the drag, or the first word without one
constexpr double kDeadBand = 10.0;
// The tracker sees the picture a few words late and through JPEG: the target's true
// place and size may lie this far outside the bands the tracker steers by.
constexpr double kPlaceMargin = 3.0;
constexpr double kRadiusMargin = 2.0;
constexpr double kNearRadius = 640 / 16;
constexpr double kRadiusBand = 640 / 160;

// The drag covers the middle of the ball (inside its outline) or the whole patch.
constexpr double kBallSelectionShare = 0.7;
constexpr double kPatchAspect = 0.75;  // height over width

struct Method {
    const char* name;
    const char* choice;
    const char* scene;
    const char* window;  // where the user drags, or only looks and presses Esc
    int windowFlags;     // as the tracker creates it
    int trackbars;
    bool drags;
    bool keepsSize;      // steers to and fro until the target looks the wanted size
};

const Method kMethods[] = {
    {"histogram", "2", "ball", "histogram", 0, 0, true, false},
    {"circle", "3", "ball", "circle", 0, 2, false, true},
    {"phase", "6", "patch", "bgr", 1, 0, true, false},
};
constexpr double kHeadings[] = {20.0, -20.0};  // target left of the middle, then right

// Names the method in test lists and reports, rather than its bytes.
void PrintTo(const Method& method, std::ostream* out) { *out << method.name; }

bool settled(const Method& method, const std::vector<LogLine>& words, size_t since) {
    if (!sim_test::standsStill(words, since)) return false;
    const LogLine& last = words.back();
    if (std::abs(last.number("offset")) > kDeadBand + kPlaceMargin) return false;
    if (!method.keepsSize) return true;
    const double radius = last.number("size") / 2;
    return radius >= kNearRadius - kRadiusMargin && radius <= kNearRadius + kRadiusBand + kRadiusMargin;
}

// The rectangle a user drags around the target where the last word left it.
cv::Rect selectionAround(const Method& method, const LogLine& seen) {
    const double width = seen.number("size");
    const cv::Size2d size = std::string(method.scene) == "ball" ? cv::Size2d(width, width) * kBallSelectionShare
                                                                 : cv::Size2d(width, width * kPatchAspect);
    const cv::Point2d centre(kFrame.width / 2.0 + seen.number("offset"), kFrame.height / 2.0);
    return {cv::Point(centre - cv::Point2d(size) / 2), cv::Size(size)};
}

class TrackerClosedLoop : public ::testing::TestWithParam<std::tuple<Method, double>> {
protected:
    void SetUp() override { ASSERT_TRUE(display.ok()) << "Xvfb did not start"; }
    rt_test::VirtualDisplay display;
};

TEST_P(TrackerClosedLoop, BringsTheTargetToTheMiddleWithin15Seconds) {
    const auto& [method, heading] = GetParam();
    sim_test::SimProcess sim({"--scene", method.scene, "--heading", std::to_string(heading)});
    ASSERT_TRUE(sim.ready()) << sim.process().out() << sim.process().err();

    rt_test::ProcessOptions options;
    options.env = display.env();
    const rt_test::Env simEnv = sim.trackerEnv();
    options.env.insert(options.env.end(), simEnv.begin(), simEnv.end());
    options.stdinData = std::string(method.choice) + "\n";
    rt_test::Process tracker(ROBOT_TRACKER, options);
    ASSERT_TRUE(tracker.waitForOutput("connected to", kStartup)) << tracker.out() << tracker.err();
    ASSERT_TRUE(sim.waitForLog("word", 1, 5s)) << "no word reached the robot";
    const auto window = display.findWindow(method.window, 5s);
    ASSERT_TRUE(window) << "no window " << method.window;

    size_t since = 0;
    if (method.drags) {
        const auto map = display.mapPicture(*window, method.windowFlags, method.trackbars, kFrame);
        ASSERT_TRUE(map) << "picture of " << method.window << " not found on the screen";
        since = sim.logWith("word").size();
        const cv::Rect selection = selectionAround(method, sim.logWith("word").back());
        display.drag(*map, selection.tl(), selection.br());
    }

    const auto deadline = std::chrono::steady_clock::now() + kSettleWithin;
    std::vector<LogLine> words = sim.logWith("word");
    while (!settled(method, words, since) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
        words = sim.logWith("word");
    }
    const std::string letters = sim_test::wordLetters(words, since);
    SCOPED_TRACE("words: " + letters);
    EXPECT_TRUE(settled(method, words, since)) << "target at offset " << words.back()["offset"] << ", size "
                                               << words.back()["size"];
    // Turned towards the target, never away from it.
    EXPECT_NE(letters.find(heading > 0 ? 'l' : 'r'), std::string::npos);
    EXPECT_EQ(letters.find(heading > 0 ? 'r' : 'l'), std::string::npos);
    if (!method.keepsSize) {
        EXPECT_EQ(letters.find_first_of("fb"), std::string::npos) << "the target already sits at mid height";
    }

    display.key(*window, "Escape");
    EXPECT_EQ(tracker.wait(10s), 0) << tracker.err();
    EXPECT_EQ(tracker.err(), "") << "nothing on the console but the program's own lines";
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<Method, double>>& info) {
    return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) > 0 ? "_TargetLeft" : "_TargetRight");
}

INSTANTIATE_TEST_SUITE_P(FromBothSides, TrackerClosedLoop,
                         ::testing::Combine(::testing::ValuesIn(kMethods), ::testing::ValuesIn(kHeadings)), caseName);

}  // namespace
