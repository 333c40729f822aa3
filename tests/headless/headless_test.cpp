// robot_tracker and camera_tool started where there is no screen at all (over
// ssh, or from boot): no DISPLAY, no WAYLAND_DISPLAY, no QT_QPA_PLATFORM. They
// run without windows, say so in one line on standard error, and still do
// their work: the tracker steers robot_sim's robot, the recorder records.

#include "process.hpp"
#include "sim_process.hpp"
#include "tool_session.hpp"
#include "tracker_process.hpp"

#include <csignal>
#include <fstream>

namespace {

using namespace sim_test;

const std::vector<std::string> kNoScreen = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
const std::string kNotice =
    "no display (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM unset): running without windows";
const std::string kHint = "; Ctrl+C ends it; see docs/headless.md to watch it over VNC\n";
constexpr auto kTrackerStartup = 20s;
constexpr auto kSettle = 20s;
constexpr auto kEnding = 10s;

// With the page turned off: no view at all, as before the page (its own tests are in tests/web).
std::unique_ptr<rt_test::Process> startTracker(SimProcess& sim, const std::string& choice) {
    rt_test::ProcessOptions options;
    options.unsetEnv = kNoScreen;
    options.env = sim.trackerEnv();
    options.env.push_back({"PAGE_ADDRESS", "off"});
    options.stdinData = choice + "\n";
    return std::make_unique<rt_test::Process>(ROBOT_TRACKER, options);
}

bool waitUntilStill(const SimProcess& sim) {
    const auto deadline = std::chrono::steady_clock::now() + kSettle;
    while (!standsStill(sim.logWith("word")) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    return standsStill(sim.logWith("word"));
}

TEST(WithoutAMonitor, TrackerSteersTheClosedLoopAndEndsWithTheStopWordOnSigterm) {
    SimProcess sim({"--scene", "ball", "--heading", "20"});
    ASSERT_TRUE(sim.ready()) << sim.process().err();
    auto tracker = startTracker(sim, "1");
    ASSERT_TRUE(sim.waitForLog("word", 1, kTrackerStartup)) << tracker->out() << tracker->err();
    EXPECT_TRUE(waitUntilStill(sim)) << wordLetters(sim.logWith("word"));
    tracker->signal(SIGTERM);
    ASSERT_EQ(tracker->wait(kEnding), 0) << tracker->err();

    const std::vector<LogLine> words = sim.logWith("word");
    const std::string letters = wordLetters(words);
    SCOPED_TRACE("words: " + letters);
    // The ball lies left: the robot turned left, then stood still.
    EXPECT_EQ(letters.find_first_not_of('l'), letters.find('z'));
    EXPECT_GT(letters.find('z'), 0u);
    EXPECT_EQ(words.back()["word"], "pz");
    EXPECT_EQ(tracker->out().rfind(std::string(tracker_test::kMenu) + "video resolution: 640 x 480\nconnected to ", 0), 0u)
        << tracker->out();
    EXPECT_EQ(tracker->err(), kNotice + kHint);
}

// A method that learns from a dragged rectangle gets none: the robot is held at
// stop, and the one line says why.
TEST(WithoutAMonitor, SelectionMethodHoldsTheRobotAtStopAndCtrlCEndsIt) {
    SimProcess sim({"--scene", "ball", "--heading", "20"});
    ASSERT_TRUE(sim.ready()) << sim.process().err();
    for (const char* choice : {"2", "4", "5", "6"}) {
        SCOPED_TRACE(std::string("method ") + choice);
        const size_t before = sim.logWith("word").size();
        auto tracker = startTracker(sim, choice);
        ASSERT_TRUE(sim.waitForLog("word", before + kRestWords, kTrackerStartup)) << tracker->out() << tracker->err();
        tracker->signal(SIGINT);
        ASSERT_EQ(tracker->wait(kEnding), 0) << tracker->err();
        const std::string letters = wordLetters(sim.logWith("word"), before);
        EXPECT_EQ(letters.find_first_not_of('z'), std::string::npos) << letters;
        EXPECT_EQ(tracker->err(), kNotice +
                                      "; this method needs a target dragged in its window, so the robot stays "
                                      "stopped" +
                                      kHint);
    }
}

TEST(WithoutAMonitor, RecorderRecordsAWholeFileAndCtrlCClosesIt) {
    SimProcess sim;
    ASSERT_TRUE(sim.ready()) << sim.process().err();
    camera_test::ScratchDir dir;
    rt_test::ProcessOptions options;
    options.unsetEnv = kNoScreen;
    options.env = {{"CAMERA_DEVICE", sim.streamUrl()}, {"PAGE_ADDRESS", "off"}};  // no view at all
    options.cwd = dir.path();
    options.stdinData = "3\n";
    rt_test::Process tool(CAMERA_TOOL, options);
    ASSERT_TRUE(sim.waitForLog("frame", 50, kTrackerStartup)) << tool.out() << tool.err();
    tool.signal(SIGINT);
    ASSERT_EQ(tool.wait(kEnding), 0) << tool.err();
    EXPECT_EQ(tool.out(), camera_test::kMenu);
    EXPECT_EQ(tool.err(), kNotice + kHint);

    // A file closed whole has its index: ffprobe reads every frame and reports nothing wrong.
    const std::string probe = rt_test::commandOutput("timeout 20 ffprobe -v error -count_frames -select_streams v -show_entries "
                                  "stream=codec_name,width,height,nb_frames,nb_read_frames -of default=nw=1 '" +
                                  dir.file("record.avi") + "' 2>&1");
    SCOPED_TRACE(probe);
    EXPECT_NE(probe.find("codec_name=mjpeg\nwidth=640\nheight=480\n"), std::string::npos);
    const auto number = [&](const std::string& key) {
        const size_t at = probe.find(key + "=");
        return at == std::string::npos ? -1 : std::atoi(probe.c_str() + at + key.size() + 1);
    };
    EXPECT_GT(number("nb_frames"), 10);
    EXPECT_EQ(number("nb_frames"), number("nb_read_frames"));
}

}  // namespace
