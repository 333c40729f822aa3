// A page's events reach the program through gui::waitKey on the calling (main)
// thread, as HighGUI's do: mouse events to the window's callback in order, a
// slider to the trackbar's callback (and the page told the new position), a
// key as waitKey's result, one key per wait. With no windows at all.

#include "gui.hpp"
#include "input_queue.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono_literals;
using Kind = gui::PageEvent::Kind;

// A page whose user's events are set by the test.
class FakePage : public gui::Page {
public:
    void windowOpened(const std::string& window) override { windows.push_back(window); }
    void picture(const std::string& window, const cv::Mat&) override { pictures.push_back(window); }
    void trackbar(const std::string& window, const std::string& name, int maximum, int position) override {
        // One string per call, such as "color/min hue 14 of 180", lets a test compare window,
        // name, position and maximum at once.
        trackbars.push_back(window + "/" + name + " " + std::to_string(position) + " of " + std::to_string(maximum));
    }
    // Returns at the first event or at until, whichever comes first, because the queue does the
    // waiting.
    void takeEvents(std::vector<gui::PageEvent>& events, std::chrono::steady_clock::time_point until) override {
        queue.take(events, until);
    }
    web::InputQueue queue;
    std::vector<std::string> windows, pictures, trackbars;
};

struct MouseCall {
    int event, x, y, flags;
    // Kept so that a test can show the callback ran on the thread that called waitKey.
    std::thread::id thread;
};
// The callback is a plain function and cannot capture, so it records here. Nothing empties the
// list between tests; another test that records mouse calls has to clear it first.
std::vector<MouseCall> mouseCalls;
void recordMouse(int event, int x, int y, int flags, void*) {
    mouseCalls.push_back({event, x, y, flags, std::this_thread::get_id()});
}
int trackbarValue = -1;
// variable is the pointer given to createTrackbar and must point to an int, here trackbarValue.
void recordTrackbar(int position, void* variable) { *static_cast<int*>(variable) = position; }

class GuiPage : public ::testing::Test {
protected:
    void SetUp() override {
        gui::setWindowsShown(false);
        gui::setPage(&page);
    }
    // gui holds a bare pointer to page, which is destroyed with the fixture after TearDown, so the
    // pointer has to be dropped first.
    void TearDown() override { gui::setPage(nullptr); }
    FakePage page;
};

gui::PageEvent mouse(int event, int x, int y) {
    gui::PageEvent e;
    e.kind = Kind::kMouse;
    e.window = "histogram";
    e.mouseEvent = event;
    e.x = x;
    e.y = y;
    // Once the left button is up it no longer counts as held, so a release carries no flag.
    e.flags = event == cv::EVENT_LBUTTONUP ? 0 : cv::EVENT_FLAG_LBUTTON;
    return e;
}

TEST_F(GuiPage, ADragReachesTheWindowsCallbackInsideWaitKeyOnTheMainThread) {
    gui::namedWindow("histogram", cv::WINDOW_NORMAL);
    gui::setMouseCallback("histogram", recordMouse, nullptr);
    gui::imshow("histogram", cv::Mat(4, 4, CV_8UC3, cv::Scalar::all(0)));
    // One entry, although both namedWindow and imshow named the window: the page hears of its
    // opening once.
    EXPECT_EQ(page.windows, std::vector<std::string>{"histogram"});
    EXPECT_EQ(page.pictures, std::vector<std::string>{"histogram"});

    for (const auto& e : {mouse(cv::EVENT_LBUTTONDOWN, 10, 20), mouse(cv::EVENT_MOUSEMOVE, 30, 40),
                          mouse(cv::EVENT_LBUTTONUP, 50, 60)})
        page.queue.push(e);
    EXPECT_TRUE(mouseCalls.empty()) << "nothing is handed on outside waitKey";
    // Mouse events are handed on during the wait but are not keys, so the result is still -1.
    EXPECT_EQ(gui::waitKey(10), -1);
    ASSERT_EQ(mouseCalls.size(), 3u);
    EXPECT_EQ(mouseCalls[0].event, cv::EVENT_LBUTTONDOWN);
    EXPECT_EQ(mouseCalls[1].event, cv::EVENT_MOUSEMOVE);
    EXPECT_EQ(mouseCalls[1].flags, cv::EVENT_FLAG_LBUTTON);
    EXPECT_EQ(mouseCalls[2].event, cv::EVENT_LBUTTONUP);
    EXPECT_EQ(mouseCalls[2].x, 50);
    EXPECT_EQ(mouseCalls[2].y, 60);
    for (const MouseCall& call : mouseCalls) EXPECT_EQ(call.thread, std::this_thread::get_id());
}

TEST_F(GuiPage, ASliderCallsTheTrackbarsCallbackAndEveryPageIsToldTheNewPosition) {
    gui::createTrackbar("min hue", "color", 180, recordTrackbar, &trackbarValue, 14);
    ASSERT_EQ(page.trackbars, std::vector<std::string>{"color/min hue 14 of 180"});
    gui::PageEvent slider;
    slider.kind = Kind::kTrackbar;
    slider.window = "color";
    slider.trackbar = "min hue";
    slider.value = 500;  // beyond the range: held to it, as a trackbar is
    page.queue.push(slider);
    EXPECT_EQ(gui::waitKey(10), -1);
    EXPECT_EQ(trackbarValue, 180);
    EXPECT_EQ(page.trackbars.back(), "color/min hue 180 of 180");

    // A name that matches no trackbar is dropped without ending anything: the page's list stays at
    // two entries, the creation and the move to 180.
    slider.trackbar = "no such trackbar";
    page.queue.push(slider);
    EXPECT_EQ(gui::waitKey(10), -1);
    EXPECT_EQ(page.trackbars.size(), 2u);
}

TEST_F(GuiPage, AKeyEndsTheWaitEarlyAndEachWaitGivesOneKey) {
    // kind is left alone, since a PageEvent starts out as a key event.
    gui::PageEvent key;
    key.value = 'a';
    page.queue.push(key);
    key.value = 27;
    page.queue.push(key);
    const auto start = std::chrono::steady_clock::now();
    // Both keys are queued before the first wait, which must return 'a' and keep 27 for the
    // second. The long timeouts make a wait that ignores a queued key easy to tell from one that
    // returns early.
    EXPECT_EQ(gui::waitKey(5000), 'a');
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(gui::waitKey(5000), 27);
    // The queue is empty by now, so this wait runs out.
    EXPECT_EQ(gui::waitKey(20), -1);
}

TEST_F(GuiPage, WithNoKeyTheWaitTakesItsTime) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(gui::waitKey(30), -1);
    // start is read before the call, so the measured time includes the whole wait and cannot fall
    // short of it.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
}

}  // namespace
