/*
 * Reads a reference set of keypoints and descriptors and measures how closely another set agrees
 * with it. Descriptor row r belongs to keypoint r; load checks the reference's row count for this,
 * and compare relies on it for both sets. Each reference keypoint looks for its partner on its
 * own, so two of them may share one of ours.
 */
#include "surf_reference.hpp"

#include <opencv2/core/persistence.hpp>

#include <algorithm>
#include <cmath>

namespace surf_reference {

namespace {

// Takes a copy because nth_element reorders it. An even count gives the upper middle value, not a
// mean: 1, 2, 3, 4 gives 3.
double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// The shorter way round the circle: 350 and 10 differ by 340, so the result is 20.
double angleDifference(float a, float b) {
    const double d = std::fmod(std::abs(static_cast<double>(a) - b), 360.0);
    return std::min(d, 360.0 - d);
}

// The index of our closest keypoint near ref at a like size, or -1.
int closestMatch(const cv::KeyPoint& ref, const std::vector<cv::KeyPoint>& ours) {
    int best = -1;
    // Starts at the limit and shrinks with each hit, so one test covers both nearness and closest
    // so far. A distance of exactly 1.5 still counts, and of equal distances the later index wins.
    float bestDistance = kNearPixels;
    for (size_t i = 0; i < ours.size(); ++i) {
        const float distance = static_cast<float>(cv::norm(ours[i].pt - ref.pt));
        if (distance > bestDistance || std::abs(ours[i].size - ref.size) > kSizeTolerance * ref.size) continue;
        bestDistance = distance;
        best = static_cast<int>(i);
    }
    return best;
}

}  // namespace

bool load(const std::string& path, Reference& reference) {
    try {
        cv::FileStorage fs(path, cv::FileStorage::READ);
        if (!fs.isOpened()) return false;
        cv::read(fs["keypoints"], reference.keypoints);
        fs["descriptors"] >> reference.descriptors;
    } catch (const cv::Exception&) {
        return false;
    }
    // On false, reference may already hold part of the file.
    return !reference.keypoints.empty() && reference.descriptors.rows == static_cast<int>(reference.keypoints.size());
}

Agreement compare(const Reference& reference, const std::vector<cv::KeyPoint>& ours, const cv::Mat& descriptors) {
    std::vector<double> angles;
    std::vector<double> distances;
    for (size_t r = 0; r < reference.keypoints.size(); ++r) {
        const int i = closestMatch(reference.keypoints[r], ours);
        if (i < 0) continue;
        angles.push_back(angleDifference(ours[i].angle, reference.keypoints[r].angle));
        // Layouts of different width have no distance; such pairs still count for the share and
        // the angles, and the median distance stays 0.
        if (descriptors.cols == reference.descriptors.cols)
            distances.push_back(cv::norm(descriptors.row(i), reference.descriptors.row(static_cast<int>(r)), cv::NORM_L2));
    }
    Agreement a;
    a.pairs = static_cast<int>(angles.size());
    a.shareFound = reference.keypoints.empty() ? 0.0 : static_cast<double>(a.pairs) / reference.keypoints.size();
    a.medianAngleDifference = median(angles);
    a.medianDescriptorDistance = median(distances);
    return a;
}

}  // namespace surf_reference
