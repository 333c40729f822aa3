// camera_tool as seen from the console: the menu, the failure texts byte for
// byte, the key wait after a stream that did not open, recording and playback
// of a video file standing in for the camera, and views whose source stops.
// Where no window may open, the program runs where opening one would abort it.

#include "coded_video.hpp"
#include "loopback.hpp"
#include "mjpeg_server.hpp"
#include "settings.hpp"
#include "terminal.hpp"
#include "tool_session.hpp"

#include <gtest/gtest.h>

#include <termios.h>

#include <filesystem>
#include <numeric>

namespace {

using namespace camera_test;
using rt_test::Env;
using rt_test::Process;
using rt_test::TerminalSession;

// The newline is part of the constant because the piped tests compare the whole of standard output
// with it.
const std::string kStreamFailedLine = "Error opening video stream or file\n";
constexpr int kSourceFrames = 20;
/// Long enough for the program to have acted on input it should not act on.
constexpr auto kStillWaiting = 500ms;
/// The first-frame wait gives up after 10 s; this leaves room for a slow machine.
constexpr auto kFirstFrameGiveUp = 25s;

// env is taken by value, so the addition goes to a copy and the caller's environment stays as it
// was.
Env with(Env env, const std::string& name, const std::string& value) {
    env.push_back({name, value});
    return env;
}

// Both ends are included: 1 and 19 give 19 numbers. last may be as low as first - 1, which gives
// an empty list; anything lower would turn into a huge size.
std::vector<int> numbersFrom(int first, int last) {
    std::vector<int> numbers(static_cast<size_t>(last - first + 1));
    std::iota(numbers.begin(), numbers.end(), first);
    return numbers;
}

TEST(CameraToolMenu, AChoiceOfNoModeEndsAtOnceWithoutAWindow) {
    const std::string inputs[] = {"0", "5", "-1", "word", ""};
    for (const std::string& input : inputs) {
        SCOPED_TRACE("input '" + input + "'");
        ScratchDir dir;
        rt_test::ProcessOptions options;
        options.env = noDisplay();
        options.cwd = dir.path();
        // The empty entry sends a bare newline, so an empty line is tried as a choice too.
        options.stdinData = input + "\n";
        options.closeStdin = true;
        Process tool(CAMERA_TOOL, options);
        EXPECT_EQ(tool.wait(kEnding), 0) << tool.err();
        // Comparing the whole output, not searching in it, also shows that a wrong choice adds no
        // message after the menu.
        EXPECT_EQ(tool.out(), kMenu);
    }
}

TEST(CameraToolFailures, AMissingSourcePrintsItsTextAndEndsWithoutAWindow) {
    struct Case {
        const char* name;
        std::string choice;
        std::string device;  // empty: the default camera
        std::string text;
    };
    // The cases share one directory, and the playback case relies on finding no record.avi in it.
    // The check at the end of each pass therefore also guards the cases that follow.
    ScratchDir dir;
    const Case cases[] = {
        {"view, no such file", "1", dir.file("no-camera.avi"), "Camera not found\n"},
        {"view, no such device", "1", "63", "Camera not found\n"},
        {"record, no such file", "3", dir.file("no-camera.avi"), "Camera not found\n"},
        {"playback, no record.avi", "4", "", "File not found\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Env env = noDisplay();
        // With no device given, the variable is not added at all, which differs from setting it to
        // an empty value.
        if (!c.device.empty()) env = with(env, "CAMERA_DEVICE", c.device);
        auto tool = startTool(c.choice, env, dir.path());
        EXPECT_EQ(tool->wait(kEnding), 0) << tool->err();
        EXPECT_EQ(tool->out(), kMenu + c.text);
        EXPECT_FALSE(std::filesystem::exists(dir.file("record.avi")));
    }
}

TEST(CameraToolRecord, ARecordingThatCannotBeWrittenIsReportedBeforeAnyFrameIsShown) {
    ScratchDir dir;
    ASSERT_TRUE(writeCodedVideo(dir.file("camera.avi"), kSourceFrames));
    // A directory of that name cannot be opened as a file for writing, whatever the user's
    // permissions, so the failure also happens when the tests run as root.
    std::filesystem::create_directory(dir.file("record.avi"));

    auto tool = startTool("3", with(noDisplay(), "CAMERA_DEVICE", dir.file("camera.avi")), dir.path());

    EXPECT_EQ(tool->wait(kEnding), 0) << tool->err();
    // The message belongs on standard error, so standard output must hold the menu alone.
    EXPECT_EQ(tool->out(), kMenu);
    EXPECT_EQ(tool->err(), "Cannot write record.avi in the working directory\n");
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("record.avi")));
}

TEST(CameraToolRecord, RecordsEveryShownFrameAsMotionJpegAndPlaysAllButTheFirstBack) {
    ScratchDir dir;
    ASSERT_TRUE(writeCodedVideo(dir.file("camera.avi"), kSourceFrames));

    // The file camera ends by itself; its first frame only sizes the recording.
    auto recorder = startTool("3", with(offscreen(), "CAMERA_DEVICE", dir.file("camera.avi")), dir.path());
    // An assertion rather than an expectation, since everything below reads the file this run
    // leaves behind.
    ASSERT_EQ(recorder->wait(kStartup), 0) << recorder->err();
    EXPECT_EQ(recorder->out(), kMenu + kSourceStoppedLine);

    const std::string recording = dir.file("record.avi");
    // The numbers are read back from the pictures, so this catches dropped, repeated and reordered
    // frames, which a count alone would miss. Of the 20 source frames, 0 to 19, the recording
    // holds 1 to 19.
    EXPECT_EQ(videoNumbers(recording), numbersFrom(1, kSourceFrames - 1));
    const ProbedStream probed = probeVideo(recording);
    EXPECT_EQ(probed.codecTag, "MJPG");
    EXPECT_EQ(probed.frameRate, "25/1");
    EXPECT_EQ(probed.width, kPictureSize.width);
    EXPECT_EQ(probed.height, kPictureSize.height);
    EXPECT_EQ(probed.frames, kSourceFrames - 1);

    // Started in the same directory, which is how it finds the recording. The output expected
    // below has no source-stopped line: reaching the end of a recording is a normal ending, unlike
    // a camera that stops.
    auto player = startTool("4", offscreen(), dir.path());
    EXPECT_EQ(player->wait(kStartup), 0) << player->err();
    EXPECT_EQ(player->out(), kMenu + kResolutionLine);
}

TEST(CameraToolPlayback, AOneFrameRecordingShowsNothing) {
    // Its one frame gives the size line; then the file has ended, and no window opens.
    ScratchDir dir;
    ASSERT_TRUE(writeCodedVideo(dir.file("record.avi"), 1));
    // Run without a display, so trying to open a window would end the program with a failure and
    // not with status 0.
    auto player = startTool("4", noDisplay(), dir.path());
    EXPECT_EQ(player->wait(kEnding), 0) << player->err();
    EXPECT_EQ(player->out(), kMenu + kResolutionLine);
}

TEST(CameraToolLiveView, ACameraThatStopsEndsTheViewWithOneLine) {
    ScratchDir dir;
    ASSERT_TRUE(writeCodedVideo(dir.file("camera.avi"), kSourceFrames));
    auto viewer = startTool("1", with(offscreen(), "CAMERA_DEVICE", dir.file("camera.avi")), dir.path());
    EXPECT_EQ(viewer->wait(kStartup), 0) << viewer->err();
    // Equality over the whole output is what proves that the stopped line is printed once, and
    // after the size line.
    EXPECT_EQ(viewer->out(), kMenu + kResolutionLine + kSourceStoppedLine);
}

TEST(CameraToolLiveView, AStreamThatGoesAwayEndsTheWifiViewWithOneLine) {
    ScratchDir dir;
    rt_test::MjpegServer camera([](int index) { return codedPicture(index); });
    auto viewer = startTool("2", with(offscreen(), "CAMERA_ADDRESS", camera.address()), dir.path());
    // The stream must have delivered a picture before the server is stopped. Stopping it sooner
    // could test a stream that never opened, which has a different message.
    ASSERT_TRUE(viewer->waitForOutput(kResolutionLine, kStartup)) << viewer->out() << viewer->err();

    camera.stop();

    EXPECT_EQ(viewer->wait(kEnding), 0) << viewer->err();
    EXPECT_EQ(viewer->out(), kMenu + kResolutionLine + kSourceStoppedLine);
}

TEST(CameraToolFirstFrame, ASourceWithoutPicturesIsGivenUpWithOneLine) {
    ScratchDir dir;
    ASSERT_TRUE(writeCodedVideo(dir.file("empty.avi"), 0));
    auto viewer = startTool("1", with(noDisplay(), "CAMERA_DEVICE", dir.file("empty.avi")), dir.path());
    // This wait has its own, longer limit because the program ends only after its 10 s first-frame
    // wait has run out. The file opens but holds no frames, so the missing-camera text is not
    // expected.
    EXPECT_EQ(viewer->wait(kFirstFrameGiveUp), 0) << viewer->err();
    EXPECT_EQ(viewer->out(), kMenu + "no picture from the video source\n");
}

TEST(CameraToolWifi, AStreamThatDoesNotOpenWaitsForOneByteOrTheEndOfInput) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing; each
        // receives the running process to act on.
        void (*press)(Process&);
    };
    const Case cases[] = {
        {"one byte", [](Process& p) { p.writeStdin("k"); }},
        {"end of input", [](Process& p) { p.closeStdin(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        auto tool = startTool("2", with(noDisplay(), "CAMERA_ADDRESS", rt_test::deadLoopbackAddress()), dir.path());
        ASSERT_TRUE(tool->waitForOutput(kStreamFailedLine, kStartup)) << tool->out() << tool->err();
        // The program must still be running after this pause. Without the check, a program that
        // ended at once without waiting for a key could pass the comparisons that follow.
        EXPECT_FALSE(tool->wait(kStillWaiting)) << "ended without a key";

        c.press(*tool);

        EXPECT_EQ(tool->wait(kEnding), 0) << tool->err();
        EXPECT_EQ(tool->out(), kMenu + kStreamFailedLine);
    }
}

TEST(CameraToolWifi, OnATerminalOneKeyWithoutEnterEndsTheWaitUnechoed) {
    ScratchDir dir;
    TerminalSession terminal(CAMERA_TOOL, with(noDisplay(), "CAMERA_ADDRESS", rt_test::deadLoopbackAddress()), dir.path());
    ASSERT_TRUE(terminal.waitForScreen("your selection: ", kStartup)) << terminal.screen();
    terminal.type("2\n");
    // Searched without the newline, since a terminal commonly turns it into a carriage return and
    // a line feed.
    ASSERT_TRUE(terminal.waitForScreen("Error opening video stream or file", kStartup)) << terminal.screen();
    const tcflag_t lineMode = ICANON | ECHO;
    // The key may be typed only once both modes are off. While ECHO is on, the terminal itself
    // would print the key, and while ICANON is on, it would hold the key back until Enter.
    ASSERT_TRUE(terminal.waitForModes(lineMode, 0, kStartup)) << "the terminal stayed in line mode";
    // Taken just before the key is typed, so the search below ignores any k already on the screen.
    const size_t shownBefore = terminal.screen().size();

    terminal.type("k");

    EXPECT_EQ(terminal.wait(kEnding), 0);
    EXPECT_EQ(terminal.screen().find('k', shownBefore), std::string::npos) << "the key was echoed";
    // Read after the program has ended, so it shows what the user's shell would get back: line
    // mode, echo and the signal keys all on.
    EXPECT_EQ(terminal.localModes() & (lineMode | ISIG), lineMode | ISIG) << "the terminal was not restored";
}

}  // namespace
