#pragma once
// Whether a program can open windows at all. A robot's computer started over ssh
// or from boot has no screen, and Qt, asked for a window there, aborts the
// program; without one the programs run on with no window instead.

#include <string>

namespace display {

/// What the environment says about a screen (each value empty when unset).
struct Environment {
    std::string x11;         ///< DISPLAY
    std::string wayland;     ///< WAYLAND_DISPLAY
    std::string qtPlatform;  ///< QT_QPA_PLATFORM: a platform asked for by name (offscreen, vnc, ...)
};

/// True when windows can be opened: on Windows always; elsewhere when an X or
/// Wayland display is named or a Qt platform is asked for explicitly.
bool windowsAvailable(const Environment& environment);

/// The start of the one line a program without a screen writes on standard error.
inline constexpr const char* kNoWindowsNotice =
    "no display (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM unset): running without windows";
/// With its page served, where the windows are instead (the "page:" line follows).
inline constexpr const char* kPageHint = "its windows are on its page (the page: line below): drag, slide and "
                                         "press keys there, Esc or End ends it";
/// The page that tells how to watch a program that has no screen.
inline constexpr const char* kWatchHint = "see docs/headless.md to watch it over VNC";

}  // namespace display
