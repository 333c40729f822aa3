// robot_tracker against the cameras people own: FFmpeg's own HTTP server serving
// Motion JPEG at the paths small cameras use, and a real RTSP server.

#include "ffmpeg_server.hpp"
#include "mjpeg_server.hpp"
#include "rtsp_server.hpp"
#include "tracker_process.hpp"

#include <atomic>
#include <thread>

namespace {

using namespace tracker_test;
using rt_test::FfmpegMjpegServer;
using rt_test::RecordingListener;
using rt_test::RtspServer;

// The paths of streaming programs on single-board computers, camera boards, phone
// apps and Python camera servers.
const char* const kStreamPaths[] = {"/?action=stream", "/stream", "/video", "/stream.mjpg"};
constexpr int kServedFrames = 30;

class CameraForms : public RobotTrackerProcess {};

TEST_F(CameraForms, MjpegAtTheUsualPathsIsTrackedOneWordPerPicture) {
    for (const char* path : kStreamPaths) {
        SCOPED_TRACE(path);
        FfmpegMjpegServer camera(path, kServedFrames);
        ASSERT_TRUE(camera.waitUntilListening(10s)) << camera.log();
        RecordingListener robot(rt_test::uniqueLoopbackAddress());
        auto tracker = start(camera.url(), robot.host(), "1");

        // The square sits left of the middle: every picture the loop works on but the
        // first (the resolution's) turns left, one word each; a picture that came
        // while the loop was busy is dropped, so a busy machine may turn a few times
        // less (FFmpeg 7 makes the pictures before the viewer comes and sends them
        // in one burst, of which the loop takes the newest). Once FFmpeg has sent
        // them all, only stops follow, at least one a second.
        ASSERT_TRUE(tracker->waitForOutput("camera stream lost", kStartup)) << tracker->out() << camera.log();
        constexpr int kStopsAfterTheLoss = 3;
        ASSERT_TRUE(robot.waitForBytes(robot.size() + 3 * kStopsAfterTheLoss, 5s)) << rt_test::describeWords(robot.bytes());
        const std::string bytes = robot.bytes();
        const int turns = countWord(bytes, "pl\r");
        EXPECT_LE(turns, kServedFrames - 1) << rt_test::describeWords(bytes);
        EXPECT_GE(turns, kServedFrames / 2) << rt_test::describeWords(bytes);
        EXPECT_TRUE(onlyWords(bytes.substr(0, 3 * turns), "pl\r")) << rt_test::describeWords(bytes);
        EXPECT_TRUE(onlyWords(bytes.substr(3 * turns), "pz\r")) << rt_test::describeWords(bytes);

        pressEsc("color");
        ASSERT_EQ(tracker->wait(10s), 0);
        EXPECT_EQ(tracker->out(), std::string(kMenu) + "video resolution: 320 x 240\nconnected to " + robot.host() +
                                      ":4001\ncamera stream lost: robot stopped, reconnecting\n");
        EXPECT_EQ(tracker->err(), "");
    }
}

TEST_F(CameraForms, ACameraThatRefusesRangeRequestsIsTracked) {
    // Some cameras' servers refuse "Range: bytes=0-" for a live stream (416), as
    // servers on newer HTTP libraries do; the stream is asked for without one.
    rt_test::MjpegServer camera([](int) { return ballAt(520); });
    camera.refuseRanges(true);
    RecordingListener robot(rt_test::uniqueLoopbackAddress());
    auto tracker = start(camera.address(), robot.host(), "1");
    ASSERT_TRUE(robot.waitForBytes(30, kStartup)) << tracker->out() << tracker->err();
    EXPECT_TRUE(onlyWords(robot.bytes(), "pr\r")) << rt_test::describeWords(robot.bytes());
    EXPECT_EQ(camera.rangesRefused(), 0);
    pressEsc("color");
    ASSERT_EQ(tracker->wait(10s), 0);
    EXPECT_EQ(tracker->err(), "");
}

TEST_F(CameraForms, RtspOverTcpIsTrackedOneWordPerPictureAndSurvivesTheServerGoingAway) {
    RtspServer camera([](int) { return ballAt(120); }, {});
    RecordingListener robot(rt_test::uniqueLoopbackAddress());
    auto tracker = start(camera.url(), robot.host(), "1");
    ASSERT_TRUE(robot.waitForBytes(30, kStartup))
        << tracker->out() << tracker->err() << "last SETUP: " << camera.lastTransport();
    EXPECT_NE(camera.lastTransport().find("RTP/AVP/TCP"), std::string::npos) << camera.lastTransport();

    camera.stop();
    ASSERT_TRUE(tracker->waitForOutput("camera stream lost", kLostWithin)) << tracker->out();
    // Each picture the loop worked on gave one word, and no picture was worked on
    // twice. Pictures that came while the loop was busy are dropped, not queued: a
    // session that starts slowly (the server queues what it pushes meanwhile) may
    // deliver a burst of which the loop takes only the newest.
    const int served = camera.framesServed();
    const int tracked = countWord(robot.bytes(), "pl\r");
    EXPECT_LE(tracked, served) << rt_test::describeWords(robot.bytes());
    EXPECT_GE(tracked, 10) << rt_test::describeWords(robot.bytes());
    EXPECT_TRUE(onlyWords(robot.bytes().substr(0, 3 * tracked), "pl\r")) << rt_test::describeWords(robot.bytes());

    expectOnlyStopWordsFor(robot, 3s, 3);

    camera.restart();
    ASSERT_TRUE(tracker->waitForOutput("camera stream is back", 10s)) << tracker->out();
    expectTrackingResumes(robot, "pl\r");
    pressEsc("color");
    ASSERT_EQ(tracker->wait(10s), 0);
    EXPECT_EQ(tracker->out(), outputOfALossAndReturn("640 x 480", robot.host()));
    EXPECT_EQ(tracker->err(), "");
}

TEST_F(CameraForms, RtspCameraThatAnswersButSendsNothingGetsTheRobotStoppedEverySecond) {
    std::atomic<bool> frozen{false};
    RtspServer camera([&](int) { return frozen ? cv::Mat() : ballAt(120); }, {});
    RecordingListener robot(rt_test::uniqueLoopbackAddress());
    auto tracker = start(camera.url(), robot.host(), "1");
    ASSERT_TRUE(robot.waitForBytes(30, kStartup))
        << tracker->out() << tracker->err() << "last SETUP: " << camera.lastTransport();

    frozen = true;
    ASSERT_TRUE(tracker->waitForOutput("camera stream lost", kLostWithin)) << tracker->out();
    // Each try to reopen the stream reaches the server and waits for a picture in vain.
    const size_t lostAt = robot.size();
    std::this_thread::sleep_for(4s);
    const std::string duringFreeze = robot.bytes().substr(lostAt);
    EXPECT_GE(countWord(duringFreeze, "pz\r"), 3) << rt_test::describeWords(duringFreeze);
    EXPECT_TRUE(onlyWords(duringFreeze, "pz\r")) << rt_test::describeWords(duringFreeze);

    frozen = false;
    ASSERT_TRUE(tracker->waitForOutput("camera stream is back", 10s))
        << tracker->out() << tracker->err() << "pictures served while a client played: " << camera.framesServed()
        << ", last SETUP: " << camera.lastTransport();
    pressEsc("color");
    EXPECT_EQ(tracker->wait(10s), 0);
}

TEST_F(CameraForms, RtspLoginWorksAndThePasswordIsNeverPrinted) {
    const std::string password = "pw-7f3a9";
    RtspServer camera([](int) { return ballAt(120); }, {"/cam/1", "viewer", password});
    const std::string url = camera.url();
    ASSERT_NE(url.find(password), std::string::npos);
    {
        SCOPED_TRACE("right password");
        RecordingListener robot(rt_test::uniqueLoopbackAddress());
        auto tracker = start(url, robot.host(), "1");
        ASSERT_TRUE(robot.waitForBytes(30, kStartup))
        << tracker->out() << tracker->err() << "last SETUP: " << camera.lastTransport();
        camera.restart();
        ASSERT_TRUE(tracker->waitForOutput("camera stream is back", 10s)) << tracker->out();
        pressEsc("color");
        ASSERT_EQ(tracker->wait(10s), 0);
        EXPECT_EQ(tracker->out().find(password), std::string::npos) << tracker->out();
        EXPECT_EQ(tracker->err().find(password), std::string::npos) << tracker->err();
    }
    {
        SCOPED_TRACE("wrong password");
        const std::string wrong = "rtsp://viewer:guess-42@127.0.0.1:" + std::to_string(camera.port()) + "/cam/1";
        RecordingListener robot(rt_test::uniqueLoopbackAddress());
        auto tracker = start(wrong, robot.host(), "7");
        EXPECT_EQ(tracker->wait(kStartup), 255);
        EXPECT_EQ(tracker->out(), std::string(kMenu) + "Error opening video stream or file\n");
        EXPECT_EQ(tracker->err(), "");
        EXPECT_EQ(robot.connections(), 0);
    }
}

TEST_F(CameraForms, ALocalCameraIndexThatIsNoDeviceFailsLikeAStream) {
    RecordingListener robot(rt_test::uniqueLoopbackAddress());
    auto tracker = start("63", robot.host(), "7");
    EXPECT_EQ(tracker->wait(kStartup), 255);
    EXPECT_EQ(tracker->out(), std::string(kMenu) + "Error opening video stream or file\n");
    EXPECT_EQ(tracker->err(), "");
    EXPECT_EQ(robot.connections(), 0);
}

TEST_F(CameraForms, AMalformedAddressIsOneLineAndMinusOneBeforeTheMenu) {
    RecordingListener robot(rt_test::uniqueLoopbackAddress());
    struct Case {
        const char* address;
        const char* err;
    };
    const Case cases[] = {
        {"admin:s3cret@192.0.2.1:554/live",
         "CAMERA_ADDRESS \"admin:***@192.0.2.1:554/live\": a path or a user name needs the whole URL, e.g. "
         "http://admin:***@192.0.2.1:554/live\n"},
        // Control characters are written out, the password masked before.
        {"127.0.0.1:8080\nrobot", "CAMERA_ADDRESS \"127.0.0.1:8080\\nrobot\": spaces and control characters belong in no "
                                  "address\n"},
        {"rtsp://admin:s3\rcret@cam/\x1b[2J\x1b]0;x\x07",
         "CAMERA_ADDRESS \"rtsp://admin:***@cam/\\x1b[2J\\x1b]0;x\\x07\": spaces and control characters belong in no "
         "address\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        auto tracker = start(c.address, robot.host(), "1");
        EXPECT_EQ(tracker->wait(10s), 255);
        EXPECT_EQ(tracker->out(), "");
        EXPECT_EQ(tracker->err(), c.err);
    }
    EXPECT_EQ(robot.connections(), 0);
}

}  // namespace
