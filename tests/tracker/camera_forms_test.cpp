// robot_tracker against the cameras people own: FFmpeg's own HTTP server serving
// Motion JPEG at the paths small cameras use, and a real RTSP server.

#include "ffmpeg_server.hpp"
#include "tracker_process.hpp"

#include <csignal>

namespace {

using namespace tracker_test;
using rt_test::FfmpegMjpegServer;
using rt_test::RecordingListener;

// The paths of streaming programs on single-board computers, camera boards and phone apps.
const char* const kStreamPaths[] = {"/?action=stream", "/stream", "/video"};
constexpr int kServedFrames = 30;

class CameraForms : public RobotTrackerProcess {};

TEST_F(CameraForms, MjpegAtTheUsualPathsIsTrackedOneWordPerPicture) {
    for (const char* path : kStreamPaths) {
        SCOPED_TRACE(path);
        FfmpegMjpegServer camera(path, kServedFrames);
        ASSERT_TRUE(camera.waitUntilListening(10s)) << camera.log();
        RecordingListener robot(rt_test::uniqueLoopbackAddress());
        auto tracker = start(camera.url(), robot.host(), "1");

        // The square sits left of the middle: every picture but the first (the
        // resolution's) turns left; once FFmpeg has sent them all, only stops follow.
        ASSERT_TRUE(tracker->waitForOutput("camera stream lost", kStartup)) << tracker->out() << camera.log();
        ASSERT_TRUE(robot.waitForBytes(3 * kServedFrames, 5s)) << rt_test::describeWords(robot.bytes());
        const std::string bytes = robot.bytes();
        EXPECT_EQ(bytes.substr(0, 3 * (kServedFrames - 1)), [] {
            std::string words;
            for (int i = 1; i < kServedFrames; ++i) words += "pl\r";
            return words;
        }()) << rt_test::describeWords(bytes);
        EXPECT_TRUE(onlyWords(bytes.substr(3 * (kServedFrames - 1)), "pz\r")) << rt_test::describeWords(bytes);

        pressEsc("color");
        ASSERT_EQ(tracker->wait(10s), 0);
        EXPECT_EQ(tracker->out(), std::string(kMenu) + "video resolution: 320 x 240\nconnected to " + robot.host() +
                                      ":4001\ncamera stream lost: robot stopped, reconnecting\n");
        EXPECT_EQ(tracker->err(), "");
    }
}

TEST_F(CameraForms, AMalformedAddressIsOneLineAndMinusOneBeforeTheMenu) {
    RecordingListener robot(rt_test::uniqueLoopbackAddress());
    auto tracker = start("admin:s3cret@192.0.2.1:554/live", robot.host(), "1");
    EXPECT_EQ(tracker->wait(10s), 255);
    EXPECT_EQ(tracker->out(), "");
    EXPECT_EQ(tracker->err(),
              "CAMERA_ADDRESS \"admin:***@192.0.2.1:554/live\": a path or a user name needs the whole URL, e.g. "
              "http://admin:***@192.0.2.1:554/live\n");
    EXPECT_EQ(robot.connections(), 0);
}

}  // namespace
