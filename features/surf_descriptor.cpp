// Orientation and descriptor after Bay et al., "SURF: Speeded Up Robust
// Features" (ECCV 2006, CVIU 2008). Every sample sits at its exact sub-pixel
// place: the integral image is read between its entries by bilinear
// interpolation, which for a picture of constant pixels is the exact area sum.
// The descriptor's wavelets turn with its window, built from cells that are
// each a few integral loads.

#include "surf_descriptor.hpp"

#include "box_sums.hpp"

#include <opencv2/core/utility.hpp>

#include <algorithm>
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
constexpr int kCellsPerSide = kSamplesPerSide + 1;
constexpr double kDescriptorSigma = 3.3;
constexpr double kDescriptorWaveletHalf = 1.0;
constexpr int kValuesPerRegion = kDescriptorSize / (kRegionsPerSide * kRegionsPerSide);
constexpr int kExtendedValuesPerRegion = kExtendedDescriptorSize / (kRegionsPerSide * kRegionsPerSide);

constexpr double kDegreesPerRadian = 180.0 / CV_PI;

double scaleOf(const cv::KeyPoint& kp) { return kScalePerSize * kp.size; }

// The integral image at a point between its entries: bilinear between the four
// around it, which is the exact pixel sum above and left of the point since the
// integral of a picture of constant pixels is bilinear within each pixel. The
// point must lie in [0, width) x [0, height).
template <typename Sum>
double integralAt(const IntegralView<Sum>& sums, double x, double y) {
    const int x0 = static_cast<int>(x);
    const int y0 = static_cast<int>(y);
    const double fx = x - x0;
    const double fy = y - y0;
    const Sum* p = sums.at(x0, y0);
    const double top = p[0] + fx * static_cast<double>(p[1] - p[0]);
    const double bottom = p[sums.stride] + fx * static_cast<double>(p[sums.stride + 1] - p[sums.stride]);
    return top + fy * (bottom - top);
}

// The pixel sum over [x0, x1) x [y0, y1), in pixel-corner coordinates with
// fractions, all inside [0, width) x [0, height).
template <typename Sum>
double boxSumAt(const IntegralView<Sum>& sums, double x0, double y0, double x1, double y1) {
    return integralAt(sums, x1, y1) - integralAt(sums, x0, y1) - integralAt(sums, x1, y0) + integralAt(sums, x0, y0);
}

// The same for a square of the given side that may reach past the picture:
// the part inside counts, at least a pixel of it each way, scaled to the whole
// square, so a square beyond the edge takes the edge's pixels.
template <typename Sum>
double clippedBoxSumAt(const IntegralView<Sum>& sums, double x0, double y0, double side) {
    const double width = sums.imageSize.width;
    const double height = sums.imageSize.height;
    const double x1 = std::clamp(x0 + side, 1.0, width);
    const double y1 = std::clamp(y0 + side, 1.0, height);
    x0 = std::clamp(x0, 0.0, x1 - 1.0);
    y0 = std::clamp(y0, 0.0, y1 - 1.0);
    // The integral's last column and row are reached from just before them.
    const double xEnd = std::nextafter(x1, 0.0);
    const double yEnd = std::nextafter(y1, 0.0);
    const double sum = integralAt(sums, xEnd, yEnd) - integralAt(sums, x0, yEnd) - integralAt(sums, xEnd, y0) +
                       integralAt(sums, x0, y0);
    return sum * (side * side) / ((x1 - x0) * (y1 - y0));
}

// Half the side of a wavelet of width 2 * half * s: whole pixels, at least one.
int waveletHalf(double half, double s) { return std::max(1, cvRound(half * s)); }

// The (dx, dy) of the square Haar wavelet of side 2 half centred at (x, y), in
// pixel-corner coordinates with fractions; false where the wavelet does not lie
// wholly in the picture.
template <typename Sum>
bool haarAt(const IntegralView<Sum>& sums, double x, double y, double half, double& dx, double& dy) {
    if (x - half < 0.0 || y - half < 0.0 || x + half >= sums.imageSize.width || y + half >= sums.imageSize.height)
        return false;
    const double topLeft = integralAt(sums, x - half, y - half);
    const double top = integralAt(sums, x, y - half);
    const double topRight = integralAt(sums, x + half, y - half);
    const double left = integralAt(sums, x - half, y);
    const double right = integralAt(sums, x + half, y);
    const double bottomLeft = integralAt(sums, x - half, y + half);
    const double bottom = integralAt(sums, x, y + half);
    const double bottomRight = integralAt(sums, x + half, y + half);
    dx = (bottomRight - 2.0 * bottom + bottomLeft) - (topRight - 2.0 * top + topLeft);
    dy = (bottomRight - 2.0 * right + topRight) - (bottomLeft - 2.0 * left + topLeft);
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
    const double half = waveletHalf(kOrientationWaveletHalf, s);
    // Pixel centres sit half a pixel inside the integral image's corners.
    const double x = kp.pt.x + 0.5;
    const double y = kp.pt.y + 0.5;
    std::array<cv::Vec2d, kAngleBins> bins{};
    for (const WeightedOffset& o : orientationSamples()) {
        double dx = 0.0;
        double dy = 0.0;
        if (!haarAt(sums, x + o.i * s, y + o.j * s, half, dx, dy)) continue;
        if (dx == 0.0 && dy == 0.0) continue;
        // A bin is 5 degrees wide, so the fast arctangent's few hundredths of a degree do not matter.
        const float degrees = cv::fastAtan2(static_cast<float>(dy), static_cast<float>(dx));
        const int bin = std::min(kAngleBins - 1, static_cast<int>(degrees / kDegreesPerBin));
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

// Adds one response to its region: sums of dx, dy, |dx|, |dy|; the extended
// layout splits the dx sums by the sign of dy and the dy sums by that of dx.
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

// The window turned by the keypoint's angle, cut into cells of s x s whose
// centres sit s apart on the turned axes, half a cell off the samples: each
// sample's wavelet (2 s wide, turned with the window) is the 2 x 2 cells around
// it. A cell is the sum over the axis-aligned square of its size at its centre,
// which stands in for the turned square at a few integral loads.
template <typename Sum>
void cellSums(const IntegralView<Sum>& sums, const cv::KeyPoint& kp, double s, double c, double sn, double* cells) {
    const double half = 0.5 * s;
    const double first = -kSamplesPerSide / 2.0;  // the first cell centre, in s along each turned axis
    // Steps between neighbouring cells along the turned axes, in pixels.
    const cv::Vec2d along(s * c, s * sn);
    const cv::Vec2d across(-s * sn, s * c);
    // Pixel centres sit half a pixel inside the integral image's corners; the
    // squares are kept by their top-left corners.
    const cv::Vec2d origin(kp.pt.x + 0.5 - half + first * (along[0] + across[0]),
                           kp.pt.y + 0.5 - half + first * (along[1] + across[1]));
    // How far the cell corners reach from the first one, each way: the last
    // cell is kSamplesPerSide steps along both axes.
    constexpr double span = kSamplesPerSide;
    const double minX = origin[0] + span * std::min({0.0, along[0], across[0], along[0] + across[0]});
    const double maxX = origin[0] + span * std::max({0.0, along[0], across[0], along[0] + across[0]}) + s;
    const double minY = origin[1] + span * std::min({0.0, along[1], across[1], along[1] + across[1]});
    const double maxY = origin[1] + span * std::max({0.0, along[1], across[1], along[1] + across[1]}) + s;
    const bool inside = minX >= 0.0 && minY >= 0.0 && maxX < sums.imageSize.width && maxY < sums.imageSize.height;
    for (int b = 0; b < kCellsPerSide; ++b) {
        const cv::Vec2d row = origin + static_cast<double>(b) * across;
        double* out = cells + b * kCellsPerSide;
        if (inside) {
            for (int a = 0; a < kCellsPerSide; ++a) {
                const cv::Vec2d corner = row + static_cast<double>(a) * along;
                out[a] = boxSumAt(sums, corner[0], corner[1], corner[0] + s, corner[1] + s);
            }
        } else {
            for (int a = 0; a < kCellsPerSide; ++a) {
                const cv::Vec2d corner = row + static_cast<double>(a) * along;
                out[a] = clippedBoxSumAt(sums, corner[0], corner[1], s);
            }
        }
    }
}

template <typename Sum>
void describe(const IntegralView<Sum>& sums, const cv::KeyPoint& kp, double angleDegrees, bool extended,
              float* out) {
    const int perRegion = extended ? kExtendedValuesPerRegion : kValuesPerRegion;
    std::array<double, kCellsPerSide * kCellsPerSide> cells;
    cellSums(sums, kp, scaleOf(kp), std::cos(angleDegrees / kDegreesPerRadian),
              std::sin(angleDegrees / kDegreesPerRadian), cells.data());
    std::array<double, kExtendedDescriptorSize> values{};
    const auto& weights = descriptorWeights();
    for (int j = 0; j < kSamplesPerSide; ++j) {
        const double* above = &cells[j * kCellsPerSide];
        const double* below = above + kCellsPerSide;
        for (int i = 0; i < kSamplesPerSide; ++i) {
            // Along the keypoint's direction and across it.
            const double du = (above[i + 1] + below[i + 1]) - (above[i] + below[i]);
            const double dv = (below[i] + below[i + 1]) - (above[i] + above[i + 1]);
            const double w = weights[j * kSamplesPerSide + i];
            const int region = (j / kSamplesPerRegion) * kRegionsPerSide + i / kSamplesPerRegion;
            accumulate(&values[region * perRegion], w * du, w * dv, extended);
        }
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
