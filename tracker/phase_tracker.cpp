#include "trackers.hpp"

// Not built yet: runs the loop without tracking.
void initPhaseTracker() {}
void trackPhase(cv::Mat& /*frame*/, int& steer) { steer = kStop; }
