#include "phase_correlator.hpp"

#include <opencv2/imgproc.hpp>

#include <cfloat>
#include <cmath>

namespace phase_detail {
namespace {

constexpr int kCentroidHalfBox = 2;  // the 5 x 5 box around the peak

float modulus(float re, float im) {
    // Float squares are exact in double, so the sum rounds once however it is compiled.
    return static_cast<float>(std::sqrt(static_cast<double>(re) * re + static_cast<double>(im) * im));
}

}  // namespace

// Written out because OpenCV keeps this step private to phaseCorrelate; the layout
// follows its packed spectrum: in the first (and, for even widths, the last) column,
// rows 0 and (for even heights) rows - 1 are real, the rows between pairs; the other
// columns are pairs along each row.
void magnitudeSpectrum(const cv::Mat& src, cv::Mat& dst) {
    CV_Assert(src.type() == CV_32FC1 && dst.type() == CV_32FC1 && src.size() == dst.size());
    const int rows = src.rows, cols = src.cols;
    CV_Assert(rows > 1 && cols > 1);  // one line is packed along it, which correlate() leaves to OpenCV
    const int edgeColumns = cols % 2 ? 1 : 2;
    for (int k = 0; k < edgeColumns; ++k) {
        const int c = k == 0 ? 0 : cols - 1;
        dst.at<float>(0, c) = std::abs(src.at<float>(0, c));
        if (rows % 2 == 0) dst.at<float>(rows - 1, c) = std::abs(src.at<float>(rows - 1, c));
        for (int j = 1; j <= rows - 2; j += 2) dst.at<float>(j, c) = modulus(src.at<float>(j, c), src.at<float>(j + 1, c));
    }
    const int last = cols - (cols % 2 == 0);
    for (int y = 0; y < rows; ++y) {
        const float* s = src.ptr<float>(y);
        float* d = dst.ptr<float>(y);
        for (int j = 1; j < last; j += 2) d[j] = modulus(s[j], s[j + 1]);
    }
}

void centreQuadrants(const cv::Mat& src, cv::Mat& dst) {
    dst.create(src.size(), src.type());
    const int xMid = src.cols / 2, yMid = src.rows / 2;
    const int xRest = src.cols - xMid, yRest = src.rows - yMid;  // the larger halves for odd sizes
    // Source corners and their widths and heights, with where each lands.
    const auto move = [&](int sx, int sy, int w, int h, int dx, int dy) {
        if (w > 0 && h > 0) src(cv::Rect(sx, sy, w, h)).copyTo(dst(cv::Rect(dx, dy, w, h)));
    };
    move(0, 0, xRest, yRest, xMid, yMid);
    move(xRest, 0, xMid, yRest, 0, yMid);
    move(0, yRest, xRest, yMid, xMid, 0);
    move(xRest, yRest, xMid, yMid, 0, 0);
}

// Written out as OpenCV's phaseCorrelate does it (private there): sums in double, row by row.
cv::Point2d weightedCentroid(const cv::Mat& src, cv::Point peak, double* sum) {
    CV_Assert(src.type() == CV_32FC1);
    const int minr = std::max(peak.y - kCentroidHalfBox, 0), maxr = std::min(peak.y + kCentroidHalfBox, src.rows - 1);
    const int minc = std::max(peak.x - kCentroidHalfBox, 0), maxc = std::min(peak.x + kCentroidHalfBox, src.cols - 1);
    cv::Point2d centroid;
    double sumIntensity = 0.0;
    for (int y = minr; y <= maxr; ++y) {
        const float* row = src.ptr<float>(y);
        for (int x = minc; x <= maxc; ++x) {
            centroid.x += static_cast<double>(x) * row[x];
            centroid.y += static_cast<double>(y) * row[x];
            sumIntensity += static_cast<double>(row[x]);
        }
    }
    if (sum) *sum = sumIntensity;
    sumIntensity += DBL_EPSILON;  // as OpenCV: no division by 0
    centroid.x /= sumIntensity;
    centroid.y /= sumIntensity;
    return centroid;
}

}  // namespace phase_detail

void PhaseCorrelator::setReference(const cv::Mat& reference) {
    CV_Assert(reference.type() == CV_32FC1 && !reference.empty());
    size_ = reference.size();
    reference.copyTo(reference_);
    const cv::Size dftSize(cv::getOptimalDFTSize(size_.width), cv::getOptimalDFTSize(size_.height));
    cv::Mat paddedReference = cv::Mat::zeros(dftSize, CV_32FC1);
    reference.copyTo(paddedReference(cv::Rect(cv::Point(0, 0), size_)));
    cv::dft(paddedReference, referenceSpectrum_, cv::DFT_REAL_OUTPUT);
    padded_ = cv::Mat::zeros(dftSize, CV_32FC1);  // the border beyond size_ stays 0
    magnitude_ = cv::Mat::zeros(dftSize, CV_32FC1);  // imaginary places stay 0
}

cv::Point2d PhaseCorrelator::correlate(double* response) {
    CV_Assert(!size_.empty());
    const int rows = padded_.rows, cols = padded_.cols;
    // A picture one pixel high or wide: too small to matter, left to OpenCV as it is.
    if (rows == 1 || cols == 1) return cv::phaseCorrelate(pictureBuffer(), reference_, cv::noArray(), response);
    cv::dft(padded_, spectrum_, cv::DFT_REAL_OUTPUT);
    cv::mulSpectrums(spectrum_, referenceSpectrum_, product_, 0, true);
    phase_detail::magnitudeSpectrum(product_, magnitude_);
    cv::divSpectrums(product_, magnitude_, quotient_, 0, false);
    cv::idft(quotient_, quotient_);
    phase_detail::centreQuadrants(quotient_, shifted_);
    cv::Point peak;
    cv::minMaxLoc(shifted_, nullptr, nullptr, nullptr, &peak);
    const cv::Point2d t = phase_detail::weightedCentroid(shifted_, peak, response);
    if (response) *response /= rows * cols;  // the peak's largest value is about rows * cols
    const cv::Point2d centre(cols / 2.0, rows / 2.0);
    return centre - t;
}
