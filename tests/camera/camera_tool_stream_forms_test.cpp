// camera_tool's wifi view against the cameras people own: FFmpeg's own HTTP
// server at the paths small cameras use, an RTSP server, and addresses that are
// no address at all.

#include "ffmpeg_server.hpp"
#include "mjpeg_server.hpp"
#include "rtsp_server.hpp"
#include "tool_session.hpp"

#include <gtest/gtest.h>

namespace {

using namespace camera_test;

constexpr int kServedFrames = 25;

rt_test::Env withCamera(const std::string& address) {
    rt_test::Env env = offscreen();
    env.push_back({"CAMERA_ADDRESS", address});
    return env;
}

TEST(CameraToolStreamForms, WifiViewShowsMjpegAtTheUsualPathsToTheStreamsEnd) {
    for (const char* path : {"/?action=stream", "/stream", "/video", "/stream.mjpg"}) {
        SCOPED_TRACE(path);
        ScratchDir dir;
        rt_test::FfmpegMjpegServer camera(path, kServedFrames);
        ASSERT_TRUE(camera.waitUntilListening(10s)) << camera.log();
        auto tool = startTool("2", withCamera(camera.url()), dir.path());
        // The view shows the newest of the pictures FFmpeg sends, then sees the stream end.
        EXPECT_EQ(tool->wait(kStartup), 0) << tool->err();
        EXPECT_EQ(tool->out(), kMenu + "video resolution: 320 x 240\n" + kSourceStoppedLine);
    }
}

TEST(CameraToolStreamForms, WifiViewShowsAnRtspCameraWithALoginThatNeverShowsThePassword) {
    const std::string password = "pw-51c0de";
    rt_test::RtspServer camera([](int) { return rt_test::pictureWithBall({160, 120}, {40, 60}, 20, {0, 200, 255}); },
                               {"/stream1", "viewer", password});
    ScratchDir dir;
    auto tool = startTool("2", withCamera(camera.url()), dir.path());
    ASSERT_TRUE(tool->waitForOutput("video resolution: 160 x 120\n", kStartup)) << tool->out() << tool->err();

    camera.stop();

    EXPECT_EQ(tool->wait(kEnding), 0);
    EXPECT_EQ(tool->out(), kMenu + "video resolution: 160 x 120\n" + kSourceStoppedLine);
    EXPECT_EQ(tool->err().find(password), std::string::npos) << tool->err();
}

TEST(CameraToolStreamForms, AMalformedAddressIsOneLineAndNoWindow) {
    ScratchDir dir;
    rt_test::Env env = noDisplay();
    env.push_back({"CAMERA_ADDRESS", "rtsp://admin:s3cret@cam:70000/live"});
    auto tool = startTool("2", env, dir.path());
    EXPECT_EQ(tool->wait(kEnding), 0) << tool->err();
    EXPECT_EQ(tool->out(), kMenu);
    EXPECT_EQ(tool->err(),
              "CAMERA_ADDRESS \"rtsp://admin:***@cam:70000/live\": the port must be a number from 1 to 65535\n");
}

}  // namespace
