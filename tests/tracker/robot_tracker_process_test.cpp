// robot_tracker as a user runs it: a real MJPEG stream over HTTP, a robot
// controller listener on its own loopback address, windows on a virtual display.

#include "tracker_process.hpp"

#include <csignal>
#include <thread>

namespace {

using namespace tracker_test;
using rt_test::MjpegServer;
using rt_test::Process;
using rt_test::RecordingListener;

TEST_F(RobotTrackerProcess, ColorTrackerSendsOneWordPerTrackedFrameAndStopsOnEsc) {
    constexpr int kFramesServed = 30;
    // The ball sits left of the middle; after the last picture the camera stays silent.
    std::unique_ptr<MjpegServer> camera;
    camera = std::make_unique<MjpegServer>([&](int index) {
        if (index + 1 >= kFramesServed) camera->stall(true);
        return ballAt(120);
    });
    RecordingListener robot(rt_test::uniqueLoopbackAddress());
    auto tracker = start(camera->address(), robot.host(), "1");

    ASSERT_TRUE(tracker->waitForOutput("connected to", kStartup)) << tracker->out() << tracker->err();
    // Every picture the loop works on but the first (which only gives the resolution)
    // turns left, one word each; a picture that came while the loop was busy is
    // dropped, so a busy machine may turn a few times less, never twice for one.
    // Once the camera is silent, stop words follow.
    ASSERT_TRUE(robot.waitForBytes(3 * (kFramesServed - 1), 15s)) << rt_test::describeWords(robot.bytes());

    pressEsc("color");
    ASSERT_EQ(tracker->wait(10s), 0) << tracker->err();
    const std::string expected = std::string(kMenu) + "video resolution: 640 x 480\nconnected to " + robot.host() + ":4001\n";
    EXPECT_EQ(tracker->out().substr(0, expected.size()), expected);
    const std::string bytes = robot.bytes();
    const int turns = countWord(bytes, "pl\r");
    EXPECT_LE(turns, kFramesServed - 1) << rt_test::describeWords(bytes);
    EXPECT_GE(turns, kFramesServed / 2) << rt_test::describeWords(bytes);
    EXPECT_TRUE(onlyWords(bytes.substr(0, 3 * turns), "pl\r")) << rt_test::describeWords(bytes);
    EXPECT_TRUE(onlyWords(bytes.substr(3 * turns), "pz\r")) << rt_test::describeWords(bytes);
    EXPECT_EQ(bytes.substr(bytes.size() - 3), "pz\r");
    EXPECT_EQ(tracker->err(), "");
}

TEST_F(RobotTrackerProcess, BallOnTheRightTurnsRightAndCentredStops) {
    int ballX = 520;
    MjpegServer camera([&](int) { return ballAt(ballX); });
    RecordingListener robot(rt_test::uniqueLoopbackAddress());
    auto tracker = start(camera.address(), robot.host(), "1");
    ASSERT_TRUE(robot.waitForBytes(30, kStartup));
    EXPECT_TRUE(onlyWords(robot.bytes(), "pr\r")) << rt_test::describeWords(robot.bytes());
    ballX = 322;
    std::this_thread::sleep_for(1s);
    const size_t mark = robot.size();
    ASSERT_TRUE(robot.waitForBytes(mark + 30, 10s));
    EXPECT_TRUE(onlyWords(robot.bytes().substr(mark), "pz\r")) << rt_test::describeWords(robot.bytes().substr(mark));
    tracker->terminate();
    EXPECT_EQ(tracker->wait(10s), 0);
}

TEST_F(RobotTrackerProcess, FailuresEndWithTheirMessageAndMinusOne) {
    MjpegServer camera([](int) { return ballAt(320); });
    const std::string nobody = rt_test::uniqueLoopbackAddress();
    const std::string noCamera = "127.0.0.1:" + std::to_string(rt_test::freePort("127.0.0.1"));
    struct Case {
        const char* name;
        std::string camera;
        std::string robot;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {"stream cannot be opened", noCamera, nobody, "Error opening video stream or file\n", ""},
        {"controller refuses", camera.address(), nobody,
         "video resolution: 640 x 480\nError opening robot controll\n", "opening stream socket\n"},
        {"unknown host", camera.address(), kUnresolvableHost,
         "video resolution: 640 x 480\nError opening robot controll\n", std::string(kUnresolvableHost) + "- unknown host\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto tracker = start(c.camera, c.robot, "7");
        EXPECT_EQ(tracker->wait(kStartup), 255);
        EXPECT_EQ(tracker->out(), kMenu + c.out);
        EXPECT_EQ(tracker->err(), c.err);
    }
}

TEST_F(RobotTrackerProcess, ChoiceOutsideTheMenuSendsOnlyStopsUntilInterrupted) {
    MjpegServer camera([](int) { return ballAt(100); });
    for (const char* choice : {"7", "abc"}) {
        SCOPED_TRACE(choice);
        RecordingListener robot(rt_test::uniqueLoopbackAddress());
        auto tracker = start(camera.address(), robot.host(), choice);
        ASSERT_TRUE(robot.waitForBytes(30, kStartup)) << tracker->out();
        EXPECT_FALSE(display.findWindow("color", 0ms)) << "no tracker, no window";
        tracker->signal(SIGINT);
        ASSERT_EQ(tracker->wait(10s), 0);
        EXPECT_TRUE(onlyWords(robot.bytes(), "pz\r")) << rt_test::describeWords(robot.bytes());
    }
}

TEST_F(RobotTrackerProcess, CameraThatAnswersButNeverDeliversEndsTheStartWithMinusOne) {
    MjpegServer camera([](int) { return ballAt(100); });
    camera.stall(true);
    RecordingListener robot(rt_test::uniqueLoopbackAddress());
    auto tracker = start(camera.address(), robot.host(), "7");
    // The stream cannot be opened without a first picture; the wait is bounded.
    EXPECT_EQ(tracker->wait(30s), 255);
    EXPECT_EQ(tracker->out(), std::string(kMenu) + "Error opening video stream or file\n");
    EXPECT_EQ(robot.connections(), 0);
}

}  // namespace
