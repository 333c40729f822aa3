#pragma once
// A virtual display for tests that use real windows: its own Xvfb, and xdotool
// to find windows, press keys and drag the mouse in picture coordinates.

#include "process.hpp"

#include <opencv2/core.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace rt_test {

/// Where a window shows its picture on the screen, and at what scale.
struct PictureMap {
    cv::Point origin;       ///< screen position of picture pixel (0, 0)
    double scaleX = 1.0;    ///< screen pixels per picture pixel
    double scaleY = 1.0;
    cv::Point toScreen(cv::Point picture) const;
};

class VirtualDisplay {
public:
    VirtualDisplay();
    ~VirtualDisplay();

    /// False when Xvfb could not be started (the test should fail with this message).
    bool ok() const { return !name_.empty(); }
    const std::string& name() const { return name_; }
    /// DISPLAY and the Qt platform for a program that should open its windows here.
    Env env() const;

    /// The id of the window titled exactly title, once it is mapped.
    std::optional<std::string> findWindow(const std::string& title, std::chrono::milliseconds timeout) const;
    /// The window's position and size on the screen.
    cv::Rect geometry(const std::string& window) const;
    /// Gives the window the keyboard focus and presses the key (an X keysym: "Escape", "a", "1").
    void key(const std::string& window, const std::string& keysym) const;
    /// Asks the window to close, as its close button would; false when that could not be sent.
    bool close(const std::string& window) const;

    /// Learns where the picture of window sits by showing a probe window of the same
    /// kind (HighGUI flags, number of trackbars, picture size) and finding its picture.
    std::optional<PictureMap> mapPicture(const std::string& window, int flags, int trackbars, cv::Size picture) const;
    /// Presses the left button at from, moves in steps to to and releases there.
    void drag(const PictureMap& map, cv::Point from, cv::Point to) const;
    void click(const PictureMap& map, cv::Point at) const;
    /// Moves the pointer to an absolute screen position (for releases outside a window).
    void dragToScreen(const PictureMap& map, cv::Point from, cv::Point screenTo) const;

    /// The whole screen, BGR.
    cv::Mat screenshot() const;

    /// Runs an X command line against this display; returns its standard output.
    std::string x(const std::string& command) const;

private:
    std::unique_ptr<Process> server_;
    std::string name_;
};

}  // namespace rt_test
