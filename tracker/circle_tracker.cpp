#include "trackers.hpp"

// Not built yet: runs the loop without tracking.
void initCircleTracker() {}
void trackCircle(cv::Mat& /*frame*/, int& steer) { steer = kStop; }
