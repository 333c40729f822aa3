#pragma once
// Circle tracker (menu choice 3). Hough circles in the blurred grey frame, marked
// in red on its edge picture; the first circle found steers the robot until it is
// centred and looks as large as a target at the wanted distance. The two
// thresholds come from the trackbars of "circle".
//
// State: cannyThreshold and houghThreshold (selection.hpp).

#include <opencv2/core.hpp>

#include <vector>

/// Creates "circle" with its "canny threshold" and "hough threshold" trackbars.
void initCircleTracker();

/// One frame: shows it in "bgr", finds and marks the circles and shows them in "circle".
void trackCircle(cv::Mat& frame, int& steer);

/// trackCircle without the windows: fills circles as the search returns them and
/// marked with the edge picture and its red marks, prints the frame's one line
/// ("circle not found" or the first circle's "x = ..."), and returns the steering code.
int processCircleFrame(const cv::Mat& frame, cv::Mat& marked, std::vector<cv::Vec3f>& circles);

/// Steering for a circle in a picture cols wide: left or right while its centre is more
/// than kDeadBand off the middle, then forward while its radius is below cols / 16,
/// backward while it is above cols / 16 + cols / 160, else stop.
int steerByCircle(int centreX, int radius, int cols);
