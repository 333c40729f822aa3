// Tracker 5 in the closed loop, as a user runs it: robot_sim serves the room
// with the poster off to one side and takes the words, robot_tracker runs on a
// virtual display, and a drag around the poster in "bgr" must turn the robot
// until the poster stands in the middle, within 15 seconds.

#include "display.hpp"
#include "process.hpp"
#include "sim_process.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace {

using namespace std::chrono_literals;

const cv::Size kFrame(640, 480);
constexpr int kAutosize = 1;
constexpr double kHeading = 20.0;      // degrees: the poster starts this far off the middle
constexpr auto kStartup = 20s;
constexpr auto kSettleWithin = 15s;    // from the drag to the poster held in the middle
constexpr double kDeadBand = 10.0;
constexpr double kSettledOffset = kDeadBand + 3.0;  // pixels; the picture lags the words a little
// The drag covers the middle of the poster: this share of its width, and of its width again for the height.
constexpr double kSelectionWidthShare = 0.6;
constexpr double kSelectionHeightShare = 0.4;

// True when the robot has stood still for a second with the poster in the middle.
bool atRest(const std::vector<sim_test::LogLine>& words, size_t since) {
    if (!sim_test::standsStill(words, since)) return false;
    return std::abs(words.back().number("offset")) <= kSettledOffset;
}

class SurfClosedLoop : public ::testing::TestWithParam<double> {
protected:
    void SetUp() override { ASSERT_TRUE(display.ok()) << "Xvfb did not start"; }
    rt_test::VirtualDisplay display;
};

TEST_P(SurfClosedLoop, TurnsUntilThePosterStandsInTheMiddle) {
    const double heading = GetParam();
    sim_test::SimProcess sim({"--scene", "poster", "--heading", std::to_string(heading)});
    ASSERT_TRUE(sim.ready()) << sim.process().out() << sim.process().err();

    rt_test::ProcessOptions options;
    options.env = display.env();
    const rt_test::Env simEnv = sim.trackerEnv();
    options.env.insert(options.env.end(), simEnv.begin(), simEnv.end());
    options.stdinData = "5\n";
    rt_test::Process tracker(ROBOT_TRACKER, options);
    ASSERT_TRUE(tracker.waitForOutput("connected to", kStartup)) << tracker.out() << tracker.err();
    ASSERT_TRUE(sim.waitForLog("word", 1, 5s)) << "no word reached the robot";

    const auto bgr = display.findWindow("bgr", 5s);
    ASSERT_TRUE(bgr) << "no window bgr";
    const auto map = display.mapPicture(*bgr, kAutosize, 0, kFrame);
    ASSERT_TRUE(map) << "picture of bgr not found on the screen";

    // Where the poster stands, as the robot's last word left it.
    const sim_test::LogLine seen = sim.logWith("word").back();
    const double width = seen.number("size");
    const cv::Point centre(cvRound(kFrame.width / 2.0 + seen.number("offset")), kFrame.height / 2);
    const cv::Point half(cvRound(width * kSelectionWidthShare / 2), cvRound(width * kSelectionHeightShare / 2));
    const size_t wordsBefore = sim.logWith("word").size();
    display.drag(*map, centre - half, centre + half);

    const auto deadline = std::chrono::steady_clock::now() + kSettleWithin;
    std::vector<sim_test::LogLine> words = sim.logWith("word");
    while (!atRest(words, wordsBefore) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
        words = sim.logWith("word");
    }
    const std::string letters = sim_test::wordLetters(words, wordsBefore);
    SCOPED_TRACE("words after the drag: " + letters);
    EXPECT_TRUE(atRest(words, wordsBefore)) << "poster at offset " << words.back()["offset"] << " after "
                                            << std::chrono::duration_cast<std::chrono::seconds>(kSettleWithin).count()
                                            << " s";
    // The robot turned towards the poster: left while it stood left, right while it stood right.
    EXPECT_NE(letters.find(heading > 0 ? 'l' : 'r'), std::string::npos);

    const auto id = display.findWindow("bgr", 5s);
    ASSERT_TRUE(id);
    display.key(*id, "Escape");
    EXPECT_EQ(tracker.wait(10s), 0) << tracker.err();
}

std::string sideName(const ::testing::TestParamInfo<double>& info) {
    return info.param > 0 ? "PosterLeft" : "PosterRight";
}

INSTANTIATE_TEST_SUITE_P(FromBothSides, SurfClosedLoop, ::testing::Values(kHeading, -kHeading), sideName);

}  // namespace
