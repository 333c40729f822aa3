#include "trackers.hpp"

// Not built yet: runs the loop without tracking.
void initHogTracker() {}
void trackHog(cv::Mat& /*frame*/) {}
