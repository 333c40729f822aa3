// robot_tracker and a controller on a network that loses packets, in a namespace
// of the test's own: one that does not answer at start, and one that falls silent
// (switched off, out of Wi-Fi range) while the robot is steered.

#include "private_network.hpp"
#include "tracker_process.hpp"

#include <iostream>

namespace {

using namespace tracker_test;
using rt_test::MjpegServer;
using rt_test::RecordingListener;

constexpr int kPort = 4001;
// The first connect gives up after 5 s, a silent controller is lost after 3 s;
// these are those with room to spare.
constexpr auto kConnectFailsWithin = 12s;
constexpr auto kSilentLostWithin = 8s;

long long millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// The display is made first, outside the namespace: its socket is a file, which
// the program reaches from inside as well.
class TrackerOnALossyNetwork : public RobotTrackerProcess {
protected:
    void SetUp() override {
        RobotTrackerProcess::SetUp();
        if (!network.ok()) GTEST_SKIP() << network.why();
    }

    rt_test::PrivateNetwork network;  // made before the peers, gone after them: they all live inside it
};

TEST_F(TrackerOnALossyNetwork, ControllerThatDoesNotAnswerEndsTheStartWithinSeconds) {
    MjpegServer camera([](int) { return ballAt(320); });
    const std::string robot = rt_test::uniqueLoopbackAddress();
    ASSERT_TRUE(network.dropTo(robot, kPort)) << network.why();  // nothing refuses, nothing answers
    auto tracker = start(camera.address(), robot, "7");
    ASSERT_TRUE(tracker->waitForOutput("video resolution", kStartup)) << tracker->out() << tracker->err();
    const auto connecting = std::chrono::steady_clock::now();
    EXPECT_EQ(tracker->wait(kConnectFailsWithin), 255) << "still connecting";
    std::cout << "unanswered connect failed after " << millisecondsSince(connecting) << " ms" << std::endl;
    EXPECT_EQ(tracker->out(), std::string(kMenu) + "video resolution: 640 x 480\nError opening robot controll\n");
    EXPECT_EQ(tracker->err(), "opening stream socket\n");
}

TEST_F(TrackerOnALossyNetwork, ControllerThatFallsSilentIsLostAndGetsWordsWhenItIsBack) {
    MjpegServer camera([](int) { return ballAt(100); });
    RecordingListener robot(rt_test::uniqueLoopbackAddress());
    auto tracker = start(camera.address(), robot.host(), "1");
    ASSERT_TRUE(robot.waitForBytes(30, kStartup)) << tracker->out() << tracker->err();

    // Switched off: nothing reaches it and nothing comes back, not even a reset.
    ASSERT_TRUE(network.dropTo(robot.host(), kPort) && network.dropFrom(robot.host(), kPort)) << network.why();
    const auto silent = std::chrono::steady_clock::now();
    const std::string lost = "robot link lost: reconnecting to " + robot.host() + ":4001\n";
    ASSERT_TRUE(tracker->waitForError(lost, kSilentLostWithin)) << tracker->err();
    std::cout << "silent controller reported lost after " << millisecondsSince(silent) << " ms" << std::endl;

    robot.closeClient();  // back on, with no memory of the old connection
    ASSERT_TRUE(network.allowAll()) << network.why();
    ASSERT_TRUE(tracker->waitForError("robot link is back", 5s)) << tracker->err();
    const size_t backAt = robot.size();
    ASSERT_TRUE(robot.waitForBytes(backAt + 30, 5s)) << "words flow again";
    EXPECT_TRUE(onlyWords(robot.bytes().substr(backAt, 30), "pl\r")) << rt_test::describeWords(robot.bytes());
    EXPECT_EQ(robot.connections(), 2);
    tracker->terminate();
    EXPECT_EQ(tracker->wait(10s), 0);
    EXPECT_EQ(tracker->err(), lost + "robot link is back\n");
}

}  // namespace
