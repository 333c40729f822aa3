// The two handovers between the server's threads and the main thread: input
// events (bounded, moves merged, presses and releases never) and the newest
// picture (a slow viewer skips, never queues).

#include "frame_hub.hpp"
#include "input_queue.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono_literals;
using Kind = gui::PageEvent::Kind;

// The window matters to the queue, as moves merge only within the same one.
gui::PageEvent mouse(int event, int x, int y, const std::string& window = "bgr") {
    gui::PageEvent e;
    e.kind = Kind::kMouse;
    e.window = window;
    e.mouseEvent = event;
    e.x = x;
    e.y = y;
    e.flags = event == cv::EVENT_LBUTTONUP ? 0 : cv::EVENT_FLAG_LBUTTON;
    return e;
}

// Leaves kind at its default, which the first test expects to be kKey.
gui::PageEvent key(int code) {
    gui::PageEvent e;
    e.value = code;
    return e;
}

std::vector<gui::PageEvent> takeNow(web::InputQueue& queue) {
    std::vector<gui::PageEvent> events;
    // A deadline of now makes take hand over what is queued without waiting for more.
    queue.take(events, std::chrono::steady_clock::now());
    return events;
}

TEST(InputQueue, MovesInARowKeepTheNewestPressesAndReleasesAreKeptInOrder) {
    web::InputQueue queue;
    // Seven pushes leave six events. The move to 3 replaces the move to 2, but the move on "other"
    // stands between 3 and 5, so 5 stays a separate event and the order across windows is kept.
    for (const auto& e : {mouse(cv::EVENT_LBUTTONDOWN, 1, 1), mouse(cv::EVENT_MOUSEMOVE, 2, 2),
                          mouse(cv::EVENT_MOUSEMOVE, 3, 3), mouse(cv::EVENT_MOUSEMOVE, 4, 4, "other"),
                          mouse(cv::EVENT_MOUSEMOVE, 5, 5), mouse(cv::EVENT_LBUTTONUP, 6, 6), key(27)})
        ASSERT_TRUE(queue.push(e));
    const auto events = takeNow(queue);
    struct Seen {
        int event, x;
        std::string window;
    };
    const std::vector<Seen> expected = {{cv::EVENT_LBUTTONDOWN, 1, "bgr"}, {cv::EVENT_MOUSEMOVE, 3, "bgr"},
                                        {cv::EVENT_MOUSEMOVE, 4, "other"}, {cv::EVENT_MOUSEMOVE, 5, "bgr"},
                                        {cv::EVENT_LBUTTONUP, 6, "bgr"}};
    // The extra one is the key, checked separately below because it has no mouse fields to
    // compare.
    ASSERT_EQ(events.size(), expected.size() + 1);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(events[i].mouseEvent, expected[i].event) << i;
        EXPECT_EQ(events[i].x, expected[i].x) << i;
        EXPECT_EQ(events[i].window, expected[i].window) << i;
    }
    EXPECT_EQ(events.back().kind, Kind::kKey);
    EXPECT_EQ(events.back().value, 27);
    EXPECT_TRUE(takeNow(queue).empty()) << "taken once";
}

TEST(InputQueue, AFullQueueRefusesButStillMergesAMove) {
    web::InputQueue queue(3);
    ASSERT_TRUE(queue.push(mouse(cv::EVENT_LBUTTONDOWN, 1, 1)));
    ASSERT_TRUE(queue.push(key('a')));
    // Fills the third and last place, and as the newest event it is the one a later move can merge
    // into.
    ASSERT_TRUE(queue.push(mouse(cv::EVENT_MOUSEMOVE, 2, 2)));
    EXPECT_FALSE(queue.push(key('b')));
    // Merging needs no new place, so it succeeds where the key was refused; the move at index 2
    // then holds x 9.
    EXPECT_TRUE(queue.push(mouse(cv::EVENT_MOUSEMOVE, 9, 9))) << "a move merges into the queued one";
    const auto events = takeNow(queue);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2].x, 9);
    EXPECT_TRUE(queue.push(key('b'))) << "room again once taken";
}

TEST(InputQueue, TakeWaitsUntilSomethingComesOrTheTimeIsUp) {
    web::InputQueue queue;
    std::vector<gui::PageEvent> events;
    const auto start = std::chrono::steady_clock::now();
    queue.take(events, start + 50ms);
    EXPECT_TRUE(events.empty());
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);

    // The delay is there so that take is normally waiting when the key arrives. If the push came
    // first, take would find the key at once and the test would still pass.
    std::thread sender([&] {
        std::this_thread::sleep_for(20ms);
        queue.push(key(27));
    });
    queue.take(events, std::chrono::steady_clock::now() + 10s);
    // Joined before the assertion, because a failed ASSERT returns from the test, and destroying a
    // thread that is still joinable ends the program.
    sender.join();
    ASSERT_EQ(events.size(), 1u) << "woken by the push, long before the deadline";
}

TEST(FrameHub, AViewerGetsTheNewestFrameAndNeverAnOlderOne) {
    web::FrameHub hub;
    // A viewer passes the sequence of the last frame it has; 0 stands for none, as the first
    // published frame gets 1.
    EXPECT_EQ(hub.waitNewer(0, 10ms), nullptr) << "nothing yet";
    // Each picture is a single byte equal to its sequence number, so the content shows which frame
    // was delivered.
    for (unsigned char i = 1; i <= 3; ++i) hub.publish({i});
    const auto frame = hub.waitNewer(0, 10ms);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->sequence, 3u) << "the two before were replaced, not queued";
    EXPECT_EQ(frame->jpeg, std::vector<unsigned char>{3});
    EXPECT_EQ(hub.waitNewer(3, 10ms), nullptr) << "nothing newer than what it has";

    std::thread later([&] {
        std::this_thread::sleep_for(20ms);
        hub.publish({4});
    });
    // The frame is published during this wait, which has to wake for it; the 10 s only limit how
    // long a failure takes.
    const auto next = hub.waitNewer(3, 10s);
    later.join();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->sequence, 4u);
    hub.close();
    // Frame 4 is newer than 0, yet after close the answer is null.
    EXPECT_EQ(hub.waitNewer(0, 10s), nullptr) << "a closed hub answers at once";
}

}  // namespace
