#pragma once
// What the process tests of robot_tracker share (a test target defines
// ROBOT_TRACKER as the program's path): how to start it against a
// camera and a controller, and how to read the words the controller got.

#include "display.hpp"
#include "loopback.hpp"
#include "mjpeg_server.hpp"
#include "process.hpp"
#include "tcp_listener.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

namespace tracker_test {

using namespace std::chrono_literals;

inline const cv::Size kFrame(640, 480);
inline const cv::Scalar kOrange(0, 200, 255);
inline const char* const kMenu =
    "1. color\n"
    "2. color histogram\n"
    "3. regular shape (Hough Transform)\n"
    "4. irregular shape (HOG Detector)\n"
    "5. feature detector (SURF Detector)\n"
    "6. phase correlation (FFT)\n"
    "your selection: ";
// A name with an empty label fails in the resolver itself: no query leaves the machine.
inline const char* const kUnresolvableHost = "unknown..robot";
inline constexpr auto kStartup = 20s;

inline cv::Mat ballAt(int x) { return rt_test::pictureWithBall(kFrame, {x, 240}, 40, kOrange); }

/// Pictures a second the loop takes from a 25 fps camera over the next span.
inline double loopPace(const rt_test::MjpegServer& camera, std::chrono::seconds span) {
    const int before = camera.framesServed();
    std::this_thread::sleep_for(span);
    return static_cast<double>(camera.framesServed() - before) / span.count();
}

/// A stream silent for 3 s is lost and opened again; this is that with room to spare.
inline constexpr auto kLostWithin = 6s;

/// Far below 25 and far above what a loop that waits on the robot would reach.
inline constexpr double kLivePace = 12.0;

inline int countWord(const std::string& bytes, const std::string& word) {
    int n = 0;
    for (size_t i = 0; i + 3 <= bytes.size(); i += 3) n += bytes.compare(i, 3, word) == 0;
    return n;
}

/// True when bytes are whole words, each one of those in allowed.
inline bool onlyWords(const std::string& bytes, const std::string& allowed) {
    if (bytes.size() % 3 != 0) return false;
    for (size_t i = 0; i < bytes.size(); i += 3)
        if (allowed.find(bytes.substr(i, 3)) == std::string::npos) return false;
    return true;
}

/// While the camera is lost: over the next span the robot gets stop words only,
/// at least minimum of them (the stop word goes out at least once a second).
/// What robot_tracker prints for a run that starts at resolution ("640 x 480"),
/// loses its camera once and finds it again.
inline std::string outputOfALossAndReturn(const std::string& resolution, const std::string& robotHost) {
    return std::string(kMenu) + "video resolution: " + resolution + "\nconnected to " + robotHost +
           ":4001\ncamera stream lost: robot stopped, reconnecting\ncamera stream is back\n";
}

inline void expectOnlyStopWordsFor(rt_test::RecordingListener& robot, std::chrono::seconds span, int minimum) {
    const size_t lostAt = robot.size();
    std::this_thread::sleep_for(span);
    const std::string duringLoss = robot.bytes().substr(lostAt);
    EXPECT_GE(countWord(duringLoss, "pz\r"), minimum) << "a stop word at least once a second";
    EXPECT_TRUE(onlyWords(duringLoss, "pz\r")) << rt_test::describeWords(duringLoss);
}

/// Once the camera is back: ten more words, of which at least one is turn.
inline void expectTrackingResumes(rt_test::RecordingListener& robot, const std::string& turn) {
    const size_t backAt = robot.size();
    ASSERT_TRUE(robot.waitForBytes(backAt + 30, 5s));
    EXPECT_GT(countWord(robot.bytes().substr(backAt), turn), 0) << "tracking resumes";
}

class RobotTrackerProcess : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(display.ok()) << "Xvfb did not start"; }

    /// Starts robot_tracker with choice typed at the menu; extra adds to its environment.
    std::unique_ptr<rt_test::Process> start(const std::string& cameraAddress, const std::string& robotHost,
                                            const std::string& choice, const rt_test::Env& extra = {}) {
        rt_test::ProcessOptions options;
        options.env = display.env();
        options.env.push_back({"CAMERA_ADDRESS", cameraAddress});
        options.env.push_back({"ROBOT_HOST", robotHost});
        options.env.insert(options.env.end(), extra.begin(), extra.end());
        options.stdinData = choice + "\n";
        return std::make_unique<rt_test::Process>(ROBOT_TRACKER, options);
    }

    /// Presses Esc in the named window of the program.
    void pressEsc(const std::string& window) {
        const auto id = display.findWindow(window, 5s);
        ASSERT_TRUE(id) << "no window " << window;
        display.key(*id, "Escape");
    }

    rt_test::VirtualDisplay display;
};

}  // namespace tracker_test
