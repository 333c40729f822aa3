// Detector after Bay et al., "SURF: Speeded Up Robust Features" (ECCV 2006,
// CVIU 2008): box filters approximate the Gaussian second derivatives, their
// responses form a scale space sampled more coarsely per octave, and the blobs
// are the strict 3 x 3 x 3 maxima of the Hessian determinant in it.

#include "surf_detector.hpp"

#include "box_sums.hpp"

#include <opencv2/core/hal/intrin.hpp>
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

HessianFilter makeFilter(int size, int stride) {
    const int origin = -(size / 2);  // the filter's first row and column, from the sample pixel
    const auto at = [&](int corner) { return origin + cvRound(corner * size / double(kFirstFilterSize)); };
    const int lobe = size / 3;
    const int sideBegin = at(kLobeSideBegin);
    const int sideEnd = at(kLobeSideEnd);
    HessianFilter f;
    f.size = size;
    f.yyAll = makeBox(sideBegin, origin, sideEnd, origin + size, stride);
    f.yyMiddle = makeBox(sideBegin, origin + lobe, sideEnd, origin + 2 * lobe, stride);
    f.xxAll = makeBox(origin, sideBegin, origin + size, sideEnd, stride);
    f.xxMiddle = makeBox(origin + lobe, sideBegin, origin + 2 * lobe, sideEnd, stride);
    const int nearBegin = at(kXyNearBegin);
    const int nearEnd = at(kXyNearEnd);
    const int farBegin = at(kXyFarBegin);
    const int farEnd = at(kXyFarEnd);
    f.xyTopLeft = makeBox(nearBegin, nearBegin, nearEnd, nearEnd, stride);
    f.xyTopRight = makeBox(farBegin, nearBegin, farEnd, nearEnd, stride);
    f.xyBottomLeft = makeBox(nearBegin, farBegin, nearEnd, farEnd, stride);
    f.xyBottomRight = makeBox(farBegin, farBegin, farEnd, farEnd, stride);
    // The corners scale symmetrically, so the four Dxy squares have one area.
    f.lobeScale = 1.0f / static_cast<float>(lobe * (sideEnd - sideBegin));
    f.xyScale = 1.0f / static_cast<float>((nearEnd - nearBegin) * (nearEnd - nearBegin));
    f.reachBefore = size / 2;
    f.reachAfter = size - size / 2;
    f.centreShift = static_cast<float>((size - 1) / 2.0 - size / 2);
    return f;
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
        layers.push_back({octave, grid, filter, grid.fitting(image.width, filter), grid.fitting(image.height, filter),
                          samples, true, cv::Mat()});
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
// Four neighbouring samples' entries at a box corner: contiguous on a grid of
// step 1, every other entry on one of step 2.
template <int kStep>
CV_ALWAYS_INLINE cv::v_int32x4 loadCorner(const int* p) {
    if constexpr (kStep == 1) {
        return cv::v_load(p);
    } else {
        cv::v_int32x4 even, odd;
        cv::v_load_deinterleave(p, even, odd);
        return even;
    }
}

template <int kStep>
CV_ALWAYS_INLINE cv::v_int32x4 boxSum4(const int* centre, const Box& box) {
    return loadCorner<kStep>(centre + box.bottomRight) - loadCorner<kStep>(centre + box.topRight) -
           loadCorner<kStep>(centre + box.bottomLeft) + loadCorner<kStep>(centre + box.topLeft);
}

// hessianAt and determinant for four samples at once. Exact integer box sums,
// then the same float operations in the same order as the scalar code, so every
// determinant is bit for bit the scalar one (written by hand because OpenCV has
// no box-filter Hessian; the universal intrinsics give SSE and NEON from one source).
template <int kStep>
int fillDeterminantRowSimd(const IntegralView<int>& sums, const Layer& layer, int ky, float* out) {
    constexpr int kLanes = cv::v_int32x4::nlanes;
    const HessianFilter& f = layer.filter;
    const cv::v_float32x4 lobeScale = cv::v_setall_f32(f.lobeScale);
    const cv::v_float32x4 xyScale = cv::v_setall_f32(f.xyScale);
    const cv::v_float32x4 xyWeight = cv::v_setall_f32(kDxyWeight);
    const int y = layer.grid.pixel(ky);
    int kx = layer.cols.start;
    for (; kx + kLanes <= layer.cols.end; kx += kLanes) {
        const int* centre = sums.at(layer.grid.pixel(kx), y);
        const cv::v_int32x4 xxMiddle = boxSum4<kStep>(centre, f.xxMiddle);
        const cv::v_int32x4 yyMiddle = boxSum4<kStep>(centre, f.yyMiddle);
        const cv::v_int32x4 xx = boxSum4<kStep>(centre, f.xxAll) - (xxMiddle + xxMiddle + xxMiddle);
        const cv::v_int32x4 yy = boxSum4<kStep>(centre, f.yyAll) - (yyMiddle + yyMiddle + yyMiddle);
        const cv::v_int32x4 xy = boxSum4<kStep>(centre, f.xyTopLeft) + boxSum4<kStep>(centre, f.xyBottomRight) -
                                 boxSum4<kStep>(centre, f.xyTopRight) - boxSum4<kStep>(centre, f.xyBottomLeft);
        const cv::v_float32x4 dxx = cv::v_cvt_f32(xx) * lobeScale;
        const cv::v_float32x4 dyy = cv::v_cvt_f32(yy) * lobeScale;
        const cv::v_float32x4 weighted = xyWeight * (cv::v_cvt_f32(xy) * xyScale);
        cv::v_store(out + kx, dxx * dyy - weighted * weighted);
    }
    return kx;
}
#endif

// Gives every layer's det its memory, zeroed outside where the filter fits. The
// memory is kept on each thread from call to call: a frame's layers take
// megabytes, and fresh pages for them every frame cost more than filling them.
void placeDeterminants(const std::vector<Layer*>& layers) {
    static thread_local std::vector<float> storage;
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
        // Grids coarser than 2 are a small share of the work and stay scalar.
        if constexpr (std::is_same_v<Sum, int>) {
            if (vectorised && layer.grid.step == 1)
                kx = fillDeterminantRowSimd<1>(sums, layer, ky, out);
            else if (vectorised && layer.grid.step == 2)
                kx = fillDeterminantRowSimd<2>(sums, layer, ky, out);
        }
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
        constexpr int kLanes = cv::v_float32x4::nlanes;
        const cv::v_float32x4 limits = cv::v_setall_f32(limit);
        for (; kx + kLanes <= kxEnd; kx += kLanes) {
            const cv::v_float32x4 value = cv::v_load(row + kx);
            const cv::v_float32x4 pass =
                (value > limits) & (value > cv::v_load(row + kx - 1)) & (value > cv::v_load(row + kx + 1));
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
        Layer& chosen = layers[layer];
        chosen.det.create(chosen.samples, CV_32F);
        zeroOutside(chosen.det, chosen.cols, chosen.rows);
        fillDeterminants(sums, chosen, chosen.rows, vectorised);
        return chosen.det;
    });
}

}  // namespace features::detail
