#pragma once
// The HOG descriptor of one 128 x 128 patch, written for exactly the layout the
// HOG tracker uses: cv::HOGDescriptor's defaults (64 x 128 windows, 16 x 16 blocks
// at a stride of 8, 8 x 8 cells, 9 unsigned bins, Gaussian block weights, L2-Hys
// at 0.2, square-root gamma) over three windows side by side, 32 pixels apart.
//
// The general code describes each block through per-pixel tables and scattered
// adds; here the 225 blocks of the patch are each made once, for all three
// windows, by separable passes over the patch (bin weights down the columns, then
// across), with the weight tables fixed at start-up.

#include <opencv2/core.hpp>
#include <opencv2/objdetect.hpp>

namespace hog {

inline constexpr int kPatchSide = 128;
/// Three windows of 7 x 15 blocks of 36 values.
inline constexpr int kPatchDescriptorLength = 3 * 7 * 15 * 36;

/// True when descriptor's parameters are the ones describePatch is written for,
/// so that it stands in for descriptor.compute on a patch with window stride 32 x 32.
bool fitsPatchKernel(const cv::HOGDescriptor& descriptor);

/// The descriptor of patch (CV_8UC1, 128 x 128, any row step) into out, which holds
/// kPatchDescriptorLength floats: what cv::HOGDescriptor().compute gives for the
/// patch as a matrix of its own, window stride 32 x 32 and no padding, within 1e-5
/// per value. Thread-safe; each thread keeps its own working memory.
void describePatch(const cv::Mat& patch, float* out);

/// describePatch for a 128 x 128 view into a larger picture (a scaled band): the
/// gradient along the view's edges is taken with the picture's pixels beyond them,
/// mirrored only at the picture's own edges, as cv::HOGDescriptor::compute takes it
/// over the whole picture. So the blocks are the picture's own, within 1e-5 per
/// value, and a view's block is the same bits in every view that holds it.
void describeViewInPicture(const cv::Mat& view, float* out);

/// The sum of |a[i] - b[i]| over n floats, each difference taken in float and the
/// sum kept as a double (what cv::norm's NORM_L1 gives, up to the order of the sum).
double sumOfAbsoluteDifferences(const float* a, const float* b, int n);

}  // namespace hog
