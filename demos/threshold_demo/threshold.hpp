#pragma once
// The state and the recomputation of threshold_demo, shared with the trackbar callback.

#include <opencv2/core.hpp>

extern int thresholdValue;   ///< 0 to 255, bound to the trackbar "threshold"
extern cv::Mat greyImage;    ///< the picture in grey, 8-bit one channel, set once at start
extern cv::Mat resultImage;  ///< the latest result, shown in the window "binary"
extern bool cannyMode;       ///< edge mode on
extern bool adaptiveMode;    ///< adaptive-threshold mode on; never together with cannyMode

/// Recomputes resultImage from greyImage in the current mode, prints the mode's name
/// and shows the result in "binary". The trackbar's change callback: both arguments
/// are ignored, the slider is read from thresholdValue.
void updateResult(int, void*);

/// Key 'c' turns the edge mode on (off when it is on), key 'a' the adaptive mode;
/// either turns the other mode off. Returns false, changing nothing, for any other key.
bool switchMode(int key);
