#pragma once
// Textured test pictures: what SURF finds keypoints in, made the same on every run.

#include <opencv2/core.hpp>

namespace feature_pictures {

/// An 8-bit grey picture of blobs, rectangles, triangles and lines of many
/// sizes and greys over mild noise, slightly blurred; the same for the same seed.
cv::Mat textured(cv::Size size, unsigned seed = 1);

}  // namespace feature_pictures
