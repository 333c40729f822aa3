// robot_tracker on a machine slower than its camera: the test camera never
// drops a picture (its sends wait for the reader), and every per-frame step is
// made slower than a frame period. The words must answer what the camera shows
// now, within a few steps, however long the program has run. And a camera that
// changes its picture size mid-stream.

#include "tracker_process.hpp"

#include <atomic>
#include <csignal>
#include <thread>

namespace {

using namespace tracker_test;
using rt_test::MjpegServer;
using rt_test::RecordingListener;
using Clock = std::chrono::steady_clock;

constexpr auto kStepDelay = 150ms;
constexpr auto kFramePeriod = 40ms;  // the test camera's 25 pictures a second
// Waiting out the step under way, the next picture and one more step, with room
// for a busy machine. A loop that works through every picture in turn is seconds
// late by the first move, and later with every move.
constexpr auto kAnswerBound = 5 * (kStepDelay + kFramePeriod);
constexpr auto kBetweenMoves = 2s;
constexpr int kMoves = 4;
constexpr int kLeftX = 100;
constexpr int kRightX = 540;
constexpr auto kPoll = 5ms;

/// True once a word equal to word has arrived at or after byte mark.
bool answered(const RecordingListener& robot, size_t mark, const std::string& word, std::chrono::milliseconds bound) {
    const size_t from = mark - mark % word.size();
    for (const auto deadline = Clock::now() + bound; Clock::now() < deadline; std::this_thread::sleep_for(kPoll)) {
        const std::string bytes = robot.bytes();
        for (size_t i = from; i + word.size() <= bytes.size(); i += word.size())
            if (bytes.compare(i, word.size(), word) == 0) return true;
    }
    return false;
}

TEST_F(RobotTrackerProcess, AStepSlowerThanTheCameraStillSteersByTheNewestPicture) {
    std::atomic<int> ballX{kLeftX};
    MjpegServer camera([&](int) { return ballAt(ballX); });
    RecordingListener robot(rt_test::uniqueLoopbackAddress());
    auto tracker = start(camera.address(), robot.host(), "1",
                         {{"RT_TEST_STEP_DELAY_MS", std::to_string(kStepDelay.count())}});
    ASSERT_TRUE(answered(robot, 0, "pl\r", kStartup)) << tracker->out() << tracker->err();

    for (int move = 0; move < kMoves; ++move) {
        SCOPED_TRACE("move " + std::to_string(move));
        std::this_thread::sleep_for(kBetweenMoves);
        const bool toRight = move % 2 == 0;
        const size_t mark = robot.size();
        ballX = toRight ? kRightX : kLeftX;
        EXPECT_TRUE(answered(robot, mark, toRight ? "pr\r" : "pl\r", kAnswerBound))
            << rt_test::describeWords(robot.bytes().substr(mark - mark % 3));
    }

    // Once the camera is silent no picture is worked on again: only stop words.
    camera.stall(true);
    ASSERT_TRUE(tracker->waitForOutput("camera stream lost", kLostWithin));
    const size_t stalledAt = robot.size();
    std::this_thread::sleep_for(1s);
    const std::string duringStall = robot.bytes().substr(stalledAt - stalledAt % 3);
    EXPECT_GE(countWord(duringStall, "pz\r"), 1);
    EXPECT_TRUE(onlyWords(duringStall, "pz\r")) << rt_test::describeWords(duringStall);

    tracker->terminate();
    EXPECT_EQ(tracker->wait(10s), 0);
    EXPECT_EQ(robot.bytes().substr(robot.size() - 3), "pz\r");
}

TEST_F(RobotTrackerProcess, APictureSizeChangeMidStreamKeepsTheLoopGoing) {
    // 640x480, then 320x240. (OpenCV's FFmpeg reader keeps handing pictures of the
    // first size, so what the tracker sees of the new ones is not checked here.)
    const cv::Size small(320, 240);
    std::atomic<bool> switched{false};
    MjpegServer camera([&](int) {
        return switched ? rt_test::pictureWithBall(small, {270, 120}, 20, kOrange) : ballAt(kLeftX);
    });
    RecordingListener robot(rt_test::uniqueLoopbackAddress());
    auto tracker = start(camera.address(), robot.host(), "1");
    ASSERT_TRUE(answered(robot, 0, "pl\r", kStartup)) << tracker->out() << tracker->err();
    switched = true;
    std::this_thread::sleep_for(500ms);
    const size_t mark = robot.size();
    EXPECT_TRUE(robot.waitForBytes(mark + 30, 5s)) << "a word per picture after the change";
    EXPECT_TRUE(tracker->running());
    pressEsc("color");
    EXPECT_EQ(tracker->wait(10s), 0) << tracker->err();
}

}  // namespace
