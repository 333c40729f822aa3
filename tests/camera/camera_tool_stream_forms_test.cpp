// camera_tool's wifi view against the cameras people own: FFmpeg's own HTTP
// server at the paths small cameras use, an RTSP server, GStreamer pipelines,
// the camera module by name where there is none, and addresses that are no
// address at all.

#include "ffmpeg_server.hpp"
#include "mjpeg_server.hpp"
#include "loopback.hpp"
#include "rtsp_server.hpp"
#include "secret_addresses.hpp"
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

TEST(CameraToolStreamForms, WifiViewShowsAGStreamerPipelineToItsEnd) {
    for (const char* pipeline :
         {"videotestsrc is-live=true num-buffers=25 ! video/x-raw,width=160,height=120 ! appsink",
          "videotestsrc is-live=true num-buffers=25 ! video/x-raw,width=160,height=120 ! videoconvert ! "
          "video/x-raw,format=BGR ! appsink max-buffers=1 drop=true"}) {
        SCOPED_TRACE(pipeline);
        ScratchDir dir;
        auto tool = startTool("2", withCamera(pipeline), dir.path());
        EXPECT_EQ(tool->wait(kStartup), 0) << tool->err();
        EXPECT_EQ(tool->out(), kMenu + "video resolution: 160 x 120\n" + kSourceStoppedLine);
        // Qt's off-screen platform speaks on standard error; GStreamer and OpenCV do not.
        EXPECT_EQ(tool->err().find("GStreamer"), std::string::npos) << tool->err();
    }
}

TEST(CameraToolStreamForms, TheCameraModuleWhereThereIsNoneIsOneLineAndTheStreamError) {
    ScratchDir dir;
    rt_test::ProcessOptions options;
    options.env = withCamera("libcamera:320x240@15");
    options.cwd = dir.path();
    options.stdinData = "2\n";
    options.closeStdin = true;  // the end of input is the key after a stream that did not open
    rt_test::Process tool(CAMERA_TOOL, options);
    ASSERT_EQ(tool.wait(kStartup), 0) << tool.out() << tool.err();
    EXPECT_EQ(tool.out(), kMenu + "Error opening video stream or file\n");
    EXPECT_EQ(tool.err(), "CAMERA_ADDRESS \"libcamera:320x240@15\": libcamera found no camera module to open (is its "
                          "cable in, the camera enabled, no other program using it?)\n");
}

TEST(CameraToolStreamForms, AMalformedAddressIsOneLineAndNoWindow) {
    struct Case {
        const char* address;
        const char* err;
    };
    const Case cases[] = {
        {"rtsp://admin:s3cret@cam:70000/live",
         "CAMERA_ADDRESS \"rtsp://admin:***@cam:70000/live\": the port must be a number from 1 to 65535\n"},
        // Control characters are written out, the password masked before.
        {"cam\r\n:8080", "CAMERA_ADDRESS \"cam\\r\\n:8080\": spaces and control characters belong in no address\n"},
        {"http://admin:s3\ncret@cam/\x1b[31m\\",
         "CAMERA_ADDRESS \"http://admin:***@cam/\\x1b[31m\\\\\": spaces and control characters belong in no address\n"},
        {"videotestsrc ! video/x-raw\x1b[2J ! appsink",
         "CAMERA_ADDRESS \"videotestsrc ! video/x-raw\\x1b[2J ! appsink\": control characters belong in no pipeline\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        ScratchDir dir;
        rt_test::Env env = noDisplay();
        env.push_back({"CAMERA_ADDRESS", c.address});
        auto tool = startTool("2", env, dir.path());
        EXPECT_EQ(tool->wait(kEnding), 0) << tool->err();
        EXPECT_EQ(tool->out(), kMenu);
        EXPECT_EQ(tool->err(), c.err);
    }
}

// Whatever the password holds, no piece of it shows: a malformed address is one
// masked line, one that parses fails on a loopback port where nothing listens.
TEST(CameraToolStreamForms, NoPieceOfAPasswordReachesTheConsole) {
    const std::string dead = rt_test::deadLoopbackAddress();
    for (const rt_test::SecretAddress& c : rt_test::secretAddresses(dead)) {
        SCOPED_TRACE(c.text);
        if (c.parses) {
            ASSERT_NE(c.text.find(dead), std::string::npos) << "only loopback may be contacted";
        }
        ScratchDir dir;
        rt_test::ProcessOptions options;
        options.env = noDisplay();
        options.env.push_back({"CAMERA_ADDRESS", c.text});
        options.cwd = dir.path();
        options.stdinData = "2\n";
        options.closeStdin = true;  // the end of input is the key after a stream that did not open
        rt_test::Process tool(CAMERA_TOOL, options);
        ASSERT_EQ(tool.wait(kStartup), 0) << tool.out() << tool.err();
        EXPECT_EQ(tool.out(), c.parses ? kMenu + "Error opening video stream or file\n" : kMenu);
        EXPECT_EQ(tool.err(), c.parses ? "" : c.shown + "\n");
        for (const std::string& piece : rt_test::secretPieces(c.password)) {
            EXPECT_EQ(tool.out().find(piece), std::string::npos) << piece;
            EXPECT_EQ(tool.err().find(piece), std::string::npos) << piece;
        }
    }
}

}  // namespace
