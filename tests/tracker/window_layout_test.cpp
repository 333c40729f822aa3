// robot_tracker's windows on a screen with no window manager (a bare X server,
// as a VNC screen is): each is placed below the one before, so that none hides
// another and the window to drag in stays in sight.

#include "tracker_process.hpp"

#include <opencv2/highgui.hpp>

#include <thread>
#include <vector>

namespace {

using namespace tracker_test;
using rt_test::MjpegServer;
using rt_test::RecordingListener;

constexpr auto kLayoutWait = 10s;

/// Where each window is once all are mapped and have their final size.
std::vector<cv::Rect> settledGeometry(const rt_test::VirtualDisplay& display, const std::vector<std::string>& titles) {
    std::vector<cv::Rect> previous;
    const auto deadline = std::chrono::steady_clock::now() + kLayoutWait;
    while (std::chrono::steady_clock::now() < deadline) {
        std::vector<cv::Rect> now;
        for (const std::string& title : titles) {
            const auto id = display.findWindow(title, 0ms);
            if (!id) break;
            now.push_back(display.geometry(*id));
        }
        if (now.size() == titles.size() && now == previous) return now;
        previous = now;
        std::this_thread::sleep_for(500ms);
    }
    return previous;
}

void expectNoOverlap(const std::vector<std::string>& titles, const std::vector<cv::Rect>& rects) {
    ASSERT_EQ(rects.size(), titles.size()) << "not every window appeared";
    for (size_t a = 0; a < rects.size(); ++a)
        for (size_t b = a + 1; b < rects.size(); ++b)
            EXPECT_TRUE((rects[a] & rects[b]).empty())
                << titles[a] << " " << rects[a] << " overlaps " << titles[b] << " " << rects[b];
}

TEST_F(RobotTrackerProcess, TwoWindowMethodsLayTheirWindowsApart) {
    MjpegServer camera([](int) { return ballAt(320); });
    struct Case {
        const char* choice;
        std::vector<std::string> windows;
    };
    const Case cases[] = {
        {"1", {"bgr", "color"}},
        {"3", {"bgr", "circle"}},
        {"4", {"bgr", "hog"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("method ") + c.choice);
        RecordingListener robot(rt_test::uniqueLoopbackAddress());
        auto tracker = start(camera.address(), robot.host(), c.choice);
        ASSERT_TRUE(tracker->waitForOutput("connected to", kStartup)) << tracker->out() << tracker->err();
        expectNoOverlap(c.windows, settledGeometry(display, c.windows));
        tracker->terminate();
        EXPECT_EQ(tracker->wait(10s), 0);
    }
}

// The second window of the phase-correlation tracker comes with the first
// selection, and must not cover the window it was dragged in.
TEST_F(RobotTrackerProcess, WindowThatComesWithTheSelectionLeavesTheDragWindowFree) {
    MjpegServer camera([](int) { return ballAt(320); });
    RecordingListener robot(rt_test::uniqueLoopbackAddress());
    auto tracker = start(camera.address(), robot.host(), "6");
    ASSERT_TRUE(tracker->waitForOutput("connected to", kStartup)) << tracker->out() << tracker->err();
    const auto bgr = display.findWindow("bgr", kLayoutWait);
    ASSERT_TRUE(bgr);
    const auto map = display.mapPicture(*bgr, cv::WINDOW_AUTOSIZE, 0, kFrame);
    ASSERT_TRUE(map) << "picture of bgr not found";
    display.drag(*map, {270, 190}, {370, 290});
    const std::vector<std::string> windows = {"bgr", "phase corr"};
    expectNoOverlap(windows, settledGeometry(display, windows));
    tracker->terminate();
    EXPECT_EQ(tracker->wait(10s), 0);
}

}  // namespace
