#include "trackers.hpp"

// Not built yet: runs the loop without tracking.
void initHistogramTracker() {}
void trackHistogram(cv::Mat& /*frame*/, int& steer) { steer = kStop; }
