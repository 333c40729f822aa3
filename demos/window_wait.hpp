#pragma once
// Waiting for a key in a demo window without hanging once the user has closed it.

#include <opencv2/highgui.hpp>

#include <optional>
#include <string>

/// The next key pressed while window is open (as cv::waitKey gives it), or nullopt
/// once the window has been closed. Waits in short steps because with the Qt back
/// end cv::waitKey(0) never returns after the user closes the last window.
inline std::optional<int> waitKeyOrClose(const std::string& window) {
    constexpr int kStepMs = 50;
    for (;;) {
        const int key = cv::waitKey(kStepMs);
        if (key != -1) return key;
        // Below 1: hidden (0) or gone altogether (-1).
        if (cv::getWindowProperty(window, cv::WND_PROP_VISIBLE) < 1) return std::nullopt;
    }
}
