// The SURF method in a build without the SURF library (-DRT_WITH_FEATURES=OFF):
// the menu keeps its line, and choosing it ends the program the way a source
// that cannot be opened does, with one line and -1, before any window or stream.

#include "surf_tracker.hpp"

#include "trackers.hpp"

#include <cstdlib>
#include <iostream>

namespace {
constexpr int kExitFailure = -1;
}  // namespace

bool surfTrackerBuiltIn() { return false; }

void initSurfTracker() {
    std::cout << "SURF is not built into this robot_tracker (it was configured with -DRT_WITH_FEATURES=OFF)"
              << std::endl;
    // A setup step has no way to fail but this: nothing has been opened yet.
    std::exit(kExitFailure);
}

void trackSurf(cv::Mat& /*frame*/, int& steer) { steer = kStop; }
