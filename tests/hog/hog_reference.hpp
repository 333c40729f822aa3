#pragma once
// What the HOG search is held against: OpenCV's general descriptor, run the way
// the tracker describes a region (resized to 128 x 128, three windows 32 apart).

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <vector>

namespace hog_test {

/// cv::HOGDescriptor's descriptor of a 128 x 128 patch (a matrix of its own).
inline std::vector<float> referencePatchDescriptor(const cv::Mat& patch) {
    static const cv::HOGDescriptor descriptor;
    std::vector<float> values;
    descriptor.compute(patch, values, cv::Size(32, 32), cv::Size(0, 0), {});
    return values;
}

/// The reference descriptor of a region of any size: resized bilinearly to 128 x 128 first.
inline std::vector<float> referenceRegionDescriptor(const cv::Mat& region) {
    cv::Mat patch;
    cv::resize(region, patch, cv::Size(128, 128), 0, 0, cv::INTER_LINEAR);
    return referencePatchDescriptor(patch);
}

}  // namespace hog_test
