#pragma once
// cv::phaseCorrelate without a window, for a stream of pictures against one fixed
// reference. phaseCorrelate transforms both of its inputs on every call; here the
// reference's spectrum is made once, the per-picture buffers are kept between calls,
// and each picture costs one forward and one inverse DFT. The results are those of
// cv::phaseCorrelate(picture, reference, noArray(), &response), bit for bit: the same
// OpenCV calls in the same order, and its two internal steps (the magnitude spectrum
// and the peak's weighted centroid) written out with the same arithmetic.

#include <opencv2/core.hpp>

class PhaseCorrelator {
public:
    /// Takes reference (32-bit floats, one channel) as the second input of every
    /// later correlate(); its spectrum is computed here.
    void setReference(const cv::Mat& reference);

    /// Size of the reference taken; empty before the first.
    cv::Size size() const { return size_; }

    /// The picture's buffer for the next correlate(): size() of 32-bit floats, to be
    /// filled in full by the caller (a view into the padded transform input).
    cv::Mat pictureBuffer() { return padded_(cv::Rect(cv::Point(0, 0), size_)); }

    /// cv::phaseCorrelate(picture, reference) for the picture in pictureBuffer().
    cv::Point2d correlate(double* response = nullptr);

private:
    cv::Size size_;
    cv::Mat reference_;          ///< kept for the sizes cv::phaseCorrelate handles itself
    cv::Mat padded_;             ///< the picture, zero-padded to the DFT size
    cv::Mat referenceSpectrum_;  ///< the padded reference's DFT, packed (CCS)
    cv::Mat spectrum_, product_, magnitude_, quotient_, shifted_;
};

namespace phase_detail {

/// The magnitude of each element of a packed (CCS) spectrum, 32-bit floats, laid out as
/// OpenCV's phase correlation does: real parts hold |z|, imaginary ones 0. dst must
/// have src's size and type and be zero where no magnitude is written; both at least
/// 2 x 2.
void magnitudeSpectrum(const cv::Mat& src, cv::Mat& dst);

/// Moves the zero-frequency element to the middle: dst(y, x) = src((y - rows/2) mod rows,
/// (x - cols/2) mod cols), for odd sizes as well.
void centreQuadrants(const cv::Mat& src, cv::Mat& dst);

/// The weighted centroid of the 5 x 5 neighbourhood of peak (clipped to the picture),
/// with the sum of its values in *sum when sum is given.
cv::Point2d weightedCentroid(const cv::Mat& src, cv::Point peak, double* sum);

}  // namespace phase_detail
