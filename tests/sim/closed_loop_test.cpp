// The whole loop on one machine: robot_tracker with the hue tracker watches
// robot_sim's camera (its stream, or that stream read by a GStreamer pipeline)
// and steers its robot until the ball is centred.

#include "sim_process.hpp"

namespace {

using namespace sim_test;

constexpr auto kTrackerStartup = 20s;
constexpr double kSettleSeconds = 10;
constexpr int kDeadBand = 10;
constexpr int kPictureMiddle = 640 / 2;

std::string wordSequence(const std::vector<LogLine>& words) {
    std::string sequence;
    for (const LogLine& line : words) sequence += line["word"] + " ";
    return sequence;
}

// Only turn words, at least one, then only stop words, at least one.
bool turnsThenStops(const std::vector<LogLine>& words, const std::string& turn) {
    size_t i = 0;
    while (i < words.size() && words[i]["word"] == turn) ++i;
    if (i == 0 || i == words.size()) return false;
    while (i < words.size() && words[i]["word"] == "pz") ++i;
    return i == words.size();
}

struct Side {
    const char* name;
    const char* heading;  // robot_sim's start heading: the ball appears on the other side
    const char* turn;     // the only turning word that may reach the robot
};

// Names the side in test lists and reports, rather than its bytes.
void PrintTo(const Side& side, std::ostream* out) { *out << side.name; }

class ClosedLoop : public ::testing::TestWithParam<Side> {
protected:
    /// Runs robot_tracker's hue tracker against robot_sim until the robot stands
    /// still; cameraAddress, when given, replaces the simulator's own address.
    void centresTheBall(const std::string& cameraAddress = "");
};

TEST_P(ClosedLoop, HueTrackerCentresTheBallAndStops) { centresTheBall(); }

TEST_P(ClosedLoop, HueTrackerCentresTheBallSeenThroughAGStreamerPipeline) {
    centresTheBall("souphttpsrc location={stream} ! multipartdemux ! jpegdec ! appsink");
}

void ClosedLoop::centresTheBall(const std::string& cameraAddress) {
    const Side& side = GetParam();
    SimProcess sim({"--scene", "ball", "--heading", side.heading});
    ASSERT_TRUE(sim.ready()) << sim.process().err();
    rt_test::ProcessOptions options = sim.offscreenTrackerOptions("1");
    if (!cameraAddress.empty()) {
        std::string address = cameraAddress;
        address.replace(address.find("{stream}"), std::string("{stream}").size(), sim.streamUrl());
        for (auto& variable : options.env)
            if (variable.first == "CAMERA_ADDRESS") variable.second = address;
    }
    rt_test::Process tracker(ROBOT_TRACKER, options);

    ASSERT_TRUE(sim.waitForLog("word", 1, kTrackerStartup)) << tracker.out() << tracker.err();
    const double firstWord = sim.logWith("word").front().t;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kSettleSeconds + 5);
    while (!sim_test::standsStill(sim.logWith("word")) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    tracker.terminate();
    EXPECT_EQ(tracker.wait(10s), 0) << tracker.err();

    const std::vector<LogLine> words = sim.logWith("word");
    const std::string sequence = wordSequence(words);
    SCOPED_TRACE("words: " + sequence);
    ASSERT_TRUE(sim_test::standsStill(words));
    EXPECT_TRUE(turnsThenStops(words, side.turn));
    LogLine firstStop;
    for (const LogLine& line : words)
        if (line["word"] == "pz") {
            firstStop = line;
            break;
        }
    EXPECT_LE(firstStop.t - firstWord, kSettleSeconds);
    // The tracker's own rule on the ball's true centre: its column, truncated, within the band.
    const int column = int(kPictureMiddle + words.back().number("offset"));
    EXPECT_GE(column, kPictureMiddle - kDeadBand);
    EXPECT_LE(column, kPictureMiddle + kDeadBand);
}

INSTANTIATE_TEST_SUITE_P(BallOffToEachSide, ClosedLoop,
                         ::testing::Values(Side{"BallOnTheLeft", "20", "pl"}, Side{"BallOnTheRight", "-20", "pr"}),
                         [](const ::testing::TestParamInfo<Side>& info) { return std::string(info.param.name); });

}  // namespace
