// Watching and steering from another computer: robot_tracker on a VNC screen
// with no window manager, started as docs/headless.md starts it, and a real VNC
// client (libvncclient) that sees the camera picture, drags a rectangle around
// the ball, and ends the program with Esc, while robot_sim's robot is steered.

#include "process.hpp"
#include "sim_process.hpp"
#include "vnc_client.hpp"
#include "vnc_server.hpp"

#include <opencv2/imgproc.hpp>

#include <optional>
#include <sstream>
#include <vector>

namespace {

using namespace sim_test;

const char* const kPassword = "robot-pw";
// robot_sim's ball, BGR, and how far the screen's copy of it may stray.
const cv::Scalar kBallBgr(20, 215, 255);
const cv::Scalar kBallTolerance(30, 30, 30);
constexpr int kSmallestBall = 200;  // pixels on screen: a ball, not a stray pixel
constexpr int kInsetPercent = 15;  // of the ball's width and height, on each side
constexpr std::uint32_t kEscapeKeysym = 0xff1b;
constexpr auto kTrackerStartup = 20s;
constexpr auto kSettle = 20s;

/// Where the ball is on the remote screen, once the camera picture shows there.
std::optional<cv::Rect> findBall(rt_test::VncClient& viewer, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        viewer.update(300ms);
        const cv::Mat screen = viewer.screen();
        if (screen.empty()) continue;
        cv::Mat ball;
        cv::inRange(screen, kBallBgr - kBallTolerance, kBallBgr + kBallTolerance, ball);
        if (cv::countNonZero(ball) >= kSmallestBall) return cv::boundingRect(ball);
    }
    return std::nullopt;
}

/// The local addresses that listen on port, as ss shows them ("127.0.0.1:5901").
std::vector<std::string> listeningAddresses(int port) {
    std::vector<std::string> addresses;
    std::istringstream lines(rt_test::commandOutput("ss -ltnH 'sport = :" + std::to_string(port) + "'"));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string state, receiveQueue, sendQueue, local;
        if (words >> state >> receiveQueue >> sendQueue >> local) addresses.push_back(local);
    }
    return addresses;
}

TEST(WatchedOverVnc, TheServerListensOnLoopbackOnlyAndRefusesAWrongPassword) {
    rt_test::VncServer vnc(kPassword);
    ASSERT_TRUE(vnc.ok()) << vnc.error();
    const std::vector<std::string> addresses = listeningAddresses(vnc.port());
    EXPECT_FALSE(addresses.empty());
    for (const std::string& address : addresses) {
        SCOPED_TRACE(address);
        EXPECT_TRUE(address.rfind("127.", 0) == 0 || address.rfind("[::1]:", 0) == 0);
    }
    rt_test::VncClient intruder(vnc.host(), vnc.port(), "not-the-password");
    EXPECT_FALSE(intruder.ok());
    EXPECT_NE(intruder.error().find("uthentication"), std::string::npos) << intruder.error();
    rt_test::VncClient viewer(vnc.host(), vnc.port(), kPassword);
    EXPECT_TRUE(viewer.ok()) << viewer.error();
}

TEST(WatchedOverVnc, ViewerDragsTheTargetSteersTheRobotAndEndsTheProgramWithEsc) {
    rt_test::VncServer vnc(kPassword);
    ASSERT_TRUE(vnc.ok()) << vnc.error();
    SimProcess sim({"--scene", "ball", "--heading", "20"});
    ASSERT_TRUE(sim.ready()) << sim.process().err();
    rt_test::ProcessOptions options;
    options.env = sim.trackerEnv();
    for (const auto& variable : vnc.env()) options.env.push_back(variable);
    options.stdinData = "2\n";
    rt_test::Process tracker(ROBOT_TRACKER, options);

    rt_test::VncClient viewer(vnc.host(), vnc.port(), kPassword);
    ASSERT_TRUE(viewer.ok()) << viewer.error();
    ASSERT_TRUE(sim.waitForLog("word", kRestWords, kTrackerStartup)) << tracker.out() << tracker.err();
    const std::optional<cv::Rect> ball = findBall(viewer, 10s);
    ASSERT_TRUE(ball) << "the camera picture does not show on the VNC screen";
    const size_t beforeDrag = sim.logWith("word").size();
    EXPECT_EQ(wordLetters(sim.logWith("word")).find_first_not_of('z'), std::string::npos) << "nothing learned yet";

    // The square inside the ball, so that the selection holds its hue alone and
    // the ball's whole box stays under three times its area.
    const cv::Point inset(ball->width * kInsetPercent / 100, ball->height * kInsetPercent / 100);
    viewer.drag(ball->tl() + inset, ball->br() - inset);

    // The ball lies left: the robot turns left until the ball is centred, then stands.
    const auto deadline = std::chrono::steady_clock::now() + kSettle;
    while (std::chrono::steady_clock::now() < deadline &&
           (wordLetters(sim.logWith("word"), beforeDrag).find('l') == std::string::npos ||
            !standsStill(sim.logWith("word"), beforeDrag)))
        viewer.update(200ms);
    const std::string letters = wordLetters(sim.logWith("word"), beforeDrag);
    EXPECT_NE(letters.find('l'), std::string::npos) << letters;
    EXPECT_TRUE(standsStill(sim.logWith("word"), beforeDrag)) << letters;

    // Esc from the viewer reaches the window under its pointer (no window manager: focus follows the pointer).
    viewer.pointer(ball->tl() + inset, false);
    viewer.key(kEscapeKeysym);
    EXPECT_EQ(tracker.wait(10s), 0) << tracker.err();
    viewer.update(500ms);
    const std::vector<LogLine> words = sim.logWith("word");
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(words.back()["word"], "pz");
    EXPECT_NE(tracker.out().find("your selection: mouse set\n"), std::string::npos) << tracker.out();
    EXPECT_EQ(tracker.err(), "");
}

}  // namespace
