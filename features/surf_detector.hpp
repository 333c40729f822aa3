#pragma once
// The SURF detector: maxima of the box-filter Hessian determinant over
// position and scale, located to sub-pixel and sub-scale precision.

#include <opencv2/core.hpp>

#include <vector>

namespace features::detail {

struct DetectorParams {
    double hessianThreshold = 0.0;  ///< a maximum is kept when its determinant is above this
    int nOctaves = 0;
    int nOctaveLayers = 0;  ///< layers examined per octave; each octave filters at two more sizes
};

/// The side of the box filters of a layer: 9, 15, 21, ... in octave 0, doubling per octave.
int filterSize(int octave, int layer);

/// The Hessian maxima of the picture whose integral image (CV_32S or CV_64F) is
/// given, as keypoints with angle -1, in the order octave, layer, row, column.
/// Layers whose filter does not fit the picture are left out; a picture smaller
/// than the first filter gives none. The same keypoints whatever the thread count.
std::vector<cv::KeyPoint> findHessianMaxima(const cv::Mat& integral, const DetectorParams& params);

/// The Hessian determinants of one layer on its octave's sample grid (empty when
/// its filter does not fit), from the vectorised loop or the plain scalar one:
/// the two must agree bit for bit.
cv::Mat layerDeterminants(const cv::Mat& integral, int octave, int layer, bool vectorised);

}  // namespace features::detail
