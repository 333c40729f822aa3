// Whether the programs open windows, and what their HighGUI layer does when
// they do not: nothing, taking its time for the key wait.

#include "display.hpp"
#include "gui.hpp"
#include "settings.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace {

TEST(Display, WindowsOpenWhenAScreenOrAQtPlatformIsNamed) {
    struct Case {
        const char* name;
        display::Environment environment;
        bool windows;
    };
    const Case cases[] = {
        {"nothing set", {"", "", ""}, false},
        {"an X display", {":0", "", ""}, true},
        {"a Wayland display", {"", "wayland-0", ""}, true},
        {"a Qt platform by name", {"", "", "offscreen"}, true},
        {"everything", {":1", "wayland-0", "xcb"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(display::windowsAvailable(c.environment), c.windows);
    }
}

TEST(Display, SettingsReadTheThreeVariablesAndEmptyCountsAsUnset) {
    ::setenv("DISPLAY", ":7", 1);
    ::setenv("WAYLAND_DISPLAY", "", 1);
    ::unsetenv("QT_QPA_PLATFORM");
    const settings::Settings s = settings::fromEnvironment();
    EXPECT_EQ(s.display.x11, ":7");
    EXPECT_EQ(s.display.wayland, "");
    EXPECT_EQ(s.display.qtPlatform, "");
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    EXPECT_FALSE(display::windowsAvailable(settings::fromEnvironment().display));
}

// With windows off nothing reaches HighGUI: no window comes to exist, no
// trackbar moves its variable, and the key wait still lasts its time
// (a loop paced by it must not spin) and sees no key.
TEST(Gui, WithoutWindowsNothingIsShownAndTheKeyWaitStillWaits) {
    constexpr int kWaitMs = 50;
    gui::setWindowsShown(false);
    gui::namedWindow("nowhere", cv::WINDOW_NORMAL);
    gui::imshow("nowhere", cv::Mat(48, 64, CV_8UC3, cv::Scalar(0, 0, 255)));
    int slider = 42;
    gui::createTrackbar("slider", "nowhere", 255, [](int position, void* v) { *static_cast<int*>(v) = position; },
                        &slider, 0);
    EXPECT_EQ(slider, 42);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(gui::waitKey(kWaitMs), -1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kWaitMs));
    gui::setWindowsShown(true);
    bool windowExists = false;
    try {
        windowExists = cv::getWindowProperty("nowhere", cv::WND_PROP_VISIBLE) >= 1;
    } catch (const cv::Exception&) {
        // Qt's HighGUI, never started, has no window at all to ask about.
    }
    EXPECT_FALSE(windowExists);
}

}  // namespace
