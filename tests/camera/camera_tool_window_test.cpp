// camera_tool's windows on a virtual display: Esc ends modes 2 to 4, every
// other key (and in mode 1 Esc too) is ignored; a recording made from a live
// stream holds the frames it showed, in order.

#include "coded_video.hpp"
#include "display.hpp"
#include "mjpeg_server.hpp"
#include "settings.hpp"
#include "tool_session.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace {

using namespace camera_test;
using rt_test::MjpegServer;
using rt_test::Process;

const char* const kIgnoredKeys[] = {"a", "q", "space", "Return"};
/// Long enough for the program to have acted on a key it should not act on.
constexpr auto kStillRunning = 700ms;
/// A recording that plays for far longer than the test needs (at least 10 ms a frame).
constexpr int kLongRecordingFrames = 3000;

class CameraToolWindow : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(display.ok()) << "Xvfb did not start"; }

    std::unique_ptr<Process> start(const std::string& choice, const std::string& name, const std::string& value) {
        rt_test::Env env = display.env();
        if (!name.empty()) env.push_back({name, value});
        return startTool(choice, env, dir.path());
    }

    /// The window once it is up, so that keys reach it.
    std::string window(const std::string& title, Process& tool) {
        const auto id = display.findWindow(title, kStartup);
        if (!id) ADD_FAILURE() << "no window '" << title << "'\n" << tool.out() << tool.err();
        return id.value_or("");
    }

    /// Presses keys other than Esc in the window titled title, then Esc; true
    /// when only Esc ended the program, with status 0.
    bool endsOnEscOnly(const std::string& title, Process& tool) {
        const std::string id = window(title, tool);
        if (id.empty()) return false;
        for (const char* key : kIgnoredKeys) display.key(id, key);
        if (tool.wait(kStillRunning)) {
            ADD_FAILURE() << "ended on a key other than Esc";
            return false;
        }
        display.key(id, "Escape");
        const std::optional<int> status = tool.wait(kEnding);
        EXPECT_EQ(status, 0) << tool.err();
        return status == 0;
    }

    static MjpegServer::FrameSource numberedFrames() {
        return [](int index) { return codedPicture(index % (1 << 12)); };
    }

    rt_test::VirtualDisplay display;
    ScratchDir dir;
};

TEST_F(CameraToolWindow, WifiViewShowsTheStreamUntilEsc) {
    MjpegServer camera(numberedFrames());
    auto tool = start("2", "CAMERA_ADDRESS", camera.address());
    ASSERT_TRUE(tool->waitForOutput(kResolutionLine, kStartup)) << tool->out() << tool->err();
    ASSERT_TRUE(endsOnEscOnly("wifi camera", *tool));
    EXPECT_EQ(tool->out(), kMenu + kResolutionLine);
}

TEST_F(CameraToolWindow, RecordingFromALiveCameraEndsOnEscAndHoldsConsecutiveFrames) {
    MjpegServer camera(numberedFrames());
    auto tool = start("3", "CAMERA_DEVICE", settings::cameraStreamUrl(camera.address()));
    ASSERT_TRUE(endsOnEscOnly("camera", *tool));
    EXPECT_EQ(tool->out(), kMenu);
    const std::vector<int> numbers = videoNumbers(dir.file("record.avi"));
    ASSERT_FALSE(numbers.empty());
    // The sizing frame is never recorded; after it, no frame is skipped or repeated.
    EXPECT_GE(numbers.front(), 1);
    for (size_t i = 1; i < numbers.size(); ++i) ASSERT_EQ(numbers[i], numbers[i - 1] + 1) << "at frame " << i;
    EXPECT_LT(numbers.back(), camera.framesServed());
    const ProbedStream probed = probeVideo(dir.file("record.avi"));
    EXPECT_EQ(probed.codecTag, "MJPG");
    EXPECT_EQ(probed.frameRate, "25/1");
    EXPECT_EQ(cv::Size(probed.width, probed.height), kPictureSize);
    EXPECT_EQ(probed.frames, static_cast<int>(numbers.size()));
}

TEST_F(CameraToolWindow, RecordingEndedWithCtrlCIsClosedWhole) {
    constexpr int kFramesFirst = 20;
    MjpegServer camera(numberedFrames());
    auto tool = start("3", "CAMERA_DEVICE", settings::cameraStreamUrl(camera.address()));
    ASSERT_FALSE(window("camera", *tool).empty());
    while (camera.framesServed() < kFramesFirst && tool->running()) std::this_thread::sleep_for(10ms);
    tool->signal(SIGINT);
    ASSERT_EQ(tool->wait(kEnding), 0) << tool->err();
    // Closed by the program, the file's header and index count every frame it holds.
    const std::vector<int> numbers = videoNumbers(dir.file("record.avi"));
    ASSERT_FALSE(numbers.empty());
    for (size_t i = 1; i < numbers.size(); ++i) ASSERT_EQ(numbers[i], numbers[i - 1] + 1) << "at frame " << i;
    EXPECT_EQ(probeVideo(dir.file("record.avi")).frames, static_cast<int>(numbers.size()));
}

TEST_F(CameraToolWindow, PlaybackEndsOnEscBeforeTheEndOfTheFile) {
    ASSERT_TRUE(writeCodedVideo(dir.file("record.avi"), kLongRecordingFrames));
    auto tool = start("4", "", "");
    ASSERT_TRUE(tool->waitForOutput(kResolutionLine, kStartup)) << tool->out() << tool->err();
    ASSERT_TRUE(endsOnEscOnly("video", *tool));
    EXPECT_EQ(tool->out(), kMenu + kResolutionLine);
}

TEST_F(CameraToolWindow, CameraViewIgnoresEvenEscAndEndsWhenTheCameraDoes) {
    MjpegServer camera(numberedFrames());
    auto tool = start("1", "CAMERA_DEVICE", settings::cameraStreamUrl(camera.address()));
    ASSERT_TRUE(tool->waitForOutput(kResolutionLine, kStartup)) << tool->out() << tool->err();
    const std::string id = window("camera", *tool);
    ASSERT_FALSE(id.empty());

    for (const char* key : kIgnoredKeys) display.key(id, key);
    display.key(id, "Escape");
    EXPECT_FALSE(tool->wait(kStillRunning)) << "ended on a key";
    camera.stop();

    EXPECT_EQ(tool->wait(kEnding), 0) << tool->err();
    EXPECT_EQ(tool->out(), kMenu + kResolutionLine + kSourceStoppedLine);
}

}  // namespace
