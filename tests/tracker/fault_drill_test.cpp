// What a camera or a controller can do to a running robot_tracker: the robot
// must be stopped while pictures are missing, and the loop must never stall.

#include "tracker_process.hpp"

#include <csignal>
#include <thread>

namespace {

using namespace tracker_test;
using rt_test::MjpegServer;
using rt_test::RecordingListener;

class FaultDrill : public RobotTrackerProcess {};

TEST_F(FaultDrill, StalledCameraStopsTheRobotAndTrackingResumes) {
    MjpegServer camera([](int) { return ballAt(100); });
    RecordingListener robot(rt_test::uniqueLoopbackAddress());
    auto tracker = start(camera.address(), robot.host(), "1");
    ASSERT_TRUE(robot.waitForBytes(30, kStartup)) << tracker->out();

    camera.stall(true);
    ASSERT_TRUE(tracker->waitForOutput("camera stream lost", kLostWithin));
    const size_t lostAt = robot.size();
    std::this_thread::sleep_for(3s);
    const std::string duringStall = robot.bytes().substr(lostAt);
    EXPECT_GE(countWord(duringStall, "pz\r"), 2) << rt_test::describeWords(duringStall);
    EXPECT_TRUE(onlyWords(duringStall, "pz\r")) << rt_test::describeWords(duringStall);

    camera.stall(false);
    ASSERT_TRUE(tracker->waitForOutput("camera stream is back", 10s)) << tracker->out();
    const size_t backAt = robot.size();
    ASSERT_TRUE(robot.waitForBytes(backAt + 30, 5s));
    EXPECT_GT(countWord(robot.bytes().substr(backAt), "pl\r"), 0) << "tracking resumes without a restart";
    pressEsc("color");
    EXPECT_EQ(tracker->wait(10s), 0);
}

TEST_F(FaultDrill, CameraThatPausesBrieflyGetsTheRobotStoppedAndIsNotReopened) {
    constexpr auto kPause = 1500ms;  // a slow camera's gap, far short of a lost one's
    MjpegServer camera([](int) { return ballAt(100); });
    RecordingListener robot(rt_test::uniqueLoopbackAddress());
    auto tracker = start(camera.address(), robot.host(), "1");
    ASSERT_TRUE(robot.waitForBytes(30, kStartup)) << tracker->out();

    camera.stall(true);
    const size_t pausedAt = robot.size();
    std::this_thread::sleep_for(kPause);
    camera.stall(false);
    const std::string duringPause = robot.bytes().substr(pausedAt - pausedAt % 3);
    EXPECT_GE(countWord(duringPause, "pz\r"), 2) << "a stop word within half a second, and again"
                                                 << rt_test::describeWords(duringPause);
    const size_t resumedAt = robot.size();
    ASSERT_TRUE(robot.waitForBytes(resumedAt + 30, 5s));
    EXPECT_GT(countWord(robot.bytes().substr(resumedAt), "pl\r"), 0) << "tracking goes on";
    pressEsc("color");
    EXPECT_EQ(tracker->wait(10s), 0);
    EXPECT_EQ(tracker->out(), std::string(kMenu) + "video resolution: 640 x 480\nconnected to " + robot.host() +
                                  ":4001\n")
        << "a pause is no lost stream";
    EXPECT_EQ(camera.streamsOpened(), 1) << "the stream is kept through the pause, not reopened";
}

TEST_F(FaultDrill, RestartedCameraServerIsPickedUpAgain) {
    MjpegServer camera([](int) { return ballAt(100); });
    RecordingListener robot(rt_test::uniqueLoopbackAddress());
    auto tracker = start(camera.address(), robot.host(), "1");
    ASSERT_TRUE(robot.waitForBytes(30, kStartup));

    camera.stop();
    ASSERT_TRUE(tracker->waitForOutput("camera stream lost", 5s));
    const size_t lostAt = robot.size();
    ASSERT_TRUE(robot.waitForBytes(lostAt + 9, 5s)) << "stop words go on while the camera is gone";
    EXPECT_TRUE(onlyWords(robot.bytes().substr(lostAt), "pz\r"));
    EXPECT_TRUE(tracker->running());

    camera.restart();
    ASSERT_TRUE(tracker->waitForOutput("camera stream is back", 10s));
    const size_t backAt = robot.size();
    ASSERT_TRUE(robot.waitForBytes(backAt + 30, 5s));
    EXPECT_GT(countWord(robot.bytes().substr(backAt), "pl\r"), 0) << "tracking resumes";
    pressEsc("color");
    EXPECT_EQ(tracker->wait(10s), 0);
    EXPECT_EQ(robot.bytes().substr(robot.size() - 3), "pz\r");
}

TEST_F(FaultDrill, CorruptPicturesNeitherEndTheProgramNorReachTheConsole) {
    MjpegServer camera([](int) { return ballAt(100); });
    RecordingListener robot(rt_test::uniqueLoopbackAddress());
    auto tracker = start(camera.address(), robot.host(), "1");
    ASSERT_TRUE(robot.waitForBytes(30, kStartup)) << tracker->out();
    constexpr int kCorruptPictures = 5;
    for (int i = 0; i < kCorruptPictures; ++i) {
        camera.corruptNext();
        std::this_thread::sleep_for(200ms);
    }
    const size_t mark = robot.size();
    ASSERT_TRUE(robot.waitForBytes(mark + 30, 5s)) << tracker->out();
    EXPECT_GT(countWord(robot.bytes().substr(mark), "pl\r"), 0) << "tracking goes on";
    EXPECT_TRUE(tracker->running());
    pressEsc("color");
    EXPECT_EQ(tracker->wait(10s), 0) << tracker->err();
    EXPECT_EQ(tracker->err(), "") << "the video library's complaints are kept quiet";
}

TEST_F(FaultDrill, ControllerThatClosesLeavesTheLoopAtItsPace) {
    MjpegServer camera([](int) { return ballAt(100); });
    RecordingListener robot(rt_test::uniqueLoopbackAddress());
    auto tracker = start(camera.address(), robot.host(), "1");
    ASSERT_TRUE(robot.waitForBytes(30, kStartup));
    robot.closeClient();
    EXPECT_GT(loopPace(camera, 3s), kLivePace);
    EXPECT_TRUE(tracker->running());
    pressEsc("color");
    EXPECT_EQ(tracker->wait(10s), 0);
}

TEST_F(FaultDrill, ControllerThatNeverReadsLeavesTheLoopAtItsPace) {
    MjpegServer camera([](int) { return ballAt(100); });
    RecordingListener robot(rt_test::uniqueLoopbackAddress(), 4001, /*readBytes=*/false);
    auto tracker = start(camera.address(), robot.host(), "1");
    ASSERT_TRUE(tracker->waitForOutput("connected to", kStartup));
    // Thirty seconds of words into a buffer nobody empties, at camera pace throughout.
    for (int span = 0; span < 6; ++span) {
        SCOPED_TRACE(span);
        EXPECT_GT(loopPace(camera, 5s), kLivePace);
    }
    tracker->terminate();
    EXPECT_EQ(tracker->wait(10s), 0);
}

TEST_F(FaultDrill, TerminateWhileTrackingSendsAFinalStop) {
    MjpegServer camera([](int) { return ballAt(100); });
    RecordingListener robot(rt_test::uniqueLoopbackAddress());
    auto tracker = start(camera.address(), robot.host(), "1");
    ASSERT_TRUE(robot.waitForBytes(30, kStartup));
    ASSERT_TRUE(onlyWords(robot.bytes(), "pl\r"));
    tracker->terminate();
    ASSERT_EQ(tracker->wait(10s), 0);
    ASSERT_TRUE(robot.waitForSuffix("pz\r", 2s)) << rt_test::describeWords(robot.bytes());
    const std::string bytes = robot.bytes();
    EXPECT_TRUE(onlyWords(bytes.substr(0, bytes.size() - 3), "pl\r")) << "one stop, at the end";
}

}  // namespace
