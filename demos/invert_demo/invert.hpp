#pragma once
// The inversion and the region edits of invert_demo.

#include <opencv2/core.hpp>

/// Every byte of dst becomes 255 minus the byte at the same place in src. Asserts
/// CV_8UC1; dst is (re)created only when it lacks src's size and type, so a region
/// view of the right size is written in place. src and dst may be the same matrix;
/// rows need not be contiguous.
void myinvert(const cv::Mat& src, cv::Mat& dst);

/// The part of the picture the edits reach: columns and rows 0 to 399.
inline const cv::Size kEditedSquare(400, 400);

/// The four edits, in place, on a grey picture of at least kEditedSquare: the top-left
/// square gets a copy of the bottom-right one, which is then flipped upside down;
/// the bottom-left square turns black and the top-right one is inverted.
void editRegions(cv::Mat& picture);
