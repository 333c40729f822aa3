// robot_tracker driving the robot car's firmware on a simulated board through a
// pseudo-terminal, as over a USB serial cable: the motors follow the words, and
// a tracker killed without its last stop word leaves the car stopped by the
// firmware's own silence watchdog.

#include "car_motions.hpp"
#include "simulated_board.hpp"
#include "tracker_process.hpp"

#include <atomic>
#include <csignal>
#include <thread>

namespace {

using namespace tracker_test;
using namespace car_motions;
using rt_test::MjpegServer;
using rt_test::PtyBoard;

constexpr int kBallLeft = 120;
constexpr int kBallRight = 520;
constexpr int kBallCentred = 322;  // inside the trackers' dead band around 320
constexpr auto kFollow = 5s;

class RobotCarProcess : public RobotTrackerProcess {};

TEST_F(RobotCarProcess, MotorsFollowTheTrackerAndStopWithinTheSilenceTimeWhenItIsKilled) {
    std::atomic<int> ballX{kBallLeft};
    MjpegServer camera([&](int) { return ballAt(ballX); });
    PtyBoard board(FIRMWARE_ELF);
    ASSERT_TRUE(board.ok()) << board.error();
    auto tracker = start(camera.address(), board.devicePath(), "1");

    ASSERT_TRUE(board.waitForMotors(kLeft, kStartup))
        << tracker->out() << tracker->err() << "motors: " << board.snapshot().motors;
    EXPECT_TRUE(tracker->waitForOutput("connected to " + board.devicePath() + "@9600\n", 1s)) << tracker->out();
    struct Step {
        int ballX;
        Motors expected;
    };
    for (const Step& step : {Step{kBallRight, kRight}, Step{kBallCentred, kStopped}, Step{kBallRight, kRight}}) {
        SCOPED_TRACE("ball at x " + std::to_string(step.ballX));
        ballX = step.ballX;
        EXPECT_TRUE(board.waitForMotors(step.expected, kFollow)) << "motors: " << board.snapshot().motors;
    }
    // A word every frame keeps the car going, far beyond the silence time.
    std::this_thread::sleep_for(3 * kSilenceStop);
    ASSERT_EQ(board.snapshot().motors, kRight);

    tracker->signal(SIGKILL);
    ASSERT_TRUE(board.waitForMotors(kStopped, kFollow)) << "motors: " << board.snapshot().motors;
    // On the board's own clock: stopped one silence time after the last byte, by
    // the firmware's watchdog and not by any word.
    const PtyBoard::Snapshot stopped = board.snapshot();
    const auto silence = std::chrono::duration_cast<std::chrono::milliseconds>(stopped.changedAt - stopped.lastByteAt);
    EXPECT_GE(silence, kSilenceStop - 2ms);
    EXPECT_LE(silence, kSilenceStop + 5ms);
    EXPECT_EQ(tracker->wait(5s), 128 + SIGKILL);
}

}  // namespace
