#include "display.hpp"

namespace display {

// Windows always has its desktop.
bool windowsAvailable(const Environment& /*environment*/) { return true; }

}  // namespace display
