// robot_tracker with a GStreamer pipeline as its camera, through real GStreamer:
// souphttpsrc reading the test MJPEG camera, videotestsrc, and the camera module
// by name on a machine that has none.

#include "tracker_process.hpp"

#include <filesystem>
#include <thread>

namespace {

using namespace tracker_test;
using rt_test::MjpegServer;
using rt_test::RecordingListener;

// The user's pipeline says nothing of BGR or of the sink's buffers: the program adds both.
std::string mjpegPipeline(const MjpegServer& camera) {
    return "souphttpsrc location=http://" + camera.address() + "/mjpg/video.mjpg ! multipartdemux ! jpegdec ! appsink";
}

class PipelineCamera : public RobotTrackerProcess {};

TEST_F(PipelineCamera, MjpegThroughSouphttpsrcIsTrackedAndFoundAgainAfterTheCameraGoesAway) {
    MjpegServer camera([](int) { return ballAt(120); });
    RecordingListener robot(rt_test::uniqueLoopbackAddress());
    auto tracker = start(mjpegPipeline(camera), robot.host(), "1");
    ASSERT_TRUE(robot.waitForBytes(30, kStartup)) << tracker->out() << tracker->err();
    // The ball sits left of the middle: each picture worked on turns left, none twice.
    const std::string first = robot.bytes();
    EXPECT_TRUE(onlyWords(first, "pl\r")) << rt_test::describeWords(first);
    EXPECT_LE(countWord(first, "pl\r"), camera.framesServed());

    camera.stop();
    ASSERT_TRUE(tracker->waitForOutput("camera stream lost", kLostWithin)) << tracker->out();
    expectOnlyStopWordsFor(robot, 2s, 2);

    camera.restart();
    ASSERT_TRUE(tracker->waitForOutput("camera stream is back", 10s)) << tracker->out();
    expectTrackingResumes(robot, "pl\r");
    pressEsc("color");
    ASSERT_EQ(tracker->wait(10s), 0);
    EXPECT_EQ(tracker->out(), outputOfALossAndReturn("640 x 480", robot.host()));
    EXPECT_EQ(tracker->err(), "");
}

// A camera that stays connected but sends nothing: no element of the pipeline
// gives up by itself for many seconds, the program ends it after its read time.
TEST_F(PipelineCamera, AStalledPipelineIsLostWithinTheReadTimeAndFoundAgain) {
    MjpegServer camera([](int) { return ballAt(120); });
    RecordingListener robot(rt_test::uniqueLoopbackAddress());
    auto tracker = start(mjpegPipeline(camera), robot.host(), "1");
    ASSERT_TRUE(robot.waitForBytes(30, kStartup)) << tracker->out() << tracker->err();

    camera.stall(true);
    ASSERT_TRUE(tracker->waitForOutput("camera stream lost", kLostWithin)) << tracker->out();
    expectOnlyStopWordsFor(robot, 2s, 2);

    camera.stall(false);
    ASSERT_TRUE(tracker->waitForOutput("camera stream is back", 10s)) << tracker->out() << tracker->err();
    expectTrackingResumes(robot, "pl\r");
    pressEsc("color");
    ASSERT_EQ(tracker->wait(10s), 0);
    EXPECT_EQ(tracker->err(), "");
}

// A camera that answers but never sends a picture: the pipeline's open lasts
// until its first picture, and ends as one that does not open after the open's
// time and a read's (13 s).
TEST_F(PipelineCamera, APipelineThatNeverGivesAPictureDoesNotOpen) {
    MjpegServer camera([](int) { return ballAt(120); });
    camera.stall(true);
    RecordingListener robot(rt_test::uniqueLoopbackAddress());
    auto tracker = start(mjpegPipeline(camera), robot.host(), "7");
    EXPECT_EQ(tracker->wait(kStartup), 255);
    EXPECT_EQ(tracker->out(), std::string(kMenu) + "Error opening video stream or file\n");
    EXPECT_EQ(tracker->err(), "");
    EXPECT_EQ(robot.connections(), 0);
}

// videotestsrc with num-buffers ends after that many pictures, like a camera
// unplugged; each new start of the pipeline gives as many again.
TEST_F(PipelineCamera, APipelineThatEndsIsLostAndStartedAgain) {
    RecordingListener robot(rt_test::uniqueLoopbackAddress());
    auto tracker = start("videotestsrc is-live=true num-buffers=20 ! video/x-raw,width=320,height=240 ! appsink",
                         robot.host(), "7");
    ASSERT_TRUE(tracker->waitForOutput("camera stream is back", kStartup)) << tracker->out() << tracker->err();
    tracker->terminate();
    EXPECT_EQ(tracker->wait(10s), 0);
    const std::string expected = outputOfALossAndReturn("320 x 240", robot.host());
    EXPECT_EQ(tracker->out().substr(0, expected.size()), expected);
    EXPECT_EQ(tracker->err(), "");
}

// The camera module's name on a machine without one: with libcamerasrc
// installed, libcamera finds no camera; with a GStreamer that has none of its
// plugins, the element is missing and the line names its package.
TEST_F(PipelineCamera, TheCameraModuleWhereThereIsNoneIsOneLineAndMinusOne) {
    const std::filesystem::path scratch =
        std::filesystem::temp_directory_path() / ("rt-no-plugins-" + std::to_string(::getpid()));
    std::filesystem::create_directories(scratch / "plugins");
    struct Case {
        const char* address;
        rt_test::Env env;
        std::string err;
    };
    const Case cases[] = {
        {"libcamera", {},
         "CAMERA_ADDRESS \"libcamera\": libcamera found no camera module to open (is its cable in, the camera enabled, no "
         "other program using it?)\n"},
        {"libcamera:1280x720@15",
         {{"GST_PLUGIN_SYSTEM_PATH_1_0", (scratch / "plugins").string()},
          {"GST_PLUGIN_PATH_1_0", ""},
          {"GST_REGISTRY_1_0", (scratch / "registry.bin").string()}},
         "CAMERA_ADDRESS \"libcamera:1280x720@15\": GStreamer has no libcamerasrc element; install the package "
         "gstreamer1.0-libcamera\n"},
    };
    RecordingListener robot(rt_test::uniqueLoopbackAddress());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        auto tracker = start(c.address, robot.host(), "7", c.env);
        EXPECT_EQ(tracker->wait(kStartup), 255);
        EXPECT_EQ(tracker->out(), std::string(kMenu) + "Error opening video stream or file\n");
        EXPECT_EQ(tracker->err(), c.err);
    }
    EXPECT_EQ(robot.connections(), 0);
    std::filesystem::remove_all(scratch);
}

}  // namespace
