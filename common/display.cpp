#include "display.hpp"

namespace display {

// ---------------------------------------------------------------------------
// Platform: Windows always has its desktop; X11 and Wayland systems have a
// screen only when the session names one.
// ---------------------------------------------------------------------------
#ifdef _WIN32

bool windowsAvailable(const Environment& /*environment*/) { return true; }

#else

bool windowsAvailable(const Environment& environment) {
    return !environment.x11.empty() || !environment.wayland.empty() || !environment.qtPlatform.empty();
}

#endif
// ---------------------------------------------------------------------------

}  // namespace display
