#include "gui.hpp"

#include <chrono>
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

bool shown = true;
std::map<std::string, int> trackbarCounts;  // trackbars each window has
std::set<std::string> placedWindows;        // those that have had their first picture
int columnEnd = 0;                          // screen y below the last window placed
PictureObserver pictureObserver;            // tests' view of what is shown

// How tall the window will be once Qt has laid it out around picture.
int expectedHeight(const std::string& window, const cv::Mat& picture) {
    const auto trackbars = trackbarCounts.find(window);
    const int rows = trackbars == trackbarCounts.end() ? 0 : trackbars->second;
    return picture.rows + kToolbarAndStatusHeight + rows * kTrackbarRowHeight;
}

}  // namespace

void setWindowsShown(bool on) { shown = on; }
bool windowsShown() { return shown; }

void setPictureObserver(PictureObserver observer) { pictureObserver = std::move(observer); }

void namedWindow(const std::string& window, int flags) {
    if (shown) cv::namedWindow(window, flags);
}

void imshow(const std::string& window, const cv::Mat& picture) {
    if (pictureObserver) pictureObserver(window, picture);
    if (!shown) return;
    cv::imshow(window, picture);
    if (!placedWindows.insert(window).second) return;
    // Placed once, at the first picture, when its size is known; a place that a
    // window manager or the user gives it later stays.
    cv::moveWindow(window, 0, columnEnd);
    columnEnd += expectedHeight(window, picture) + kWindowGap;
}

void setMouseCallback(const std::string& window, cv::MouseCallback onMouse, void* userData) {
    if (shown) cv::setMouseCallback(window, onMouse, userData);
}

void createTrackbar(const std::string& name, const std::string& window, int maximum, cv::TrackbarCallback onChange,
                    void* userData, int start) {
    if (!shown) return;
    cv::createTrackbar(name, window, nullptr, maximum, onChange, userData);
    ++trackbarCounts[window];
    cv::setTrackbarPos(name, window, start);
}

int waitKey(int delayMs) {
    if (shown) return cv::waitKey(delayMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    return -1;
}

}  // namespace gui
