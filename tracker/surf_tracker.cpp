#include "trackers.hpp"

// Not built yet: runs the loop without tracking.
void initSurfTracker() {}
void trackSurf(cv::Mat& /*frame*/, int& steer) { steer = kStop; }
