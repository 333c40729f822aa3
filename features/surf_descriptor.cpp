// Orientation and descriptor after Bay et al., "SURF: Speeded Up Robust
// Features" (ECCV 2006, CVIU 2008). Haar wavelets are taken axis-aligned at
// turned sample positions and their responses turned into the keypoint's frame,
// so every response stays a few integral-image loads.

#include "surf_descriptor.hpp"

#include "box_sums.hpp"

#include <opencv2/core/utility.hpp>

#include <array>
#include <cmath>

namespace features::detail {

namespace {

constexpr double kScalePerSize = 1.2 / 9.0;  // the first filter (9) stands for a Gaussian of 1.2

// Orientation: responses of wavelets 4 s wide within 6 s, weighted by a Gaussian of 2.5 s.
constexpr int kOrientationRadius = 6;
constexpr double kOrientationSigma = 2.5;
constexpr double kOrientationWaveletHalf = 2.0;
constexpr int kAngleBins = 72;  // 5 degrees each
constexpr int kWindowBins = 12; // a sliding window of 60 degrees
constexpr double kDegreesPerBin = 360.0 / kAngleBins;

// Descriptor: a square of 20 s in 4 x 4 regions of 5 x 5 samples, wavelets 2 s
// wide, weighted by a Gaussian of 3.3 s.
constexpr int kRegionsPerSide = 4;
constexpr int kSamplesPerRegion = 5;
constexpr int kSamplesPerSide = kRegionsPerSide * kSamplesPerRegion;
constexpr double kDescriptorSigma = 3.3;
constexpr double kDescriptorWaveletHalf = 1.0;
constexpr int kValuesPerRegion = kDescriptorSize / (kRegionsPerSide * kRegionsPerSide);
constexpr int kExtendedValuesPerRegion = kExtendedDescriptorSize / (kRegionsPerSide * kRegionsPerSide);

constexpr double kDegreesPerRadian = 180.0 / CV_PI;

double scaleOf(const cv::KeyPoint& kp) { return kScalePerSize * kp.size; }

// Half the side of a wavelet of width 2 * half * s, at least one pixel.
int waveletHalf(double half, double s) { return std::max(1, cvRound(half * s)); }

// The four halves of a square Haar wavelet around a centre.
struct Wavelet {
    int half = 0;
    Box left, right, top, bottom;

    Wavelet(int h, int stride)
        : half(h),
          left(makeBox(-h, -h, 0, h, stride)),
          right(makeBox(0, -h, h, h, stride)),
          top(makeBox(-h, -h, h, 0, stride)),
          bottom(makeBox(-h, 0, h, h, stride)) {}
};

// The wavelet's (dx, dy) at pixel (x, y); false where it does not lie wholly in the picture.
template <typename Sum>
bool haarAt(const IntegralView<Sum>& sums, const Wavelet& w, int x, int y, double& dx, double& dy) {
    if (!sums.holds(x - w.half, y - w.half, x + w.half, y + w.half)) return false;
    const Sum* centre = sums.at(x, y);
    dx = static_cast<double>(boxSum(centre, w.right) - boxSum(centre, w.left));
    dy = static_cast<double>(boxSum(centre, w.bottom) - boxSum(centre, w.top));
    return true;
}

struct WeightedOffset {
    int i = 0;  // in units of s
    int j = 0;
    double weight = 0.0;
};

// The sample offsets within the orientation radius with their Gaussian weights,
// which do not depend on s once offsets count in s.
const std::vector<WeightedOffset>& orientationSamples() {
    static const std::vector<WeightedOffset> samples = [] {
        std::vector<WeightedOffset> list;
        const double twoSigmaSquared = 2.0 * kOrientationSigma * kOrientationSigma;
        for (int j = -kOrientationRadius; j <= kOrientationRadius; ++j)
            for (int i = -kOrientationRadius; i <= kOrientationRadius; ++i)
                if (i * i + j * j <= kOrientationRadius * kOrientationRadius)
                    list.push_back({i, j, std::exp(-(i * i + j * j) / twoSigmaSquared)});
        return list;
    }();
    return samples;
}

double degreesOf(double y, double x) {
    const double degrees = std::atan2(y, x) * kDegreesPerRadian;
    return degrees < 0.0 ? degrees + 360.0 : degrees;
}

template <typename Sum>
float dominantAngle(const IntegralView<Sum>& sums, const cv::KeyPoint& kp) {
    const double s = scaleOf(kp);
    const Wavelet wavelet(waveletHalf(kOrientationWaveletHalf, s), sums.stride);
    // The samples keep one pattern around the keypoint's pixel, wherever it lies in it.
    const cv::Point centre(cvRound(kp.pt.x), cvRound(kp.pt.y));
    std::array<cv::Vec2d, kAngleBins> bins{};
    for (const WeightedOffset& o : orientationSamples()) {
        double dx = 0.0;
        double dy = 0.0;
        if (!haarAt(sums, wavelet, centre.x + cvRound(o.i * s), centre.y + cvRound(o.j * s), dx, dy)) continue;
        if (dx == 0.0 && dy == 0.0) continue;
        const int bin = std::min(kAngleBins - 1, static_cast<int>(degreesOf(dy, dx) / kDegreesPerBin));
        bins[bin] += cv::Vec2d(o.weight * dx, o.weight * dy);
    }
    cv::Vec2d best(0.0, 0.0);
    double bestLength = 0.0;
    for (int start = 0; start < kAngleBins; ++start) {
        cv::Vec2d sum(0.0, 0.0);
        for (int k = 0; k < kWindowBins; ++k) sum += bins[(start + k) % kAngleBins];
        const double length = sum.dot(sum);
        if (length > bestLength) {
            bestLength = length;
            best = sum;
        }
    }
    if (bestLength == 0.0) return 0.0f;
    const float angle = static_cast<float>(degreesOf(best[1], best[0]));
    return angle >= 360.0f ? 0.0f : angle;  // rounding to float may reach 360
}

const std::array<double, kSamplesPerSide * kSamplesPerSide>& descriptorWeights() {
    static const auto weights = [] {
        std::array<double, kSamplesPerSide * kSamplesPerSide> table{};
        const double centre = (kSamplesPerSide - 1) / 2.0;
        const double twoSigmaSquared = 2.0 * kDescriptorSigma * kDescriptorSigma;
        for (int j = 0; j < kSamplesPerSide; ++j)
            for (int i = 0; i < kSamplesPerSide; ++i) {
                const double u = i - centre;
                const double v = j - centre;
                table[j * kSamplesPerSide + i] = std::exp(-(u * u + v * v) / twoSigmaSquared);
            }
        return table;
    }();
    return weights;
}

// Adds one turned response to its region: sums of dx, dy, |dx|, |dy|; the
// extended layout splits the dx sums by the sign of dy and the dy sums by that of dx.
void accumulate(double* region, double dx, double dy, bool extended) {
    if (!extended) {
        region[0] += dx;
        region[1] += dy;
        region[2] += std::abs(dx);
        region[3] += std::abs(dy);
        return;
    }
    double* byDy = region + (dy < 0.0 ? 0 : 2);
    byDy[0] += dx;
    byDy[1] += std::abs(dx);
    double* byDx = region + (dx < 0.0 ? 4 : 6);
    byDx[0] += dy;
    byDx[1] += std::abs(dy);
}

template <typename Sum>
void describe(const IntegralView<Sum>& sums, const cv::KeyPoint& kp, double angleDegrees, bool extended,
              float* out) {
    const int perRegion = extended ? kExtendedValuesPerRegion : kValuesPerRegion;
    std::array<double, kExtendedDescriptorSize> values{};
    const double s = scaleOf(kp);
    const Wavelet wavelet(waveletHalf(kDescriptorWaveletHalf, s), sums.stride);
    const double c = std::cos(angleDegrees / kDegreesPerRadian);
    const double sn = std::sin(angleDegrees / kDegreesPerRadian);
    const double centre = (kSamplesPerSide - 1) / 2.0;
    const auto& weights = descriptorWeights();
    for (int j = 0; j < kSamplesPerSide; ++j)
        for (int i = 0; i < kSamplesPerSide; ++i) {
            const double u = (i - centre) * s;  // along the keypoint's direction
            const double v = (j - centre) * s;  // across it
            double dx = 0.0;
            double dy = 0.0;
            if (!haarAt(sums, wavelet, cvRound(kp.pt.x + u * c - v * sn), cvRound(kp.pt.y + u * sn + v * c), dx, dy))
                continue;
            const double w = weights[j * kSamplesPerSide + i];
            const int region = (j / kSamplesPerRegion) * kRegionsPerSide + i / kSamplesPerRegion;
            accumulate(&values[region * perRegion], w * (dx * c + dy * sn), w * (dy * c - dx * sn), extended);
        }
    const int length = perRegion * kRegionsPerSide * kRegionsPerSide;
    double squares = 0.0;
    for (int k = 0; k < length; ++k) squares += values[k] * values[k];
    const double scale = squares > 0.0 ? 1.0 / std::sqrt(squares) : 0.0;
    for (int k = 0; k < length; ++k) out[k] = static_cast<float>(values[k] * scale);
}

}  // namespace

void assignOrientations(const cv::Mat& integral, std::vector<cv::KeyPoint>& keypoints) {
    withIntegral(integral, [&](const auto& sums) {
        cv::parallel_for_(cv::Range(0, static_cast<int>(keypoints.size())), [&](const cv::Range& range) {
            for (int i = range.start; i < range.end; ++i)
                if (keypoints[i].angle < 0.0f) keypoints[i].angle = dominantAngle(sums, keypoints[i]);
        });
    });
}

cv::Mat describeKeypoints(const cv::Mat& integral, const std::vector<cv::KeyPoint>& keypoints, bool upright,
                          bool extended) {
    cv::Mat descriptors(static_cast<int>(keypoints.size()), extended ? kExtendedDescriptorSize : kDescriptorSize,
                        CV_32F);
    withIntegral(integral, [&](const auto& sums) {
        cv::parallel_for_(cv::Range(0, descriptors.rows), [&](const cv::Range& range) {
            for (int i = range.start; i < range.end; ++i)
                describe(sums, keypoints[i], upright ? 0.0 : keypoints[i].angle, extended, descriptors.ptr<float>(i));
        });
    });
    return descriptors;
}

}  // namespace features::detail
