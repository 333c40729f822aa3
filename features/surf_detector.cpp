// Detector after Bay et al., "SURF: Speeded Up Robust Features" (ECCV 2006,
// CVIU 2008): box filters approximate the Gaussian second derivatives, their
// responses form a scale space sampled more coarsely per octave, and the blobs
// are the strict 3 x 3 x 3 maxima of the Hessian determinant in it.

#include "surf_detector.hpp"

#include "box_sums.hpp"
#include "per_thread.hpp"
#include "universal_intrinsics.hpp"

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace features::detail {

namespace {

constexpr int kFirstFilterSize = 9;
constexpr int kFilterSizeStep = 6;  // between neighbouring layers of octave 0
// Balances the box approximation of Dxy against those of Dxx and Dyy (the
// ratio of the Frobenius norms of the Gaussian and box kernels).
constexpr float kDxyWeight = 0.9f;
// Sample rows one task takes: small enough to spread a coarse octave over threads.
constexpr int kRowsPerTask = 16;
// A maximum is dropped when the fitted peak lies further than this from its sample.
constexpr double kMaxOffset = 1.0;

// The box filters of one size: the 9 x 9 filters with every box corner scaled
// by size / 9 and rounded, so each keeps the shape of the first. Each lobe counts
// with its mean intensity, so responses keep one scale at every size.
struct HessianFilter {
    int size = 0;
    Box xxAll, xxMiddle;  // Dxx = mean(left) - 2 mean(middle) + mean(right) = (all - 3 middle) / lobe area
    Box yyAll, yyMiddle;
    Box xyTopLeft, xyTopRight, xyBottomLeft, xyBottomRight;
    float lobeScale = 0.0f;  // 1 / area of a Dxx or Dyy lobe
    float xyScale = 0.0f;    // 1 / area of a Dxy lobe
    int reachBefore = 0;     // the filter covers [centre - reachBefore, centre + reachAfter)
    int reachAfter = 0;
    float centreShift = 0.0f;  // from the sample pixel to the filter's true centre (-0.5 for an even size)
};

// Corners of the 9 x 9 filters: the lobes of Dxx (Dyy) span columns (rows)
// [0, 3), [3, 6), [6, 9) and rows (columns) [2, 7); those of Dxy span [1, 4)
// and [5, 8) both ways.
constexpr int kLobeSideBegin = 2;
constexpr int kLobeSideEnd = 7;
constexpr int kXyNearBegin = 1;
constexpr int kXyNearEnd = 4;
constexpr int kXyFarBegin = 5;
constexpr int kXyFarEnd = 8;

// The filters of one size, each box corner (x, y) from the sample pixel placed
// by offset(x, y) in the memory the sums are read from.
template <typename Offset>
HessianFilter makeFilterWith(int size, Offset offset) {
    const auto makeBox = [&](int x0, int y0, int x1, int y1) {
        return Box{offset(x0, y0), offset(x1, y0), offset(x0, y1), offset(x1, y1)};
    };
    const int origin = -(size / 2);  // the filter's first row and column, from the sample pixel
    const auto at = [&](int corner) { return origin + cvRound(corner * size / double(kFirstFilterSize)); };
    const int lobe = size / 3;
    const int sideBegin = at(kLobeSideBegin);
    const int sideEnd = at(kLobeSideEnd);
    HessianFilter f;
    f.size = size;
    f.yyAll = makeBox(sideBegin, origin, sideEnd, origin + size);
    f.yyMiddle = makeBox(sideBegin, origin + lobe, sideEnd, origin + 2 * lobe);
    f.xxAll = makeBox(origin, sideBegin, origin + size, sideEnd);
    f.xxMiddle = makeBox(origin + lobe, sideBegin, origin + 2 * lobe, sideEnd);
    const int nearBegin = at(kXyNearBegin);
    const int nearEnd = at(kXyNearEnd);
    const int farBegin = at(kXyFarBegin);
    const int farEnd = at(kXyFarEnd);
    f.xyTopLeft = makeBox(nearBegin, nearBegin, nearEnd, nearEnd);
    f.xyTopRight = makeBox(farBegin, nearBegin, farEnd, nearEnd);
    f.xyBottomLeft = makeBox(nearBegin, farBegin, nearEnd, farEnd);
    f.xyBottomRight = makeBox(farBegin, farBegin, farEnd, farEnd);
    // The corners scale symmetrically, so the four Dxy squares have one area.
    f.lobeScale = 1.0f / static_cast<float>(lobe * (sideEnd - sideBegin));
    f.xyScale = 1.0f / static_cast<float>((nearEnd - nearBegin) * (nearEnd - nearBegin));
    f.reachBefore = size / 2;
    f.reachAfter = size - size / 2;
    f.centreShift = static_cast<float>((size - 1) / 2.0 - size / 2);
    return f;
}

// On an integral image with the given row stride.
HessianFilter makeFilter(int size, int stride) {
    return makeFilterWith(size, [stride](int x, int y) { return y * stride + x; });
}

struct Hessian {
    float dxx = 0.0f;
    float dyy = 0.0f;
    float dxy = 0.0f;
};

template <typename Sum>
Hessian hessianAt(const Sum* centre, const HessianFilter& f) {
    const Sum xx = boxSum(centre, f.xxAll) - 3 * boxSum(centre, f.xxMiddle);
    const Sum yy = boxSum(centre, f.yyAll) - 3 * boxSum(centre, f.yyMiddle);
    const Sum xy = boxSum(centre, f.xyTopLeft) + boxSum(centre, f.xyBottomRight) -
                   boxSum(centre, f.xyTopRight) - boxSum(centre, f.xyBottomLeft);
    return {static_cast<float>(xx) * f.lobeScale, static_cast<float>(yy) * f.lobeScale,
            static_cast<float>(xy) * f.xyScale};
}

float determinant(const Hessian& h) {
    const float weighted = kDxyWeight * h.dxy;
    return h.dxx * h.dyy - weighted * weighted;
}

// The samples of an octave: every step pixels, from half a step in, so that
// every filter of the octave starts on a multiple of the step.
struct SampleGrid {
    int step = 1;
    int phase = 0;

    SampleGrid() = default;
    explicit SampleGrid(int octave) : step(1 << octave), phase(step / 2) {}
    int pixel(int k) const { return k * step + phase; }
    int count(int n) const { return (n - 1 - phase) / step + 1; }

    // The samples along an axis of n pixels at which filter f fits.
    cv::Range fitting(int n, const HessianFilter& f) const {
        return {(f.reachBefore - phase + step - 1) / step, (n - f.reachAfter - phase) / step + 1};
    }
};

// One filter size on the sample grid of its octave: the determinant at every
// sample where the filter fits, 0 elsewhere.
struct Layer {
    int octave = 0;
    SampleGrid grid;
    HessianFilter filter;
    cv::Range cols, rows;  // samples where the filter fits
    cv::Size samples;      // of the octave's grid
    bool filled = true;    // det holds every sample; false for an octave's outer layers
    cv::Mat det;           // CV_32F, one entry per sample, when filled
    // Where neighbouring samples' sums lie next to each other, for the vectorised
    // loop: sample (kx, ky)'s entry at rowsBase + pixel(ky) * rowsStride + kx, read
    // through contiguousFilter. Empty where the loop stays scalar.
    const int* rowsBase = nullptr;
    int rowsStride = 0;
    HessianFilter contiguousFilter;
};

// Sets det to 0 outside the given columns and rows; the inside is filled later,
// so the whole of a large layer need not be written twice.
void zeroOutside(cv::Mat& det, cv::Range cols, cv::Range rows) {
    const auto clip = [](cv::Range r, int n) { return cv::Range(std::clamp(r.start, 0, n), std::clamp(r.end, 0, n)); };
    cols = clip(cols, det.cols);
    rows = clip(rows, det.rows);
    if (rows.start >= rows.end || cols.start >= cols.end) {
        det.setTo(0.0f);
        return;
    }
    det.rowRange(0, rows.start).setTo(0.0f);
    det.rowRange(rows.end, det.rows).setTo(0.0f);
    det(cv::Range(rows.start, rows.end), cv::Range(0, cols.start)).setTo(0.0f);
    det(cv::Range(rows.start, rows.end), cv::Range(cols.end, det.cols)).setTo(0.0f);
}

std::vector<Layer> makeOctave(int octave, int layerCount, cv::Size image, int stride) {
    std::vector<Layer> layers;
    const SampleGrid grid(octave);
    const cv::Size samples(grid.count(image.width), grid.count(image.height));
    for (int i = 0; i < layerCount; ++i) {
        const int size = filterSize(octave, i);
        if (size > image.width || size > image.height) break;  // so are all larger ones
        const HessianFilter filter = makeFilter(size, stride);
        // det gets its memory from placeDeterminants.
        Layer layer;
        layer.octave = octave;
        layer.grid = grid;
        layer.filter = filter;
        layer.cols = grid.fitting(image.width, filter);
        layer.rows = grid.fitting(image.height, filter);
        layer.samples = samples;
        layers.push_back(std::move(layer));
    }
    return layers;
}

template <typename Sum>
void fillDeterminantRowScalar(const IntegralView<Sum>& sums, const Layer& layer, int ky, int kxBegin, int kxEnd,
                              float* out) {
    for (int kx = kxBegin; kx < kxEnd; ++kx)
        out[kx] = determinant(hessianAt(sums.at(layer.grid.pixel(kx), layer.grid.pixel(ky)), layer.filter));
}

#if CV_SIMD128
CV_ALWAYS_INLINE cv::v_int32x4 boxSum4(const int* centre, const Box& box) {
    const cv::v_int32x4 bottomRight = cv::v_load(centre + box.bottomRight);
    const cv::v_int32x4 topRight = cv::v_load(centre + box.topRight);
    const cv::v_int32x4 bottomLeft = cv::v_load(centre + box.bottomLeft);
    const cv::v_int32x4 topLeft = cv::v_load(centre + box.topLeft);
    return cv::v_add(cv::v_sub(cv::v_sub(bottomRight, topRight), bottomLeft), topLeft);
}

// hessianAt and determinant for four samples at once. Exact integer box sums,
// then the same float operations in the same order as the scalar code, so every
// determinant is bit for bit the scalar one (written by hand because OpenCV has
// no box-filter Hessian; the universal intrinsics give SSE and NEON from one source).
int fillDeterminantRowSimd(const Layer& layer, int ky, float* out) {
    constexpr int kLanes = simd::lanes<cv::v_int32x4>;
    const HessianFilter& f = layer.contiguousFilter;
    const cv::v_float32x4 lobeScale = cv::v_setall_f32(f.lobeScale);
    const cv::v_float32x4 xyScale = cv::v_setall_f32(f.xyScale);
    const cv::v_float32x4 xyWeight = cv::v_setall_f32(kDxyWeight);
    const int* row = layer.rowsBase + static_cast<std::ptrdiff_t>(layer.grid.pixel(ky)) * layer.rowsStride;
    int kx = layer.cols.start;
    for (; kx + kLanes <= layer.cols.end; kx += kLanes) {
        const int* centre = row + kx;
        const cv::v_int32x4 xxMiddle = boxSum4(centre, f.xxMiddle);
        const cv::v_int32x4 yyMiddle = boxSum4(centre, f.yyMiddle);
        const cv::v_int32x4 xx =
            cv::v_sub(boxSum4(centre, f.xxAll), cv::v_add(cv::v_add(xxMiddle, xxMiddle), xxMiddle));
        const cv::v_int32x4 yy =
            cv::v_sub(boxSum4(centre, f.yyAll), cv::v_add(cv::v_add(yyMiddle, yyMiddle), yyMiddle));
        const cv::v_int32x4 diagonal = cv::v_add(boxSum4(centre, f.xyTopLeft), boxSum4(centre, f.xyBottomRight));
        const cv::v_int32x4 xy =
            cv::v_sub(cv::v_sub(diagonal, boxSum4(centre, f.xyTopRight)), boxSum4(centre, f.xyBottomLeft));
        const cv::v_float32x4 dxx = cv::v_mul(cv::v_cvt_f32(xx), lobeScale);
        const cv::v_float32x4 dyy = cv::v_mul(cv::v_cvt_f32(yy), lobeScale);
        const cv::v_float32x4 weighted = cv::v_mul(xyWeight, cv::v_mul(cv::v_cvt_f32(xy), xyScale));
        cv::v_store(out + kx, cv::v_sub(cv::v_mul(dxx, dyy), cv::v_mul(weighted, weighted)));
    }
    return kx;
}
#endif

// Octaves whose grid step is at most this read their sums from planes where
// neighbouring samples' entries are neighbours (the coarsest octave is a
// small share of the work and stays scalar).
constexpr int kMaxPlaneStep = 4;

// The integral image split by column into step planes, plane r holding columns
// r, r + step, r + 2 step, ..., one after another: on a grid of that step the
// entries of neighbouring samples at any box corner lie side by side there.
struct ColumnPlanes {
    const int* data = nullptr;
    int cols = 0;       // entries per plane row
    int planeSize = 0;  // entries per plane
};

// step is 2 or 4.
ColumnPlanes splitColumns(const IntegralView<int>& sums, int step, std::vector<int>& storage) {
    CV_DbgAssert(step == 2 || step == kMaxPlaneStep);
    const int width = sums.imageSize.width + 1;
    const int height = sums.imageSize.height + 1;
    ColumnPlanes planes;
    planes.cols = (width + step - 1) / step;
    planes.planeSize = planes.cols * height;
    // Every entry a sample can reach is written below; the few past a plane's last column are never read.
    storage.resize(static_cast<size_t>(planes.planeSize) * step);
    for (int y = 0; y < height; ++y) {
        const int* source = sums.at(0, y);
        int* target[kMaxPlaneStep] = {};
        for (int r = 0; r < step; ++r)
            target[r] = storage.data() + static_cast<size_t>(r) * planes.planeSize +
                        static_cast<size_t>(y) * planes.cols;
        int k = 0;
#if CV_SIMD128
        constexpr int kLanes = simd::lanes<cv::v_int32x4>;
        for (; (k + kLanes) * step <= width; k += kLanes) {
            cv::v_int32x4 column[kMaxPlaneStep];
            if (step == 2)
                cv::v_load_deinterleave(source + k * step, column[0], column[1]);
            else
                cv::v_load_deinterleave(source + k * step, column[0], column[1], column[2], column[3]);
            for (int r = 0; r < step; ++r) cv::v_store(target[r] + k, column[r]);
        }
#endif
        for (; k * step < width; ++k)
            for (int r = 0; r < step && k * step + r < width; ++r) target[r][k] = source[k * step + r];
    }
    planes.data = storage.data();
    return planes;
}

// Sets where the vectorised loop reads each layer of an octave: the integral
// image itself on a grid of step 1, its column planes on coarser ones.
void prepareVectorisedReads(const IntegralView<int>& sums, std::vector<Layer>& octave, std::vector<int>& planeStorage) {
    if (octave.empty()) return;
    const SampleGrid grid = octave.front().grid;
    if (grid.step > kMaxPlaneStep) return;
    ColumnPlanes planes;
    if (grid.step > 1) planes = splitColumns(sums, grid.step, planeStorage);
    for (Layer& layer : octave) {
        if (grid.step == 1) {
            layer.rowsBase = sums.data;
            layer.rowsStride = sums.stride;
            layer.contiguousFilter = layer.filter;
            continue;
        }
        layer.rowsBase = planes.data;
        layer.rowsStride = planes.cols;
        // Corner (x, y) of the sample at column k step + phase: column k step + t,
        // t = phase + x, is entry k + t div step of plane t mod step.
        layer.contiguousFilter = makeFilterWith(layer.filter.size, [&](int x, int y) {
            const int t = grid.phase + x;
            const int r = ((t % grid.step) + grid.step) % grid.step;
            return r * planes.planeSize + y * planes.cols + (t - r) / grid.step;
        });
    }
}

// Gives every layer's det its memory, zeroed outside where the filter fits. The
// memory is kept on each thread from call to call: a frame's layers take
// megabytes, and fresh pages for them every frame cost more than filling them.
void placeDeterminants(const std::vector<Layer*>& layers) {
    static const per_thread::Store<std::vector<float>> storages;
    std::vector<float>& storage = storages.get();
    size_t total = 0;
    for (const Layer* layer : layers) total += static_cast<size_t>(layer->samples.area());
    if (storage.size() < total) storage.resize(total);
    float* next = storage.data();
    for (Layer* layer : layers) {
        layer->det = cv::Mat(layer->samples, CV_32F, next);
        next += layer->det.total();
        zeroOutside(layer->det, layer->cols, layer->rows);
    }
}

template <typename Sum>
void fillDeterminants(const IntegralView<Sum>& sums, Layer& layer, cv::Range rows, bool vectorised = true) {
    for (int ky = rows.start; ky < rows.end; ++ky) {
        float* out = layer.det.ptr<float>(ky);
        int kx = layer.cols.start;
#if CV_SIMD128
        if (vectorised && layer.rowsBase != nullptr) kx = fillDeterminantRowSimd(layer, ky, out);
#else
        (void)vectorised;
#endif
        fillDeterminantRowScalar(sums, layer, ky, kx, layer.cols.end, out);
    }
}

// A slice of rows of one layer, the unit of parallel work.
struct RowTask {
    int layer = 0;
    cv::Range rows;
};

void addRowTasks(std::vector<RowTask>& tasks, int layer, cv::Range rows) {
    for (int start = rows.start; start < rows.end; start += kRowsPerTask)
        tasks.push_back({layer, {start, std::min(start + kRowsPerTask, rows.end)}});
}

// Three neighbouring layers of one octave, examined at the samples of the middle one.
struct ScaleTriple {
    const Layer* below = nullptr;
    const Layer* middle = nullptr;
    const Layer* above = nullptr;
};

// A layer's determinants at the 3 x 3 samples around (kx, ky), [dy + 1][dx + 1].
struct Neighbourhood {
    float at[3][3] = {};
    float operator()(int dx, int dy) const { return at[dy + 1][dx + 1]; }
};

// From det for a filled layer; computed here for an outer layer of an octave,
// which is only ever read around a candidate maximum of its neighbour, as its
// filled entries would be (the same scalar steps, 0 where the filter does not fit).
template <typename Sum>
Neighbourhood neighbourhoodOf(const IntegralView<Sum>& sums, const Layer& layer, int kx, int ky) {
    Neighbourhood n;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int x = kx + dx;
            const int y = ky + dy;
            float& v = n.at[dy + 1][dx + 1];
            if (layer.filled)
                v = layer.det.at<float>(y, x);
            else if (x >= layer.cols.start && x < layer.cols.end && y >= layer.rows.start && y < layer.rows.end)
                v = determinant(hessianAt(sums.at(layer.grid.pixel(x), layer.grid.pixel(y)), layer.filter));
            else
                v = 0.0f;
        }
    return n;
}

bool isStrictMaximum(const Neighbourhood& n, float value, bool middle) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            if (middle && dx == 0 && dy == 0) continue;
            if (n(dx, dy) >= value) return false;
        }
    return true;
}

// The peak of the quadratic through the 3 x 3 x 3 neighbourhood, as offsets in
// samples (x, y) and layers (scale) from the centre; false when it has none.
bool fitPeak(const Neighbourhood& m, const Neighbourhood& below, const Neighbourhood& above, cv::Vec3d& offset) {
    const auto at = [](const Neighbourhood& n, int dx, int dy) { return static_cast<double>(n(dx, dy)); };
    const double centre = at(m, 0, 0);
    const cv::Vec3d gradient((at(m, 1, 0) - at(m, -1, 0)) / 2, (at(m, 0, 1) - at(m, 0, -1)) / 2,
                             (at(above, 0, 0) - at(below, 0, 0)) / 2);
    const double dxx = at(m, 1, 0) + at(m, -1, 0) - 2 * centre;
    const double dyy = at(m, 0, 1) + at(m, 0, -1) - 2 * centre;
    const double dss = at(above, 0, 0) + at(below, 0, 0) - 2 * centre;
    const double dxy = (at(m, 1, 1) - at(m, -1, 1) - at(m, 1, -1) + at(m, -1, -1)) / 4;
    const double dxs = (at(above, 1, 0) - at(above, -1, 0) - at(below, 1, 0) + at(below, -1, 0)) / 4;
    const double dys = (at(above, 0, 1) - at(above, 0, -1) - at(below, 0, 1) + at(below, 0, -1)) / 4;
    const cv::Matx33d hessian(dxx, dxy, dxs, dxy, dyy, dys, dxs, dys, dss);
    if (!cv::solve(hessian, -gradient, offset, cv::DECOMP_LU)) return false;
    return std::abs(offset[0]) <= kMaxOffset && std::abs(offset[1]) <= kMaxOffset &&
           std::abs(offset[2]) <= kMaxOffset;
}

int laplacianSign(const Hessian& h) {
    const float trace = h.dxx + h.dyy;
    return (trace > 0.0f) - (trace < 0.0f);
}

// The largest float not above threshold, so that a float is above the one
// exactly when it is above the other.
float floatAtMost(double threshold) {
    const float f = static_cast<float>(threshold);
    return static_cast<double>(f) > threshold ? std::nextafter(f, -std::numeric_limits<float>::infinity()) : f;
}

// The full test of a sample that is above the limit and its row neighbours.
template <typename Sum>
void examineCandidate(const IntegralView<Sum>& sums, const ScaleTriple& t, int kx, int ky, float value,
                      std::vector<cv::KeyPoint>& found) {
    const Layer& m = *t.middle;
    const Neighbourhood middle = neighbourhoodOf(sums, m, kx, ky);
    if (!isStrictMaximum(middle, value, true)) return;
    const Neighbourhood below = neighbourhoodOf(sums, *t.below, kx, ky);
    if (!isStrictMaximum(below, value, false)) return;
    const Neighbourhood above = neighbourhoodOf(sums, *t.above, kx, ky);
    if (!isStrictMaximum(above, value, false)) return;
    cv::Vec3d offset;
    if (!fitPeak(middle, below, above, offset)) return;
    const int sizeStep = kFilterSizeStep << m.octave;
    const double shift = m.grid.phase + m.filter.centreShift;
    const cv::Point2f pt(static_cast<float>((kx + offset[0]) * m.grid.step + shift),
                         static_cast<float>((ky + offset[1]) * m.grid.step + shift));
    const float size = static_cast<float>(cvRound(m.filter.size + offset[2] * sizeStep));
    const Hessian h = hessianAt(sums.at(m.grid.pixel(kx), m.grid.pixel(ky)), m.filter);
    found.emplace_back(pt, size, -1.0f, value, m.octave, laplacianSign(h));
}

template <typename Sum>
void collectMaxima(const IntegralView<Sum>& sums, const ScaleTriple& t, cv::Range rows, double threshold,
                   std::vector<cv::KeyPoint>& found) {
    const Layer& m = *t.middle;
    const float limit = floatAtMost(threshold);
    const int kxBegin = t.above->cols.start + 1;
    const int kxEnd = t.above->cols.end - 1;
    for (int ky = rows.start; ky < rows.end; ++ky) {
        const float* row = m.det.ptr<float>(ky);
        int kx = kxBegin;
#if CV_SIMD128
        // Most samples fail the first three tests; four at a time skip them, in
        // the same order the scalar loop below would find the rest.
        constexpr int kLanes = simd::lanes<cv::v_float32x4>;
        const cv::v_float32x4 limits = cv::v_setall_f32(limit);
        for (; kx + kLanes <= kxEnd; kx += kLanes) {
            const cv::v_float32x4 value = cv::v_load(row + kx);
            const cv::v_float32x4 aboveLeft = cv::v_gt(value, cv::v_load(row + kx - 1));
            const cv::v_float32x4 aboveRight = cv::v_gt(value, cv::v_load(row + kx + 1));
            const cv::v_float32x4 pass = cv::v_and(cv::v_and(cv::v_gt(value, limits), aboveLeft), aboveRight);
            if (!cv::v_check_any(pass)) continue;
            for (int k = kx; k < kx + kLanes; ++k)
                if ((row[k] > limit) & (row[k] > row[k - 1]) & (row[k] > row[k + 1]))
                    examineCandidate(sums, t, k, ky, row[k], found);
        }
#endif
        for (; kx < kxEnd; ++kx) {
            const float value = row[kx];
            // One branch for the common rejections, which come in no pattern a
            // branch predictor could learn; the full test only for what passes.
            const bool candidate = (value > limit) & (value > row[kx - 1]) & (value > row[kx + 1]);
            if (candidate) examineCandidate(sums, t, kx, ky, value, found);
        }
    }
}

template <typename Sum>
std::vector<cv::KeyPoint> findMaxima(const IntegralView<Sum>& sums, const DetectorParams& params) {
    const int layersPerOctave = params.nOctaveLayers + 2;
    std::vector<std::vector<Layer>> octaves;
    for (int o = 0; o < params.nOctaves; ++o) {
        std::vector<Layer> layers = makeOctave(o, layersPerOctave, sums.imageSize, sums.stride);
        if (layers.size() < 3) break;  // no layer with neighbours on both sides, here or above
        // The outer layers are only neighbours, read around a few candidates:
        // neighbourhoodOf works them out there instead of over the whole grid.
        layers.front().filled = false;
        layers.back().filled = false;
        octaves.push_back(std::move(layers));
    }
    if constexpr (std::is_same_v<Sum, int>) {
        // Kept on each thread from call to call, as the determinants are.
        static const per_thread::Store<std::vector<std::vector<int>>> planeStorages;
        std::vector<std::vector<int>>& planeStorage = planeStorages.get();
        if (planeStorage.size() < octaves.size()) planeStorage.resize(octaves.size());
        for (size_t o = 0; o < octaves.size(); ++o) prepareVectorisedReads(sums, octaves[o], planeStorage[o]);
    }

    std::vector<Layer*> allLayers;
    std::vector<RowTask> fillTasks;
    for (auto& octave : octaves)
        for (Layer& layer : octave) {
            if (!layer.filled) continue;
            addRowTasks(fillTasks, static_cast<int>(allLayers.size()), layer.rows);
            allLayers.push_back(&layer);
        }
    placeDeterminants(allLayers);
    cv::parallel_for_(cv::Range(0, static_cast<int>(fillTasks.size())), [&](const cv::Range& range) {
        for (int i = range.start; i < range.end; ++i)
            fillDeterminants(sums, *allLayers[fillTasks[i].layer], fillTasks[i].rows);
    });

    std::vector<ScaleTriple> triples;
    std::vector<RowTask> searchTasks;
    for (const auto& octave : octaves)
        for (size_t i = 1; i + 1 < octave.size(); ++i) {
            const ScaleTriple t{&octave[i - 1], &octave[i], &octave[i + 1]};
            // The 3 x 3 neighbourhood must lie where even the largest of the three filters fits.
            const cv::Range rows(t.above->rows.start + 1, t.above->rows.end - 1);
            if (rows.start < rows.end) addRowTasks(searchTasks, static_cast<int>(triples.size()), rows);
            triples.push_back(t);
        }
    // Each task fills its own list; joining them in task order keeps the result
    // the same whatever the threads.
    std::vector<std::vector<cv::KeyPoint>> found(searchTasks.size());
    cv::parallel_for_(cv::Range(0, static_cast<int>(searchTasks.size())), [&](const cv::Range& range) {
        for (int i = range.start; i < range.end; ++i)
            collectMaxima(sums, triples[searchTasks[i].layer], searchTasks[i].rows, params.hessianThreshold,
                          found[i]);
    });
    std::vector<cv::KeyPoint> keypoints;
    for (const auto& part : found) keypoints.insert(keypoints.end(), part.begin(), part.end());
    return keypoints;
}

}  // namespace

int filterSize(int octave, int layer) { return (kFirstFilterSize + kFilterSizeStep * layer) << octave; }

std::vector<cv::KeyPoint> findHessianMaxima(const cv::Mat& integral, const DetectorParams& params) {
    return withIntegral(integral, [&](const auto& sums) { return findMaxima(sums, params); });
}

cv::Mat layerDeterminants(const cv::Mat& integral, int octave, int layer, bool vectorised) {
    return withIntegral(integral, [&](const auto& sums) {
        std::vector<Layer> layers = makeOctave(octave, layer + 1, sums.imageSize, sums.stride);
        if (static_cast<int>(layers.size()) <= layer) return cv::Mat();
        std::vector<int> planeStorage;
        if constexpr (std::is_same_v<std::decay_t<decltype(sums)>, IntegralView<int>>)
            prepareVectorisedReads(sums, layers, planeStorage);
        Layer& chosen = layers[layer];
        chosen.det.create(chosen.samples, CV_32F);
        zeroOutside(chosen.det, chosen.cols, chosen.rows);
        fillDeterminants(sums, chosen, chosen.rows, vectorised);
        return chosen.det;
    });
}

}  // namespace features::detail
