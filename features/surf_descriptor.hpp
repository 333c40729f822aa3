#pragma once
// The SURF orientation and descriptor: Haar wavelet responses on the integral
// image, sampled at the keypoint's scale s = 1.2 size / 9 at the keypoint's
// sub-pixel position.

#include <opencv2/core.hpp>

#include <vector>

namespace features::detail {

inline constexpr int kDescriptorSize = 64;
inline constexpr int kExtendedDescriptorSize = 128;

/// True when the orientation and the descriptor can be placed on kp in a
/// picture of that size: its place inside the picture; a finite size at which
/// the orientation's wavelets (4 s wide) fit the picture and a cell (s wide)
/// spans at least 1/65536 pixel (a size of about 1.1e-4); unless upright, an
/// angle below 0 (one is found) or finite. The octave, response and class_id are
/// not read. Checked in floating point, before any of them is narrowed, so a
/// keypoint it keeps is read only inside the integral image.
bool canDescribe(const cv::KeyPoint& kp, cv::Size picture, bool upright);

/// Gives every keypoint whose angle is below 0 the dominant direction of the
/// Haar responses around it, in degrees from 0 to 360 (0 where nothing varies).
/// integral is CV_32S or CV_64F. The same angles whatever the thread count.
void assignOrientations(const cv::Mat& integral, std::vector<cv::KeyPoint>& keypoints);

/// One CV_32F row per keypoint (kDescriptorSize or kExtendedDescriptorSize values)
/// of unit length, or all 0 where the neighbourhood has no contrast. The square
/// and its wavelets are turned by each keypoint's angle unless upright; where it
/// reaches past the picture, the picture's edge pixels stand in. The same values
/// whatever the thread count, and for a keypoint moved by whole pixels with its
/// neighbourhood (a template cut out of a frame, an unchanged frame).
cv::Mat describeKeypoints(const cv::Mat& integral, const std::vector<cv::KeyPoint>& keypoints, bool upright,
                          bool extended);

/// The Haar wavelet response (dx, dy) of side 2 half centred at (x, y) in
/// pixel-corner coordinates, as the orientation reads it, from its vectorised
/// steps or its plain scalar ones; false where it does not lie in the picture.
bool haarResponse(const cv::Mat& integral, double x, double y, int half, bool vectorised, double& dx, double& dy);

/// The pixel sum over [x0, x1) x [y0, y1) (fractions of pixels allowed, inside
/// the picture) as the descriptor reads it, from its vectorised steps or its
/// plain scalar ones: the two must agree bit for bit.
double pixelSum(const cv::Mat& integral, double x0, double y0, double x1, double y1, bool vectorised);

}  // namespace features::detail
