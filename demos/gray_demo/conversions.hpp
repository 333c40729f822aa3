#pragma once
// The grey conversions of gray_demo. Each takes a read-only source and a result
// that it overwrites; source and result may be the same matrix.

#include <opencv2/core.hpp>

/// Mean of the three channels by one matrix expression, rounded; result 8-bit, one channel.
void bw1(const cv::Mat& src, cv::Mat& dst);
/// Mean of the three channels, truncated, by row and column indexing; asserts CV_8UC3.
void bw2(const cv::Mat& src, cv::Mat& dst);
/// As bw2, by matrix iterators; asserts CV_8UC3.
void bw3(const cv::Mat& src, cv::Mat& dst);
/// As bw2, by one flat pointer walk over the pixels; asserts CV_8UC3.
void bw4(const cv::Mat& src, cv::Mat& dst);
/// As bw2 for any depth: one channel of the source's depth; asserts three channels.
void bw5(const cv::Mat& src, cv::Mat& dst);

/// Converts picture in place by the method key (the characters '1' to '6') selects;
/// returns false and leaves picture alone for any other key.
bool convertByKey(int key, cv::Mat& picture);
