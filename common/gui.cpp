#include "gui.hpp"

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

namespace gui {
namespace {

// Room between two windows of the row, so their edges stay apart on screen.
constexpr int kWindowGap = 8;

bool shown = true;
std::set<std::string> placedWindows;  // those that have had their first picture
int rowEnd = 0;                       // screen x right of the last window placed

// The first window at the screen's left edge, each next one right of the last.
cv::Point nextWindowPlace() { return {rowEnd == 0 ? 0 : rowEnd + kWindowGap, 0}; }

}  // namespace

void setWindowsShown(bool on) { shown = on; }
bool windowsShown() { return shown; }

void namedWindow(const std::string& window, int flags) {
    if (shown) cv::namedWindow(window, flags);
}

void imshow(const std::string& window, const cv::Mat& picture) {
    if (!shown) return;
    cv::imshow(window, picture);
    if (!placedWindows.insert(window).second) return;
    // Placed once, at the first picture, when its size is known; a place that a
    // window manager or the user gives it later stays.
    const cv::Point place = nextWindowPlace();
    cv::moveWindow(window, place.x, place.y);
    const cv::Rect shownRect = cv::getWindowImageRect(window);
    rowEnd = place.x + std::max(picture.cols, shownRect.width);
}

void setMouseCallback(const std::string& window, cv::MouseCallback onMouse, void* userData) {
    if (shown) cv::setMouseCallback(window, onMouse, userData);
}

void createTrackbar(const std::string& name, const std::string& window, int maximum, cv::TrackbarCallback onChange,
                    void* userData, int start) {
    if (!shown) return;
    cv::createTrackbar(name, window, nullptr, maximum, onChange, userData);
    cv::setTrackbarPos(name, window, start);
}

int waitKey(int delayMs) {
    if (shown) return cv::waitKey(delayMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    return -1;
}

}  // namespace gui
