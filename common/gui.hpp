#pragma once
// The programs' HighGUI calls, through one thin layer with two jobs:
//  - with no screen (display::windowsAvailable false) every call does nothing,
//    so Qt is never started, and waitKey still takes its time;
//  - a window's first picture places it below the windows placed before it, so
//    that on a screen without a window manager (VNC, a bare X server) no window
//    hides another. Later moves by a window manager or the user are kept.
// Call from the main thread only, as HighGUI itself.

#include <opencv2/core.hpp>
#include <opencv2/highgui.hpp>

#include <functional>
#include <string>

namespace gui {

/// Windows on (the default) or off for the rest of the run.
void setWindowsShown(bool shown);
bool windowsShown();

/// Called with every picture imshow is given, windows on or off: tests record what a
/// program shows without a screen. An empty function (the default) records nothing.
using PictureObserver = std::function<void(const std::string& window, const cv::Mat& picture)>;
void setPictureObserver(PictureObserver observer);

/// cv::namedWindow.
void namedWindow(const std::string& window, int flags);
/// cv::imshow; the window's first picture also gives it its place in the column.
void imshow(const std::string& window, const cv::Mat& picture);
/// cv::setMouseCallback.
void setMouseCallback(const std::string& window, cv::MouseCallback onMouse, void* userData);
/// cv::createTrackbar with a change callback and no value pointer, set to start.
void createTrackbar(const std::string& name, const std::string& window, int maximum, cv::TrackbarCallback onChange,
                    void* userData, int start);
/// cv::waitKey; with windows off it sleeps as long and returns -1 (no key), so a
/// loop paced by it keeps its pace.
int waitKey(int delayMs);

}  // namespace gui
