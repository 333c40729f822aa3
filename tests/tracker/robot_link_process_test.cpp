// robot_tracker driving robots that are not always there: a serial board on a
// pseudo-terminal, and a controller that goes away and comes back. The loop keeps
// the camera's pace throughout and the words come back with the robot.

#include "pseudo_terminal.hpp"
#include "tracker_process.hpp"

#include <csignal>
#include <thread>

namespace {

using namespace tracker_test;
using rt_test::DevicePath;
using rt_test::MjpegServer;
using rt_test::PseudoTerminal;
using rt_test::RecordingListener;

// A controller back on answers the next attempt, which comes within a second.
constexpr auto kBackWithin = 2s;

class RobotLinkProcess : public RobotTrackerProcess {};

TEST_F(RobotLinkProcess, SerialBoardGetsOneWordPerFrameAndAFinalStop) {
    MjpegServer camera([](int) { return ballAt(100); });
    PseudoTerminal board;
    ASSERT_TRUE(board.ok());
    auto tracker = start(camera.address(), board.slavePath(), "1");
    ASSERT_TRUE(board.waitForBytes(30, kStartup)) << tracker->out() << tracker->err();
    EXPECT_TRUE(onlyWords(board.bytes(), "pl\r")) << rt_test::describeWords(board.bytes());
    pressEsc("color");
    ASSERT_EQ(tracker->wait(10s), 0) << tracker->err();
    const std::string expected = std::string(kMenu) + "video resolution: 640 x 480\nconnected to " +
                                 board.slavePath() + "@9600\n";
    EXPECT_EQ(tracker->out(), expected);
    EXPECT_EQ(tracker->err(), "");
    ASSERT_TRUE(board.waitForBytes(board.size(), 1s));
    const std::string bytes = board.bytes();
    EXPECT_TRUE(onlyWords(bytes.substr(0, bytes.size() - 3), "pl\r")) << rt_test::describeWords(bytes);
    EXPECT_EQ(bytes.substr(bytes.size() - 3), "pz\r");
}

TEST_F(RobotLinkProcess, SerialDeviceThatCannotBeOpenedEndsTheStartWithMinusOne) {
    MjpegServer camera([](int) { return ballAt(320); });
    struct Case {
        const char* robot;
        const char* err;
    };
    const Case cases[] = {
        {"/dev/rt-no-such-robot@115200", "/dev/rt-no-such-robot: No such file or directory\n"},
        {"/dev/null", "/dev/null: not a serial device\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.robot);
        auto tracker = start(camera.address(), c.robot, "7");
        EXPECT_EQ(tracker->wait(kStartup), 255);
        EXPECT_EQ(tracker->out(), std::string(kMenu) + "video resolution: 640 x 480\nError opening robot controll\n");
        EXPECT_EQ(tracker->err(), c.err);
    }
}

TEST_F(RobotLinkProcess, RobotHostOfNoKnownFormEndsTheProgramBeforeTheMenu) {
    MjpegServer camera([](int) { return ballAt(320); });
    const std::string forms = "use host, host:port or a serial device such as /dev/ttyUSB0 or /dev/ttyUSB0@115200";
    struct Case {
        const char* robot;
        std::string err;
    };
    const Case cases[] = {
        {"robot.lab:port", "ROBOT_HOST \"robot.lab:port\": the port after : must be a number from 1 to 65535; " + forms},
        {"robot lab", "ROBOT_HOST \"robot lab\": " + forms},
        {"/dev/ttyUSB0@fast",
         "ROBOT_HOST \"/dev/ttyUSB0@fast\": the speed after @ must be a number of bits per second, such as @115200"},
        // A control character is written out: the message stays one line and sends nothing to the terminal.
        {"robot\nlab", "ROBOT_HOST \"robot\\nlab\": control characters belong in no address; " + forms},
        {"/dev/ttyUSB0\r", "ROBOT_HOST \"/dev/ttyUSB0\\r\": control characters belong in no address; " + forms},
        {"\x1b[2J127.0.0.1", "ROBOT_HOST \"\\x1b[2J127.0.0.1\": control characters belong in no address; " + forms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.robot);
        auto tracker = start(camera.address(), c.robot, "1");
        EXPECT_EQ(tracker->wait(5s), 255);
        EXPECT_EQ(tracker->out(), "") << "no menu, no camera";
        EXPECT_EQ(tracker->err(), c.err + "\n");
    }
    EXPECT_EQ(camera.framesServed(), 0);
}

TEST_F(RobotLinkProcess, SerialBoardThatNeverReadsLeavesTheLoopAtItsPace) {
    MjpegServer camera([](int) { return ballAt(100); });
    PseudoTerminal board(/*readBytes=*/false);
    ASSERT_GT(board.fill(), 0u) << "the terminal takes nothing more from the start";
    auto tracker = start(camera.address(), board.slavePath(), "1");
    ASSERT_TRUE(tracker->waitForOutput("connected to", kStartup)) << tracker->err();
    for (int span = 0; span < 2; ++span) {
        SCOPED_TRACE(span);
        EXPECT_GT(loopPace(camera, 3s), kLivePace);
    }
    tracker->terminate();
    EXPECT_EQ(tracker->wait(10s), 0);
    EXPECT_EQ(tracker->err(), "") << "a full buffer is no lost link";
}

TEST_F(RobotLinkProcess, SerialDeviceThatGoesAwayGetsWordsAgainWhenItComesBack) {
    MjpegServer camera([](int) { return ballAt(100); });
    DevicePath device;
    auto first = std::make_unique<PseudoTerminal>();
    device.pointAt(*first);
    auto tracker = start(camera.address(), device.path(), "1");
    ASSERT_TRUE(first->waitForBytes(30, kStartup)) << tracker->out() << tracker->err();

    device.remove();  // the cable pulled
    first.reset();
    ASSERT_TRUE(tracker->waitForError("robot link lost: reconnecting to " + device.path() + "@9600\n", 2s))
        << tracker->err();
    EXPECT_GT(loopPace(camera, 2s), kLivePace);
    EXPECT_TRUE(tracker->running());

    PseudoTerminal second;  // plugged in again
    device.pointAt(second);
    ASSERT_TRUE(second.waitForBytes(3, kBackWithin)) << tracker->err();
    ASSERT_TRUE(second.waitForBytes(30, 5s));
    EXPECT_TRUE(onlyWords(second.bytes().substr(0, 30), "pl\r")) << rt_test::describeWords(second.bytes());
    pressEsc("color");
    ASSERT_EQ(tracker->wait(10s), 0);
    EXPECT_EQ(tracker->err(), "robot link lost: reconnecting to " + device.path() + "@9600\nrobot link is back\n");
    EXPECT_EQ(second.bytes().substr(second.size() - 3), "pz\r");
}

TEST_F(RobotLinkProcess, ControllerThatGoesAwayGetsWordsAgainWhenItListensAgain) {
    MjpegServer camera([](int) { return ballAt(100); });
    RecordingListener robot(rt_test::uniqueLoopbackAddress());
    auto tracker = start(camera.address(), robot.host(), "1");
    ASSERT_TRUE(robot.waitForBytes(30, kStartup)) << tracker->out() << tracker->err();

    robot.stop();  // switched off: the connection closed, nothing listens
    const std::string lost = "robot link lost: reconnecting to " + robot.host() + ":4001\n";
    ASSERT_TRUE(tracker->waitForError(lost, 2s)) << tracker->err();
    EXPECT_GT(loopPace(camera, 3s), kLivePace) << "attempts to reconnect never hold up the loop";

    const size_t before = robot.size();
    ASSERT_TRUE(robot.restart());
    ASSERT_TRUE(robot.waitForBytes(before + 3, kBackWithin)) << tracker->err();
    ASSERT_TRUE(robot.waitForBytes(before + 30, 5s));
    EXPECT_TRUE(onlyWords(robot.bytes().substr(before), "pl\r")) << rt_test::describeWords(robot.bytes());
    EXPECT_EQ(robot.connections(), 2);
    pressEsc("color");
    ASSERT_EQ(tracker->wait(10s), 0);
    ASSERT_TRUE(robot.waitForSuffix("pz\r", 2s));
    EXPECT_EQ(tracker->err(), lost + "robot link is back\n");
    EXPECT_EQ(tracker->out().find("connected to"), tracker->out().rfind("connected to")) << "no new line on stdout";
}

}  // namespace
