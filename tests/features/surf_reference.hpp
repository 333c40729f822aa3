#pragma once
// Agreement of our keypoints and descriptors with those of a reference run.

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace surf_reference {

struct Reference {
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;  ///< CV_32F, one row per keypoint
};

/// Reads "keypoints" and "descriptors" from an OpenCV FileStorage file; false when it cannot.
bool load(const std::string& path, Reference& reference);

struct Agreement {
    double shareFound = 0.0;                ///< reference keypoints with one of ours near at a like size
    double medianAngleDifference = 0.0;     ///< degrees, 0 to 180, over the pairs
    double medianDescriptorDistance = 0.0;  ///< L2, over the pairs
    int pairs = 0;
};

inline constexpr float kNearPixels = 1.5f;
inline constexpr float kSizeTolerance = 0.2f;

/// For each reference keypoint, the closest of ours within kNearPixels whose size
/// is within kSizeTolerance of the reference size.
Agreement compare(const Reference& reference, const std::vector<cv::KeyPoint>& ours, const cv::Mat& descriptors);

}  // namespace surf_reference
