// Orientation and descriptor after Bay et al., "SURF: Speeded Up Robust
// Features" (ECCV 2006, CVIU 2008). Every sample sits at its sub-pixel place:
// the integral image is read between its entries by bilinear interpolation,
// which for a picture of constant pixels is the exact area sum. The
// descriptor's wavelets turn with its window, built from cells that are each a
// few integral loads. Measured against a widely used implementation's
// descriptors on photographs, this is what brings them within 0.03 in median L2
// (axis-aligned wavelets at whole-pixel places, their responses turned after,
// lay 0.1 away and matched about 4 % fewer keypoints under turns, scale changes
// and tilts).

#include "surf_descriptor.hpp"

#include "box_sums.hpp"
#include "universal_intrinsics.hpp"

#include <opencv2/core/hal/hal.hpp>
#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace features::detail {

namespace {

constexpr double kScalePerSize = 1.2 / 9.0;  // the first filter (9) stands for a Gaussian of 1.2

// Orientation: responses of wavelets 4 s wide within 6 s, weighted by a Gaussian of 2.5 s.
constexpr int kOrientationRadius = 6;
constexpr double kOrientationSigma = 2.5;
constexpr double kOrientationWaveletHalf = 2.0;
// The samples on the s grid within the radius: at most a (2 r + 1) square of them.
constexpr int kMaxOrientationSamples = (2 * kOrientationRadius + 1) * (2 * kOrientationRadius + 1);
constexpr int kAngleBins = 72;  // 5 degrees each
constexpr int kWindowBins = 12; // a sliding window of 60 degrees
constexpr float kBinsPerDegree = kAngleBins / 360.0f;

// Descriptor: a square of 20 s in 4 x 4 regions of 5 x 5 samples s apart, each
// sample's wavelet 2 s wide (2 x 2 cells of s), weighted by a Gaussian of 3.3 s
// about the keypoint.
constexpr int kRegionsPerSide = 4;
constexpr int kSamplesPerRegion = 5;
constexpr int kSamplesPerSide = kRegionsPerSide * kSamplesPerRegion;
constexpr int kCellsPerSide = kSamplesPerSide + 1;
constexpr double kDescriptorSigma = 3.3;
constexpr int kValuesPerRegion = kDescriptorSize / (kRegionsPerSide * kRegionsPerSide);
constexpr int kExtendedValuesPerRegion = kExtendedDescriptorSize / (kRegionsPerSide * kRegionsPerSide);

constexpr double kDegreesPerRadian = 180.0 / CV_PI;

double scaleOf(const cv::KeyPoint& kp) { return kScalePerSize * kp.size; }

// Sample places are kept in fixed point, 1/65536 pixel, in pixel-corner
// coordinates (a pixel's centre lies half a pixel inside its integral entry).
// Whole pixels and fractions then part exactly, so a picture moved by whole
// pixels is sampled at the same fractions and described the same, bit for bit,
// as the frames of a camera that has not moved are.
using Fixed = std::int64_t;
constexpr int kFractionBits = 16;
constexpr Fixed kFixedOne = Fixed{1} << kFractionBits;
constexpr double kFixedStep = 1.0 / static_cast<double>(kFixedOne);
// A keypoint's place counts to 1/64 pixel: finer than the detector can place it,
// and coarse enough that the float rounding of a place moved by whole pixels
// seldom changes it.
constexpr int kPlaceBits = 6;

Fixed toFixed(double v) { return static_cast<Fixed>(std::llround(v * static_cast<double>(kFixedOne))); }
Fixed fixedPixels(int pixels) { return static_cast<Fixed>(pixels) * kFixedOne; }
// The whole pixel and the fraction of a place that is not negative.
int wholeOf(Fixed v) { return static_cast<int>(v >> kFractionBits); }
double fractionOf(Fixed v) { return static_cast<double>(v & (kFixedOne - 1)) * kFixedStep; }

struct FixedPoint {
    Fixed x = 0;
    Fixed y = 0;
};

// The keypoint's centre, in pixel-corner coordinates.
FixedPoint placeOf(const cv::KeyPoint& kp) {
    const auto fixed = [](float c) {
        const double steps = std::round((static_cast<double>(c) + 0.5) * (1 << kPlaceBits));
        return static_cast<Fixed>(steps) * (Fixed{1} << (kFractionBits - kPlaceBits));
    };
    return {fixed(kp.pt.x), fixed(kp.pt.y)};
}

// The pixel sum over [x0, x1) x [y0, y1), all inside [0, width] x [0, height]:
// four bilinear reads of the integral image, which for a picture of constant
// pixels are exact area sums, taken column by column so that most of the work
// is exact integer differences.
template <typename Sum>
double boxSumAt(const IntegralView<Sum>& sums, Fixed x0, Fixed y0, Fixed x1, Fixed y1, bool vectorised = true) {
    // A far corner on the last integral column or row is read from the entry before it.
    const int left = wholeOf(x0);
    const int right = std::min(wholeOf(x1), sums.imageSize.width - 1);
    const int top = wholeOf(y0);
    const int bottom = std::min(wholeOf(y1), sums.imageSize.height - 1);
    const double fx0 = fractionOf(x0);
    const double fx1 = static_cast<double>(x1 - fixedPixels(right)) * kFixedStep;
    const double fy0 = fractionOf(y0);
    const double fy1 = static_cast<double>(y1 - fixedPixels(bottom)) * kFixedStep;
    const int stride = sums.stride;
    const Sum* topRow = sums.at(0, top);
    const Sum* bottomRow = sums.at(0, bottom);
#if CV_SIMD128_64F
    if constexpr (std::is_same_v<Sum, int>) {
      if (vectorised) {
        // Columns left, left + 1, right, right + 1 in the four lanes: the same
        // integer differences, and per lane the same double steps as between below.
        const cv::v_int32x4 t = cv::v_load_halves(topRow + left, topRow + right);
        const cv::v_int32x4 b = cv::v_load_halves(bottomRow + left, bottomRow + right);
        const cv::v_int32x4 belowTop = cv::v_load_halves(topRow + left + stride, topRow + right + stride);
        const cv::v_int32x4 belowBottom = cv::v_load_halves(bottomRow + left + stride, bottomRow + right + stride);
        const cv::v_int32x4 span = cv::v_sub(b, t);
        const cv::v_int32x4 bottomStep = cv::v_sub(belowBottom, b);
        const cv::v_int32x4 topStep = cv::v_sub(belowTop, t);
        const cv::v_float64x2 wy0 = cv::v_setall_f64(fy0);
        const cv::v_float64x2 wy1 = cv::v_setall_f64(fy1);
        const cv::v_float64x2 leftPair =
            cv::v_sub(cv::v_add(cv::v_cvt_f64(span), cv::v_mul(wy1, cv::v_cvt_f64(bottomStep))),
                      cv::v_mul(wy0, cv::v_cvt_f64(topStep)));
        const cv::v_float64x2 rightPair =
            cv::v_sub(cv::v_add(cv::v_cvt_f64_high(span), cv::v_mul(wy1, cv::v_cvt_f64_high(bottomStep))),
                      cv::v_mul(wy0, cv::v_cvt_f64_high(topStep)));
        double lefts[2];
        double rights[2];
        cv::v_store(lefts, leftPair);
        cv::v_store(rights, rightPair);
        return (rights[0] - lefts[0]) + fx1 * (rights[1] - rights[0]) - fx0 * (lefts[1] - lefts[0]);
      }
    }
#else
    (void)vectorised;
#endif
    // The integral between the bottom and the top edge in column q.
    const auto between = [&](int q) {
        const Sum t = topRow[q];
        const Sum b = bottomRow[q];
        return static_cast<double>(b - t) + fy1 * static_cast<double>(bottomRow[q + stride] - b) -
               fy0 * static_cast<double>(topRow[q + stride] - t);
    };
    const double l = between(left);
    const double r = between(right);
    return (r - l) + fx1 * (between(right + 1) - r) - fx0 * (between(left + 1) - l);
}

// Clips the square [x0, x1) x [y0, y1) to the picture, keeping at least a pixel
// of it each way, and returns the factor that scales a sum over what is left
// to the whole square, so a square beyond the edge takes the edge's pixels.
double clipToPicture(cv::Size picture, Fixed& x0, Fixed& y0, Fixed& x1, Fixed& y1) {
    const double area = static_cast<double>(x1 - x0) * static_cast<double>(y1 - y0);
    x1 = std::clamp(x1, kFixedOne, fixedPixels(picture.width));
    y1 = std::clamp(y1, kFixedOne, fixedPixels(picture.height));
    x0 = std::clamp(x0, Fixed{0}, x1 - kFixedOne);
    y0 = std::clamp(y0, Fixed{0}, y1 - kFixedOne);
    return area / (static_cast<double>(x1 - x0) * static_cast<double>(y1 - y0));
}

// Half the side of a wavelet of width 2 * half * s: whole pixels, at least one.
int waveletHalf(double half, double s) { return std::max(1, cvRound(half * s)); }

// The (dx, dy) of the square Haar wavelet of side 2 half (whole pixels) centred
// at centre; false where the
// wavelet does not lie wholly in the picture. With whole-pixel sides every
// corner has the same fractions, so the wavelet is the bilinear blend of the
// exact integer wavelets at the four whole-pixel places around it.
template <typename Sum>
bool haarAt(const IntegralView<Sum>& sums, FixedPoint centre, int half, double& dx, double& dy,
            bool vectorised = true) {
    // The wavelets around the place read entries ix - half to ix + half + 1: the
    // bounds are checked on the fixed-point place, before it is narrowed to an int.
    if (centre.x < fixedPixels(half) || centre.y < fixedPixels(half) ||
        centre.x >= fixedPixels(sums.imageSize.width - half) || centre.y >= fixedPixels(sums.imageSize.height - half))
        return false;
    const int ix = wholeOf(centre.x);
    const int iy = wholeOf(centre.y);
    const Sum* top = sums.at(ix - half, iy - half);
    const Sum* middle = sums.at(ix - half, iy);
    const Sum* bottom = sums.at(ix - half, iy + half);
    const int side = 2 * half;
    // The integer wavelet at the place offset by k entries from (ix, iy).
    const auto wavelet = [&](std::ptrdiff_t k) {
        const Sum* t = top + k;
        const Sum* m = middle + k;
        const Sum* b = bottom + k;
        const Sum right = (b[side] - b[half]) - (t[side] - t[half]);
        const Sum left = (b[half] - b[0]) - (t[half] - t[0]);
        const Sum lower = (b[side] - b[0]) - (m[side] - m[0]);
        const Sum upper = (m[side] - m[0]) - (t[side] - t[0]);
        return cv::Vec2d(static_cast<double>(right - left), static_cast<double>(lower - upper));
    };
    const double fx = fractionOf(centre.x);
    const double fy = fractionOf(centre.y);
    cv::Vec2d here, rightOf, below, belowRight;
#if CV_SIMD128
    if constexpr (std::is_same_v<Sum, int>) {
        if (vectorised) {
            // The four places in four lanes (offsets 0, 1, stride, stride + 1):
            // the same integer wavelets, read as pairs of neighbouring entries.
            const std::ptrdiff_t stride = sums.stride;
            const auto four = [&](const int* p) { return cv::v_load_halves(p, p + stride); };
            const cv::v_int32x4 t0 = four(top), th = four(top + half), ts = four(top + side);
            const cv::v_int32x4 m0 = four(middle), ms = four(middle + side);
            const cv::v_int32x4 b0 = four(bottom), bh = four(bottom + half), bs = four(bottom + side);
            const cv::v_int32x4 right = cv::v_sub(cv::v_sub(bs, bh), cv::v_sub(ts, th));
            const cv::v_int32x4 left = cv::v_sub(cv::v_sub(bh, b0), cv::v_sub(th, t0));
            const cv::v_int32x4 lower = cv::v_sub(cv::v_sub(bs, b0), cv::v_sub(ms, m0));
            const cv::v_int32x4 upper = cv::v_sub(cv::v_sub(ms, m0), cv::v_sub(ts, t0));
            int wx[4];
            int wy[4];
            cv::v_store(wx, cv::v_sub(right, left));
            cv::v_store(wy, cv::v_sub(lower, upper));
            here = {static_cast<double>(wx[0]), static_cast<double>(wy[0])};
            rightOf = {static_cast<double>(wx[1]), static_cast<double>(wy[1])};
            below = {static_cast<double>(wx[2]), static_cast<double>(wy[2])};
            belowRight = {static_cast<double>(wx[3]), static_cast<double>(wy[3])};
        }
    }
#endif
    if (!vectorised || !std::is_same_v<Sum, int> || !CV_SIMD128) {
        here = wavelet(0);
        rightOf = wavelet(1);
        below = wavelet(sums.stride);
        belowRight = wavelet(sums.stride + 1);
    }
    const cv::Vec2d upperRow = here + fx * (rightOf - here);
    const cv::Vec2d lowerRow = below + fx * (belowRight - below);
    const cv::Vec2d blend = upperRow + fy * (lowerRow - upperRow);
    dx = blend[0];
    dy = blend[1];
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
    const int half = waveletHalf(kOrientationWaveletHalf, s);
    const FixedPoint place = placeOf(kp);
    const Fixed step = toFixed(s);
    // The weighted responses first, then all their directions in one vectorised call.
    std::array<float, kMaxOrientationSamples> dxs;
    std::array<float, kMaxOrientationSamples> dys;
    int count = 0;
    for (const WeightedOffset& o : orientationSamples()) {
        double dx = 0.0;
        double dy = 0.0;
        if (!haarAt(sums, {place.x + o.i * step, place.y + o.j * step}, half, dx, dy)) continue;
        if (dx == 0.0 && dy == 0.0) continue;
        dxs[count] = static_cast<float>(o.weight * dx);
        dys[count] = static_cast<float>(o.weight * dy);
        ++count;
    }
    // A bin is 5 degrees wide, so the fast arctangent's few hundredths of a degree do not matter.
    std::array<float, kMaxOrientationSamples> degrees;
    cv::hal::fastAtan32f(dys.data(), dxs.data(), degrees.data(), count, true);
    std::array<cv::Vec2d, kAngleBins> bins{};
    for (int k = 0; k < count; ++k) {
        const int bin = std::min(kAngleBins - 1, static_cast<int>(degrees[k] * kBinsPerDegree));
        bins[bin] += cv::Vec2d(dxs[k], dys[k]);
    }
    // The window slides a bin at a time: one bin comes in, one goes out.
    cv::Vec2d sum(0.0, 0.0);
    for (int k = 0; k < kWindowBins; ++k) sum += bins[k];
    cv::Vec2d best(0.0, 0.0);
    double bestLength = 0.0;
    for (int start = 0; start < kAngleBins; ++start) {
        if (start > 0) sum += bins[(start + kWindowBins - 1) % kAngleBins] - bins[start - 1];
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
template <bool kExtended>
void accumulate(double* region, double dx, double dy) {
    if constexpr (!kExtended) {
        region[0] += dx;
        region[1] += dy;
        region[2] += std::abs(dx);
        region[3] += std::abs(dy);
    } else {
        double* byDy = region + (dy < 0.0 ? 0 : 2);
        byDy[0] += dx;
        byDy[1] += std::abs(dx);
        double* byDx = region + (dx < 0.0 ? 4 : 6);
        byDx[0] += dy;
        byDx[1] += std::abs(dy);
    }
}

// The window turned by the keypoint's angle, cut into cells of s x s whose
// centres sit s apart on the turned axes, half a cell off the samples: each
// sample's wavelet (2 s wide, turned with the window) is the 2 x 2 cells around
// it. A cell is the sum over the axis-aligned square of its size at its centre,
// which stands in for the turned square at a few integral loads.
template <typename Sum>
void cellSums(const IntegralView<Sum>& sums, const cv::KeyPoint& kp, double s, double c, double sn, double* cells) {
    const double first = -kSamplesPerSide / 2.0;  // the first cell centre, in s along each turned axis
    // Steps between neighbouring cells along the turned axes.
    const FixedPoint along{toFixed(s * c), toFixed(s * sn)};
    const FixedPoint across{toFixed(-s * sn), toFixed(s * c)};
    const Fixed side = toFixed(s);
    // The squares are kept by their top-left corners.
    const FixedPoint place = placeOf(kp);
    const FixedPoint origin{place.x + toFixed(first * s * (c - sn) - 0.5 * s),
                            place.y + toFixed(first * s * (sn + c) - 0.5 * s)};
    // How far the corners reach from the first one, each way: the last cell is
    // kSamplesPerSide steps along both axes.
    constexpr Fixed span = kSamplesPerSide;
    const Fixed minX = origin.x + span * std::min({Fixed{0}, along.x, across.x, along.x + across.x});
    const Fixed maxX = origin.x + span * std::max({Fixed{0}, along.x, across.x, along.x + across.x}) + side;
    const Fixed minY = origin.y + span * std::min({Fixed{0}, along.y, across.y, along.y + across.y});
    const Fixed maxY = origin.y + span * std::max({Fixed{0}, along.y, across.y, along.y + across.y}) + side;
    const bool inside = minX >= 0 && minY >= 0 && maxX <= fixedPixels(sums.imageSize.width) &&
                        maxY <= fixedPixels(sums.imageSize.height);
    for (int b = 0; b < kCellsPerSide; ++b) {
        const FixedPoint row{origin.x + b * across.x, origin.y + b * across.y};
        double* out = cells + b * kCellsPerSide;
        for (int a = 0; a < kCellsPerSide; ++a) {
            Fixed x0 = row.x + a * along.x;
            Fixed y0 = row.y + a * along.y;
            Fixed x1 = x0 + side;
            Fixed y1 = y0 + side;
            const double scale = inside ? 1.0 : clipToPicture(sums.imageSize, x0, y0, x1, y1);
            out[a] = scale * boxSumAt(sums, x0, y0, x1, y1);
        }
    }
}

template <bool kExtended, typename Sum>
void describe(const IntegralView<Sum>& sums, const cv::KeyPoint& kp, double angleDegrees, float* out) {
    constexpr int kPerRegion = kExtended ? kExtendedValuesPerRegion : kValuesPerRegion;
    constexpr int kLength = kPerRegion * kRegionsPerSide * kRegionsPerSide;
    std::array<double, kCellsPerSide * kCellsPerSide> cells;
    cellSums(sums, kp, scaleOf(kp), std::cos(angleDegrees / kDegreesPerRadian),
             std::sin(angleDegrees / kDegreesPerRadian), cells.data());
    std::array<double, kLength> values{};
    const auto& weights = descriptorWeights();
    for (int ry = 0; ry < kRegionsPerSide; ++ry)
        for (int rx = 0; rx < kRegionsPerSide; ++rx) {
            double* region = &values[(ry * kRegionsPerSide + rx) * kPerRegion];
            for (int j = ry * kSamplesPerRegion; j < (ry + 1) * kSamplesPerRegion; ++j) {
                const double* above = &cells[j * kCellsPerSide];
                const double* below = above + kCellsPerSide;
                const double* weight = &weights[j * kSamplesPerSide];
                for (int i = rx * kSamplesPerRegion; i < (rx + 1) * kSamplesPerRegion; ++i) {
                    // Along the keypoint's direction and across it.
                    const double du = (above[i + 1] + below[i + 1]) - (above[i] + below[i]);
                    const double dv = (below[i] + below[i + 1]) - (above[i] + above[i + 1]);
                    accumulate<kExtended>(region, weight[i] * du, weight[i] * dv);
                }
            }
        }
    double squares = 0.0;
    for (double v : values) squares += v * v;
    const double scale = squares > 0.0 ? 1.0 / std::sqrt(squares) : 0.0;
    for (int k = 0; k < kLength; ++k) out[k] = static_cast<float>(values[k] * scale);
}

}  // namespace

bool canDescribe(const cv::KeyPoint& kp, cv::Size picture, bool upright) {
    const cv::Rect2f inside(0.0f, 0.0f, static_cast<float>(picture.width), static_cast<float>(picture.height));
    if (!inside.contains(kp.pt)) return false;  // NaN and infinite places are never inside
    // In double, before waveletHalf, toFixed and the sample places narrow s: the
    // orientation's wavelets (4 s wide) must fit the picture, as OpenCV's SURF
    // asks, and a cell (s wide) must span at least one fixed-point step, or a cell
    // on the picture's last column would have no width to read.
    const double s = scaleOf(kp);  // NaN fails both comparisons
    const double maxScale = std::min(picture.width, picture.height) / (2.0 * kOrientationWaveletHalf);
    if (!(s >= kFixedStep && s <= maxScale)) return false;
    // An angle below 0 is found; the descriptor turns by any other unless upright.
    return upright || kp.angle < 0.0f || std::isfinite(kp.angle);
}

bool haarResponse(const cv::Mat& integral, double x, double y, int half, bool vectorised, double& dx, double& dy) {
    return withIntegral(integral, [&](const auto& sums) {
        return haarAt(sums, {toFixed(x), toFixed(y)}, half, dx, dy, vectorised);
    });
}

double pixelSum(const cv::Mat& integral, double x0, double y0, double x1, double y1, bool vectorised) {
    return withIntegral(integral, [&](const auto& sums) {
        return boxSumAt(sums, toFixed(x0), toFixed(y0), toFixed(x1), toFixed(y1), vectorised);
    });
}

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
            for (int i = range.start; i < range.end; ++i) {
                const double angle = upright ? 0.0 : keypoints[i].angle;
                if (extended)
                    describe<true>(sums, keypoints[i], angle, descriptors.ptr<float>(i));
                else
                    describe<false>(sums, keypoints[i], angle, descriptors.ptr<float>(i));
            }
        });
    });
    return descriptors;
}

}  // namespace features::detail
