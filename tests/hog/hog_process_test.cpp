// robot_tracker with the HOG method as a user runs it: a real MJPEG stream, a
// robot controller listener of its own, and a drag in "bgr" on a virtual display.

#include "hog_scene.hpp"
#include "tracker_process.hpp"

#include <opencv2/imgproc.hpp>

#include <atomic>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
using hog_test::frameWithTarget;
using hog_test::kTargetSize;
using tracker_test::RobotTrackerProcess;

constexpr int kAutosize = 1;
// Below "bgr", which opens at the same place; their toolbars are too wide to stand side by side.
const cv::Point kHogWindowAt(0, 580);
// The drag lands within a pixel or so, and the windows then lie on its 10 pixel grid.
constexpr int kTolerance = 12;

// The last frame count the program printed, -1 before the first.
int lastCount(const std::string& out) {
    std::istringstream lines(out);
    std::string line;
    int count = -1;
    while (std::getline(lines, line))
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) count = std::stoi(line);
    return count;
}

bool waitForCount(rt_test::Process& tracker, int count, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (lastCount(tracker.out()) < count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

bool near(const cv::Rect& found, const cv::Rect& expected) {
    return std::abs(found.x - expected.x) <= kTolerance && std::abs(found.y - expected.y) <= kTolerance &&
           std::abs(found.width - expected.width) <= kTolerance && std::abs(found.height - expected.height) <= kTolerance;
}

class HogProcess : public RobotTrackerProcess {
protected:
    // Drags around the target in "bgr", moves it, and checks where "hog" marks it,
    // with extra in the program's environment.
    void marksTheTargetWhereItMoves(const rt_test::Env& extra);
};

TEST_F(HogProcess, HogMarksTheDraggedTargetWhereItMovesAndSendsOnlyStops) { marksTheTargetWhereItMoves({}); }

TEST_F(HogProcess, TheCellsSearchMarksTheDraggedTargetWhereItMovesToo) {
    marksTheTargetWhereItMoves({{"HOG_SEARCH", "cells"}});
}

TEST_F(HogProcess, AHogSearchOtherThanExactOrCellsEndsTheStartNamingBoth) {
    rt_test::RecordingListener robot(rt_test::uniqueLoopbackAddress());
    auto tracker = start("127.0.0.1:9", robot.host(), "4", {{"HOG_SEARCH", "fast"}});
    EXPECT_EQ(tracker->wait(tracker_test::kStartup), 255);
    EXPECT_EQ(tracker->out(), "") << "refused before the menu";
    EXPECT_EQ(tracker->err(), "HOG_SEARCH \"fast\": give exact (the default) or cells\n");
    EXPECT_EQ(robot.bytes(), "");
}

void HogProcess::marksTheTargetWhereItMoves(const rt_test::Env& extra) {
    const cv::Point learnedAt(100, 150);
    const cv::Point movedTo(400, 170);
    std::atomic<bool> moved{false};
    rt_test::MjpegServer camera([&](int) { return frameWithTarget(moved ? movedTo : learnedAt); });
    rt_test::RecordingListener robot(rt_test::uniqueLoopbackAddress());
    auto tracker = start(camera.address(), robot.host(), "4", extra);
    ASSERT_TRUE(tracker->waitForOutput("connected to", tracker_test::kStartup)) << tracker->out() << tracker->err();

    const auto bgr = display.findWindow("bgr", 5s);
    const auto hog = display.findWindow("hog", 5s);
    ASSERT_TRUE(bgr && hog);
    display.x("xdotool windowmove --sync " + *hog + " " + std::to_string(kHogWindowAt.x) + " " +
              std::to_string(kHogWindowAt.y));
    const auto bgrMap = display.mapPicture(*bgr, kAutosize, 0, tracker_test::kFrame);
    const auto hogMap = display.mapPicture(*hog, kAutosize, 1, tracker_test::kFrame);
    ASSERT_TRUE(bgrMap && hogMap) << "pictures not found on the screen";

    display.drag(*bgrMap, learnedAt, learnedAt + cv::Point(kTargetSize));
    ASSERT_TRUE(waitForCount(*tracker, 0, 10s)) << "no search after the drag: " << tracker->out();
    moved = true;
    // Frames already on their way show the old place; a few counts later the new one.
    ASSERT_TRUE(waitForCount(*tracker, lastCount(tracker->out()) + 5, 10s));

    const cv::Mat screen = display.screenshot();
    ASSERT_FALSE(screen.empty());
    const cv::Rect picture(hogMap->origin, tracker_test::kFrame);
    ASSERT_TRUE((picture & cv::Rect(0, 0, screen.cols, screen.rows)) == picture) << picture << " off the screen";
    cv::Mat white;
    cv::inRange(screen(picture), cv::Scalar(250, 250, 250), cv::Scalar(255, 255, 255), white);
    const cv::Rect marked = cv::boundingRect(white);
    EXPECT_TRUE(near(marked, cv::Rect(movedTo, kTargetSize))) << "marked " << marked << " in \"hog\"";

    pressEsc("hog");
    EXPECT_EQ(tracker->wait(10s), 0) << tracker->err();
    const std::string bytes = robot.bytes();
    EXPECT_GT(bytes.size(), 3u * 10u);
    EXPECT_TRUE(tracker_test::onlyWords(bytes, "pz\r")) << rt_test::describeWords(bytes);
    EXPECT_EQ(tracker->err(), "");
}

}  // namespace
