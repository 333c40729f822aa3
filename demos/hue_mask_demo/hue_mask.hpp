#pragma once
// The hue-band mask of hue_mask_demo.

#include <opencv2/core.hpp>

/// The band, inclusive, on the library's 8-bit HSV scales: hue 14 to 34 (orange
/// to yellow), saturation and value 100 to 255.
inline const cv::Scalar kBandLow(14, 100, 100, 0);
inline const cv::Scalar kBandHigh(34, 255, 255, 0);

/// dst becomes an 8-bit one-channel mask of src (8-bit BGR): 255 where the pixel's
/// colour lies in the band, 0 elsewhere.
void hueMask(const cv::Mat& src, cv::Mat& dst);
