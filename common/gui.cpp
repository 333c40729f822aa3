#include "gui.hpp"

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <set>
#include <thread>
#include <utility>

namespace gui {
namespace {

// Qt's HighGUI window is as wide as its toolbar of labelled buttons (some 1500
// pixels), whatever the picture, so windows go in a column: each below the one
// before. Its height is the picture's plus the toolbar and status bar, plus a
// row per trackbar; measured at 48 and 25 pixels with Debian's Qt 5, each given
// room to spare for larger fonts.
constexpr int kToolbarAndStatusHeight = 64;
constexpr int kTrackbarRowHeight = 32;
// Room between two windows, so their edges stay apart on screen.
constexpr int kWindowGap = 8;

// A trackbar as the program made it, so a page can move it through the same callback.
struct Trackbar {
    std::string window;
    std::string name;
    int maximum = 0;
    int position = 0;
    cv::TrackbarCallback onChange = nullptr;
    void* userData = nullptr;
};

struct MouseCallback {
    cv::MouseCallback onMouse = nullptr;
    void* userData = nullptr;
};

bool shown = true;
Page* page = nullptr;
std::map<std::string, int> trackbarCounts;  // trackbars each window has
// Keyed by window and name; a std::map keeps each entry's address, which HighGUI holds.
std::map<std::pair<std::string, std::string>, Trackbar> trackbars;
std::map<std::string, MouseCallback> mouseCallbacks;
std::set<std::string> pageWindows;          // windows the page has been told of
std::deque<PageEvent> pendingEvents;        // taken from the page, not handed on yet
std::set<std::string> placedWindows;        // those that have had their first picture
int columnEnd = 0;                          // screen y below the last window placed
PictureObserver pictureObserver;            // tests' view of what is shown

// How tall the window will be once Qt has laid it out around picture.
int expectedHeight(const std::string& window, const cv::Mat& picture) {
    const auto trackbars = trackbarCounts.find(window);
    const int rows = trackbars == trackbarCounts.end() ? 0 : trackbars->second;
    return picture.rows + kToolbarAndStatusHeight + rows * kTrackbarRowHeight;
}

void tellPage(const std::string& window) {
    if (page != nullptr && pageWindows.insert(window).second) page->windowOpened(window);
}

// Every change of a trackbar, from a window or a page, passes here.
void positionChanged(Trackbar& bar, int position) {
    bar.position = position;
    if (page != nullptr) page->trackbar(bar.window, bar.name, bar.maximum, position);
    if (bar.onChange != nullptr) bar.onChange(position, bar.userData);
}

void onWindowTrackbar(int position, void* record) { positionChanged(*static_cast<Trackbar*>(record), position); }

void moveTrackbar(const PageEvent& event) {
    const auto found = trackbars.find({event.window, event.trackbar});
    if (found == trackbars.end()) return;
    Trackbar& bar = found->second;
    const int position = std::clamp(event.value, 0, bar.maximum);
    if (position == bar.position) return;
    if (shown)
        cv::setTrackbarPos(bar.name, bar.window, position);  // the window calls onWindowTrackbar
    else
        positionChanged(bar, position);
}

// Hands on pending events up to and including the first key; returns that key, or -1.
int deliverPending() {
    while (!pendingEvents.empty()) {
        const PageEvent event = std::move(pendingEvents.front());
        pendingEvents.pop_front();
        switch (event.kind) {
        case PageEvent::Kind::kKey: return event.value;
        case PageEvent::Kind::kTrackbar: moveTrackbar(event); break;
        case PageEvent::Kind::kMouse: {
            const auto found = mouseCallbacks.find(event.window);
            if (found != mouseCallbacks.end() && found->second.onMouse != nullptr)
                found->second.onMouse(event.mouseEvent, event.x, event.y, event.flags, found->second.userData);
            break;
        }
        }
    }
    return -1;
}

// Takes what the page has (waiting until at most until) and hands it on.
int pageEvents(std::chrono::steady_clock::time_point until) {
    if (pendingEvents.empty()) {
        std::vector<PageEvent> events;
        page->takeEvents(events, until);
        pendingEvents.insert(pendingEvents.end(), std::make_move_iterator(events.begin()),
                             std::make_move_iterator(events.end()));
    }
    return deliverPending();
}

}  // namespace

void setPage(Page* newPage) {
    page = newPage;
    pageWindows.clear();
    if (page == nullptr) return;
    for (const auto& [window, count] : trackbarCounts) tellPage(window);
    for (const auto& [key, bar] : trackbars) page->trackbar(bar.window, bar.name, bar.maximum, bar.position);
}

void setWindowsShown(bool on) { shown = on; }
bool windowsShown() { return shown; }

void setPictureObserver(PictureObserver observer) { pictureObserver = std::move(observer); }

void namedWindow(const std::string& window, int flags) {
    tellPage(window);
    if (shown) cv::namedWindow(window, flags);
}

void imshow(const std::string& window, const cv::Mat& picture) {
    if (pictureObserver) pictureObserver(window, picture);
    if (page != nullptr) {
        tellPage(window);
        page->picture(window, picture);
    }
    if (!shown) return;
    cv::imshow(window, picture);
    if (!placedWindows.insert(window).second) return;
    // Placed once, at the first picture, when its size is known; a place that a
    // window manager or the user gives it later stays.
    cv::moveWindow(window, 0, columnEnd);
    columnEnd += expectedHeight(window, picture) + kWindowGap;
}

void setMouseCallback(const std::string& window, cv::MouseCallback onMouse, void* userData) {
    mouseCallbacks[window] = {onMouse, userData};
    if (shown) cv::setMouseCallback(window, onMouse, userData);
}

void createTrackbar(const std::string& name, const std::string& window, int maximum, cv::TrackbarCallback onChange,
                    void* userData, int start) {
    Trackbar& bar = trackbars[{window, name}];
    bar = {window, name, maximum, start, onChange, userData};
    ++trackbarCounts[window];
    tellPage(window);
    if (page != nullptr) page->trackbar(window, name, maximum, start);
    if (!shown) return;
    cv::createTrackbar(name, window, nullptr, maximum, onWindowTrackbar, &bar);
    cv::setTrackbarPos(name, window, start);
}

int waitKey(int delayMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
    if (shown) {
        const int key = cv::waitKey(delayMs);
        if (page == nullptr) return key;
        const int pageKey = pageEvents(std::chrono::steady_clock::now());
        if (key == -1) return pageKey;
        // One key per wait, as HighGUI gives them: the page's waits for the next.
        if (pageKey != -1) {
            PageEvent later;
            later.value = pageKey;
            pendingEvents.push_front(later);
        }
        return key;
    }
    if (page == nullptr) {
        std::this_thread::sleep_until(until);
        return -1;
    }
    // Like HighGUI's wait: events are handed on as they come, and a key ends it early.
    for (;;) {
        const int key = pageEvents(until);
        if (key != -1) return key;
        if (std::chrono::steady_clock::now() >= until) return -1;
    }
}

}  // namespace gui
