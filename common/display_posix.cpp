#include "display.hpp"

namespace display {

// X11 and Wayland systems have a screen only when the session names one.
bool windowsAvailable(const Environment& environment) {
    return !environment.x11.empty() || !environment.wayland.empty() || !environment.qtPlatform.empty();
}

}  // namespace display
