#pragma once
// The programs' HighGUI calls, through one thin layer with two jobs:
//  - with no screen (display::windowsAvailable false) every call does nothing,
//    so Qt is never started, and waitKey still takes its time;
//  - a window's first picture places it below the windows placed before it, so
//    that on a screen without a window manager (VNC, a bare X server) no window
//    hides another. Later moves by a window manager or the user are kept.
//  - a page (a Page, served to browsers) sees every window, picture and trackbar
//    too, with windows or without; its mouse, trackbar and key events reach the
//    program's callbacks here, inside waitKey, on the main thread, as HighGUI's do.
// Call from the main thread only, as HighGUI itself.

#include <opencv2/core.hpp>
#include <opencv2/highgui.hpp>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace gui {

/// Windows on (the default) or off for the rest of the run.
void setWindowsShown(bool shown);
bool windowsShown();

/// Called with every picture imshow is given, windows on or off: tests record what a
/// program shows without a screen. An empty function (the default) records nothing.
using PictureObserver = std::function<void(const std::string& window, const cv::Mat& picture)>;
void setPictureObserver(PictureObserver observer);

/// One thing a page's user did, for waitKey to hand on.
struct PageEvent {
    enum class Kind { kMouse, kTrackbar, kKey };
    Kind kind = Kind::kKey;
    std::string window;     ///< kMouse, kTrackbar
    std::string trackbar;   ///< kTrackbar: its name
    int mouseEvent = 0;     ///< kMouse: cv::EVENT_LBUTTONDOWN, cv::EVENT_MOUSEMOVE, cv::EVENT_LBUTTONUP
    int x = 0, y = 0;       ///< kMouse: picture pixels
    int flags = 0;          ///< kMouse: cv::EVENT_FLAG_LBUTTON while the button is held
    int value = 0;          ///< kTrackbar: the new position; kKey: the key code
};

/// A view beside (or instead of) the windows. Told from the main thread; its
/// events are taken from the main thread too, inside waitKey.
class Page {
public:
    virtual ~Page() = default;
    /// A window, at its first mention (namedWindow, imshow or a trackbar).
    virtual void windowOpened(const std::string& window) = 0;
    /// The window's newest picture; a page copies it only while someone watches.
    virtual void picture(const std::string& window, const cv::Mat& picture) = 0;
    /// A trackbar, when created and whenever its position changes.
    virtual void trackbar(const std::string& window, const std::string& name, int maximum, int position) = 0;
    /// Moves what has come into events (appended, oldest first); waits until
    /// something has or until passes.
    virtual void takeEvents(std::vector<PageEvent>& events, std::chrono::steady_clock::time_point until) = 0;
};

/// The page for the rest of the run, or nullptr (the default) for none. It must
/// outlive every later call here.
void setPage(Page* page);

/// cv::namedWindow.
void namedWindow(const std::string& window, int flags);
/// cv::imshow; the window's first picture also gives it its place in the column.
void imshow(const std::string& window, const cv::Mat& picture);
/// cv::setMouseCallback.
void setMouseCallback(const std::string& window, cv::MouseCallback onMouse, void* userData);
/// cv::createTrackbar with a change callback and no value pointer, set to start.
void createTrackbar(const std::string& name, const std::string& window, int maximum, cv::TrackbarCallback onChange,
                    void* userData, int start);
/// cv::waitKey; with windows off it waits as long and returns -1 (no key), so a
/// loop paced by it keeps its pace. A page's events are handed on here: mouse
/// events to the window's callback, trackbar moves to the trackbar's callback,
/// and a key ends the wait with its code, as a key in a window does.
int waitKey(int delayMs);

}  // namespace gui
