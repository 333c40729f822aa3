// robot_tracker with the colour-histogram method as a user runs it: a real MJPEG
// stream, a robot controller listener of its own, and a rectangle dragged with
// the mouse in "histogram" on a virtual display.

#include "tracker_process.hpp"

#include <atomic>
#include <thread>

namespace {

using namespace std::chrono_literals;
using tracker_test::onlyWords;
using tracker_test::RobotTrackerProcess;

constexpr int kNormalWindow = 0;  // cv::WINDOW_NORMAL
constexpr int kBallRadius = 40;
constexpr int kSlidePerFrame = 6;  // pixels: slow enough for CamShift to follow
constexpr size_t kWordsChecked = 10;
const cv::Point kBallStart(120, 240);
// Inside the ball, so that the selection holds its hue alone, and large enough that the
// ball's whole box stays under three times its area.
const cv::Point kSelectionHalf(27, 27);

// A camera whose ball slides towards a column the test sets, a few pixels a frame.
class SlidingBall {
public:
    cv::Mat frame() {
        const int target = target_;
        x_ += std::clamp(target - x_, -kSlidePerFrame, kSlidePerFrame);
        at_ = x_;
        return rt_test::pictureWithBall(tracker_test::kFrame, {x_, kBallStart.y}, kBallRadius, tracker_test::kOrange);
    }
    void slideTo(int x) { target_ = x; }
    int at() const { return at_; }

private:
    std::atomic<int> target_{kBallStart.x};
    std::atomic<int> at_{kBallStart.x};
    int x_ = kBallStart.x;  // the server's thread alone
};

// The last n words the robot got.
std::string lastWords(const rt_test::RecordingListener& robot, size_t n) {
    const std::string bytes = robot.bytes();
    const size_t whole = bytes.size() / 3 * 3;
    return bytes.substr(whole >= 3 * n ? whole - 3 * n : 0, std::min(whole, 3 * n));
}

// True once the last n words are all word.
bool waitForSteadyWord(const rt_test::RecordingListener& robot, const std::string& word, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string tail = lastWords(robot, kWordsChecked);
        if (tail.size() == 3 * kWordsChecked && onlyWords(tail, word)) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

class HistogramProcess : public RobotTrackerProcess {
protected:
    // Starts robot_tracker with method 2 against the sliding ball and finds its window.
    void startTracker() {
        tracker_ = start(camera_.address(), robot_.host(), "2");
        ASSERT_TRUE(tracker_->waitForOutput("connected to", tracker_test::kStartup)) << tracker_->out() << tracker_->err();
        EXPECT_NE(tracker_->out().find("your selection: mouse set\n"), std::string::npos) << tracker_->out();
        const auto window = display.findWindow("histogram", 5s);
        ASSERT_TRUE(window) << "no window histogram";
        window_ = *window;
        map_ = display.mapPicture(window_, kNormalWindow, 0, tracker_test::kFrame);
        ASSERT_TRUE(map_) << "picture of histogram not found on the screen";
        ASSERT_TRUE(robot_.waitForBytes(3 * kWordsChecked, 10s));
        EXPECT_TRUE(onlyWords(robot_.bytes(), "pz\r")) << "nothing learned yet: " << rt_test::describeWords(robot_.bytes());
    }

    void endWithEsc() {
        display.key(window_, "Escape");
        EXPECT_EQ(tracker_->wait(10s), 0) << tracker_->err();
        EXPECT_EQ(robot_.bytes().substr(robot_.size() - 3), "pz\r");
        EXPECT_EQ(tracker_->err(), "");
    }

    SlidingBall ball_;
    rt_test::MjpegServer camera_{[this](int) { return ball_.frame(); }};
    rt_test::RecordingListener robot_{rt_test::uniqueLoopbackAddress()};
    std::unique_ptr<rt_test::Process> tracker_;
    std::string window_;
    std::optional<rt_test::PictureMap> map_;
};

TEST_F(HistogramProcess, RectangleDraggedInTheWindowIsLearnedAndSteers) {
    ASSERT_NO_FATAL_FAILURE(startTracker());
    display.drag(*map_, kBallStart - kSelectionHalf, kBallStart + kSelectionHalf);
    EXPECT_TRUE(waitForSteadyWord(robot_, "pl\r", 10s)) << rt_test::describeWords(lastWords(robot_, kWordsChecked));

    // The ball slides to the right of the middle and back into the dead band: the box follows it.
    ball_.slideTo(520);
    EXPECT_TRUE(waitForSteadyWord(robot_, "pr\r", 10s)) << "ball at " << ball_.at() << ": "
                                                        << rt_test::describeWords(lastWords(robot_, kWordsChecked));
    ball_.slideTo(322);
    EXPECT_TRUE(waitForSteadyWord(robot_, "pz\r", 10s)) << "ball at " << ball_.at() << ": "
                                                        << rt_test::describeWords(lastWords(robot_, kWordsChecked));
    endWithEsc();
}

TEST_F(HistogramProcess, ReleaseBeyondThePictureIsClippedAndTheProgramGoesOn) {
    ASSERT_NO_FATAL_FAILURE(startTracker());
    // Pressed above and left of the ball, released past the picture's bottom-right corner.
    const cv::Point beyond = map_->toScreen({tracker_test::kFrame.width, tracker_test::kFrame.height}) + cv::Point(80, 60);
    display.dragToScreen(*map_, kBallStart - cv::Point(60, 60), beyond);
    EXPECT_TRUE(waitForSteadyWord(robot_, "pl\r", 10s)) << rt_test::describeWords(lastWords(robot_, kWordsChecked));
    EXPECT_TRUE(tracker_->running());
    endWithEsc();
}

}  // namespace
