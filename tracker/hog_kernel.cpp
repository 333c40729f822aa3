// How the patch is described, in one pass down its 16 rows of cells:
//  1. Gradient of each pixel row of a cell row on the square roots of the grey
//     levels (edges mirrored), its magnitude, its angle (OpenCV's own fast atan, so
//     the bins are the general code's), the two bins it falls between and the share
//     of each.
//  2. Down the columns: each pixel adds its two shares, weighted by the vertical
//     part of the block weight, into the column sums of the blocks that cover its
//     row (a pixel row lies in two block rows; each block holds it in one or two
//     cells). A block row is done when the cell row below it has been added.
//  3. Across: each block's 2 x 2 cells sum 16 columns under the horizontal part of
//     the weight; L2-Hys normalisation; the block is copied into every window that
//     holds it.
// The Gaussian block weight is separable, so both parts together give the general
// code's weight up to float rounding.

#include "hog_kernel.hpp"

#include "per_thread.hpp"
#include "universal_intrinsics.hpp"

#include <opencv2/core/hal/hal.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace hog {
namespace {

constexpr int kSide = kPatchSide;
constexpr int kCellSide = 8;
constexpr int kBlockSide = 16;
constexpr int kCellsPerBlockSide = kBlockSide / kCellSide;
constexpr int kBins = 9;
constexpr int kBlockValues = kCellsPerBlockSide * kCellsPerBlockSide * kBins;  // 36
constexpr int kCellRows = kSide / kCellSide;                                    // 16
constexpr int kBlocksAcross = kCellRows - 1;  // blocks at a stride of one cell: 15 across, 15 down
constexpr int kWindowCount = 3;
constexpr int kWindowBlocksAcross = 7;
constexpr int kWindowBlocksDown = kBlocksAcross;
constexpr int kWindowStrideBlocks = 4;  // 32 pixels
constexpr int kWindowValues = kWindowBlocksAcross * kWindowBlocksDown * kBlockValues;
static_assert(kWindowCount * kWindowValues == kPatchDescriptorLength);
static_assert((kWindowCount - 1) * kWindowStrideBlocks + kWindowBlocksAcross == kBlocksAcross);

constexpr float kClip = 0.2f;                       // L2-Hys clipping threshold
constexpr float kFirstBias = kBlockValues * 0.1f;   // the general code's regulariser before clipping
constexpr float kSecondBias = 1e-3f;                // and after
constexpr double kPi = 3.14159265358979323846;
const float kAngleScale = static_cast<float>(kBins / kPi);  // unsigned: 180 degrees over 9 bins

constexpr int kPixelsPerCellRow = kCellSide * kSide;
constexpr int kPadded = kSide + 2;  // one mirrored pixel each side
// Column sums of a block row: per column, 10 bins (0 to 8, then 9 standing for
// bin 0 again, so that a pixel's two bins are always neighbours), each bin as the
// pair (upper cell, lower cell): five vectors. A pixel adds to both cells of both
// its bins as one vector of four.
constexpr int kColumnBins = kBins + 1;
constexpr int kWrappedBin = kBins;
constexpr int kColumnFloats = kColumnBins * kCellsPerBlockSide;
constexpr int kColumnVectors = kColumnFloats / simd::lanes<cv::v_float32x4>;
static_assert(kColumnFloats % simd::lanes<cv::v_float32x4> == 0);

// The two cell weights of a pixel at offset t (0..15) along one side of a block:
// linear between the two cell centres; beyond them, the share that would go to a
// cell outside the block is dropped.
struct AxisWeights {
    float cell[kBlockSide][kCellsPerBlockSide];
    int begin[kCellsPerBlockSide], end[kCellsPerBlockSide];  // the offsets where a cell's weight is not 0
};

struct Tables {
    float root[256];   // square-root gamma: a look-up is cheaper than a vector square root here
    AxisWeights axis;  // Gaussian part times cell part, the same down and across
};

Tables makeTables() {
    Tables tables{};
    for (int level = 0; level < 256; ++level) tables.root[level] = std::sqrt(static_cast<float>(level));
    const float sigma = static_cast<float>((kBlockSide + kBlockSide) / 8.0);  // the automatic window sigma
    const float scale = 1.f / (sigma * sigma * 2);
    for (int t = 0; t < kBlockSide; ++t) {
        const float offset = t - kBlockSide * 0.5f;
        const float gauss = std::exp(-offset * offset * scale);
        const float position = (t + 0.5f) / kCellSide - 0.5f;
        const int first = static_cast<int>(std::floor(position));
        const float share = position - first;
        for (int c = 0; c < kCellsPerBlockSide; ++c) {
            const float weight = c == first ? 1.f - share : (c == first + 1 ? share : 0.f);
            tables.axis.cell[t][c] = gauss * weight;
        }
    }
    for (int c = 0; c < kCellsPerBlockSide; ++c) {
        int t = 0;
        while (tables.axis.cell[t][c] == 0.f) ++t;
        tables.axis.begin[c] = t;
        while (t < kBlockSide && tables.axis.cell[t][c] != 0.f) ++t;
        tables.axis.end[c] = t;
    }
    return tables;
}

const Tables& tables() {
    static const Tables built = makeTables();
    return built;
}

struct Workspace {
    float root[kPadded * kPadded];  // square roots of the patch with its mirrored edge
    float dx[kPixelsPerCellRow], dy[kPixelsPerCellRow];
    float magnitude[kPixelsPerCellRow], angle[kPixelsPerCellRow];
    float shares[2 * kPixelsPerCellRow];  // per pixel: its share of its lower bin, of the next
    int offset[kPixelsPerCellRow];  // where its lower bin lies in the column sums of its row
    float columns[2][kSide * kColumnFloats];  // two block rows in progress: even and odd
    float blocks[kBlocksAcross][kBlockValues];
};

// On the heap, once per thread: about 130 kB, too much for a worker thread's stack
// and for static thread-local storage in every thread of the process.
Workspace& workspace() {
    static const per_thread::Store<Workspace> spaces;
    return spaces.get();
}

int mirror(int i) { return i < 0 ? -i : (i >= kSide ? 2 * kSide - 2 - i : i); }

void takeRoots(const cv::Mat& patch, float* root) {
    const float* lut = tables().root;
    for (int y = -1; y <= kSide; ++y) {
        const uchar* src = patch.ptr<uchar>(mirror(y));
        float* dst = root + (y + 1) * kPadded + 1;
        for (int x = 0; x < kSide; ++x) dst[x] = lut[src[x]];
        dst[-1] = dst[1];
        dst[kSide] = dst[kSide - 2];
    }
}

// takeRoots with the edge from the picture around the view, where it has one:
// cv::HOGDescriptor::computeGradient's border, mirrored at the picture's edges only.
void takeRootsInPicture(const cv::Mat& view, float* root) {
    cv::Size whole;
    cv::Point offset;
    view.locateROI(whole, offset);
    const auto edge = [](int i, int at, int length) {
        return cv::borderInterpolate(i + at, length, cv::BORDER_REFLECT_101) - at;
    };
    const int left = edge(-1, offset.x, whole.width), right = edge(kSide, offset.x, whole.width);
    const float* lut = tables().root;
    for (int y = -1; y <= kSide; ++y) {
        // A row above or below the view is the picture's: reached through the view's step.
        const uchar* src = view.data + static_cast<std::ptrdiff_t>(edge(y, offset.y, whole.height)) * view.step[0];
        float* dst = root + (y + 1) * kPadded + 1;
        for (int x = 0; x < kSide; ++x) dst[x] = lut[src[x]];
        dst[-1] = lut[src[left]];
        dst[kSide] = lut[src[right]];
    }
}

// Step 1 for the eight pixel rows of cell row r. Written in universal intrinsics
// (SSE or NEON from one source): gcc leaves the binning scalar.
void gradients(const float* root, int r, Workspace& w) {
    constexpr int kLanes = simd::lanes<cv::v_float32x4>;
    static_assert(kSide % kLanes == 0);
    for (int v = 0; v < kCellSide; ++v) {
        const int y = r * kCellSide + v;
        const float* above = root + y * kPadded + 1;
        const float* here = above + kPadded;
        const float* below = here + kPadded;
        float* dx = w.dx + v * kSide;
        float* dy = w.dy + v * kSide;
        for (int x = 0; x < kSide; x += kLanes) {
            cv::v_store(dx + x, cv::v_sub(cv::v_load(here + x + 1), cv::v_load(here + x - 1)));
            cv::v_store(dy + x, cv::v_sub(cv::v_load(below + x), cv::v_load(above + x)));
        }
    }
    cv::hal::magnitude32f(w.dx, w.dy, w.magnitude, kPixelsPerCellRow);
    cv::hal::fastAtan32f(w.dy, w.dx, w.angle, kPixelsPerCellRow, false);
    const cv::v_float32x4 scale = cv::v_setall_f32(kAngleScale), half = cv::v_setall_f32(0.5f);
    const cv::v_float32x4 one = cv::v_setall_f32(1.f);
    const cv::v_int32x4 zero = cv::v_setzero_s32(), bins = cv::v_setall_s32(kBins);
    const cv::v_int32x4 firstColumns(0, kColumnFloats, 2 * kColumnFloats, 3 * kColumnFloats);
    for (int i = 0; i < kPixelsPerCellRow; i += kLanes) {
        const cv::v_float32x4 angle = cv::v_load(w.angle + i);
        const cv::v_float32x4 position = cv::v_sub(cv::v_mul(angle, scale), half);  // bin centres at whole numbers
        cv::v_int32x4 bin = cv::v_floor(position);
        const cv::v_float32x4 share = cv::v_sub(position, cv::v_cvt_f32(bin));
        const cv::v_float32x4 magnitude = cv::v_load(w.magnitude + i);
        cv::v_float32x4 first, second;  // per pixel: its share of its lower bin, of the next
        cv::v_zip(cv::v_mul(magnitude, cv::v_sub(one, share)), cv::v_mul(magnitude, share), first, second);
        cv::v_store(w.shares + 2 * i, first);
        cv::v_store(w.shares + 2 * i + kLanes, second);
        const cv::v_int32x4 wrapUp = cv::v_and(cv::v_lt(bin, zero), bins);
        const cv::v_int32x4 wrapDown = cv::v_and(cv::v_ge(bin, bins), bins);
        bin = cv::v_sub(cv::v_add(bin, wrapUp), wrapDown);
        const cv::v_int32x4 column = cv::v_add(cv::v_setall_s32(i % kSide * kColumnFloats), firstColumns);
        cv::v_store(w.offset + i, cv::v_add(column, cv::v_shl<1>(bin)));
        static_assert(kCellsPerBlockSide == 2);
    }
}

inline void addTo(int, const cv::v_float32x4&) {}

template <typename... Rest>
void addTo(int offset, const cv::v_float32x4& spread, float* columns, const cv::v_float32x4& weights, Rest... rest) {
    cv::v_store(columns + offset, cv::v_add(cv::v_load(columns + offset), cv::v_mul(spread, weights)));
    addTo(offset, spread, rest...);
}

// One pixel row into the column sums of one or two block rows.
template <typename... Targets>
void addRow(const float* shares, const int* offsets, Targets... targets) {
    for (int x = 0; x < kSide; ++x) {
        const cv::v_float32x4 pair = cv::v_load_low(shares + 2 * x);
        cv::v_float32x4 spread, unused;
        cv::v_zip(pair, pair, spread, unused);  // (lower bin's share twice, next bin's twice)
        addTo(offsets[x], spread, targets...);
    }
}

// Step 2 for cell row r: its rows are the top half of block row r and the bottom
// half of block row r - 1. Of the four (block row, cell) pairs a row could feed,
// the general code's weights give three: the far cell of a block gets nothing
// from the outer quarter rows. So each row feeds both cells of one block row and
// one cell of the other. Block rows -1 and 15 do not exist: the first and last
// cell rows feed only the block row they have.
void addColumns(int r, Workspace& w) {
    const AxisWeights& axis = tables().axis;
    const int top = r % 2, bottom = (r + 1) % 2;  // slots of block rows r and r - 1
    for (int v = 0; v < kCellSide; ++v) {
        const float upper = axis.cell[v][0], lower = axis.cell[v][1];  // in block row r
        const float upperBelow = axis.cell[v + kCellSide][0], lowerBelow = axis.cell[v + kCellSide][1];  // in r - 1
        const bool nearTop = v < kCellSide / 2;
        float* const both = w.columns[nearTop ? bottom : top];
        float* const one = w.columns[nearTop ? top : bottom];
        // Lanes: (bin, upper), (bin, lower), (next bin, upper), (next bin, lower).
        const cv::v_float32x4 bothWeights = nearTop ? cv::v_float32x4(upperBelow, lowerBelow, upperBelow, lowerBelow)
                                                    : cv::v_float32x4(upper, lower, upper, lower);
        const cv::v_float32x4 oneWeights =
            nearTop ? cv::v_float32x4(upper, 0.f, upper, 0.f) : cv::v_float32x4(0.f, lowerBelow, 0.f, lowerBelow);
        const float* shares = w.shares + 2 * v * kSide;
        const int* offsets = w.offset + v * kSide;
        const bool bothExist = r > 0 && r < kBlocksAcross;
        const bool bothIsAbove = nearTop;  // both feeds block row r - 1
        if (bothExist)
            addRow(shares, offsets, both, bothWeights, one, oneWeights);
        else if ((r == 0) == bothIsAbove)  // only one's block row exists
            addRow(shares, offsets, one, oneWeights);
        else
            addRow(shares, offsets, both, bothWeights);
    }
}

// The sum of squares of a block's 36 values, in two sets of four lanes.
float sumOfSquares(const float* hist) {
    constexpr int kLanes = simd::lanes<cv::v_float32x4>;
    static_assert(kBlockValues % (2 * kLanes) == kLanes);
    cv::v_float32x4 even = cv::v_setzero_f32(), odd = even;
    int i = 0;
    for (; i + 2 * kLanes <= kBlockValues; i += 2 * kLanes) {
        const cv::v_float32x4 a = cv::v_load(hist + i), b = cv::v_load(hist + i + kLanes);
        even = cv::v_muladd(a, a, even);
        odd = cv::v_muladd(b, b, odd);
    }
    const cv::v_float32x4 last = cv::v_load(hist + i);
    return cv::v_reduce_sum(cv::v_add(cv::v_muladd(last, last, even), odd));
}

// 1 / (sqrt(sum) + bias) for each of count sums, four at a time: the same correctly
// rounded operations as the scalar expression, with the blocks' latencies overlapped.
void scalesFromSums(const float* sums, float bias, int count, float* scales) {
    constexpr int kLanes = simd::lanes<cv::v_float32x4>;
    const cv::v_float32x4 one = cv::v_setall_f32(1.f), biases = cv::v_setall_f32(bias);
    int i = 0;
    for (; i + kLanes <= count; i += kLanes)
        cv::v_store(scales + i, cv::v_div(one, cv::v_add(cv::v_sqrt(cv::v_load(sums + i)), biases)));
    for (; i < count; ++i) scales[i] = 1.f / (std::sqrt(sums[i]) + bias);
}

// L2-Hys on a row of blocks: scale to unit length (with the general code's
// regularisers), clip, scale again. Each step runs over the whole row so that the
// blocks' sums, roots and divisions overlap.
void normaliseRow(float (*blocks)[kBlockValues], int count) {
    constexpr int kLanes = simd::lanes<cv::v_float32x4>;
    float sums[kBlocksAcross], scales[kBlocksAcross];
    for (int b = 0; b < count; ++b) sums[b] = sumOfSquares(blocks[b]);
    scalesFromSums(sums, kFirstBias, count, scales);
    const cv::v_float32x4 clip = cv::v_setall_f32(kClip);
    for (int b = 0; b < count; ++b) {
        const cv::v_float32x4 scale = cv::v_setall_f32(scales[b]);
        float* hist = blocks[b];
        for (int i = 0; i < kBlockValues; i += kLanes)
            cv::v_store(hist + i, cv::v_min(cv::v_mul(cv::v_load(hist + i), scale), clip));
        sums[b] = sumOfSquares(hist);
    }
    scalesFromSums(sums, kSecondBias, count, scales);
    for (int b = 0; b < count; ++b) {
        const cv::v_float32x4 rescale = cv::v_setall_f32(scales[b]);
        float* hist = blocks[b];
        for (int i = 0; i < kBlockValues; i += kLanes) cv::v_store(hist + i, cv::v_mul(cv::v_load(hist + i), rescale));
    }
}

// The two vertical cells of one horizontal cell of block bx: sums over the block's
// columns under the horizontal weights.
void sumCellPair(const float* columns, int bx, int cx, float* hist) {
    const AxisWeights& axis = tables().axis;
    constexpr int kLanes = simd::lanes<cv::v_float32x4>;
    const float* block = columns + bx * kCellSide * kColumnFloats;
    cv::v_float32x4 sums[kColumnVectors];
    for (auto& part : sums) part = cv::v_setzero_f32();
    for (int t = axis.begin[cx]; t < axis.end[cx]; ++t) {
        const cv::v_float32x4 weight = cv::v_setall_f32(axis.cell[t][cx]);
        const float* column = block + t * kColumnFloats;
        for (int part = 0; part < kColumnVectors; ++part)
            sums[part] = cv::v_muladd(cv::v_load(column + part * kLanes), weight, sums[part]);
    }
    float bins[kColumnBins][kCellsPerBlockSide];
    for (int part = 0; part < kColumnVectors; ++part) cv::v_store(&bins[0][0] + part * kLanes, sums[part]);
    for (int cy = 0; cy < kCellsPerBlockSide; ++cy) {
        float* cell = hist + (cx * kCellsPerBlockSide + cy) * kBins;
        for (int b = 0; b < kBins; ++b) cell[b] = bins[b][cy];
        cell[0] += bins[kWrappedBin][cy];
    }
}

// Step 3 for block row by, whose column sums are complete. A block's values are
// ordered cell by cell, cells column by column (x outer), 9 bins each. Each loop
// runs over the whole row, so that the blocks' work overlaps.
void finishBlockRow(int by, Workspace& w, float* out) {
    const int slot = by % 2;
    for (int bx = 0; bx < kBlocksAcross; ++bx)
        for (int cx = 0; cx < kCellsPerBlockSide; ++cx) sumCellPair(w.columns[slot], bx, cx, w.blocks[bx]);
    normaliseRow(w.blocks, kBlocksAcross);
    // Windows list their blocks column by column, top to bottom.
    for (int bx = 0; bx < kBlocksAcross; ++bx)
        for (int window = 0; window < kWindowCount; ++window) {
            const int column = bx - window * kWindowStrideBlocks;
            if (column < 0 || column >= kWindowBlocksAcross) continue;
            std::copy(w.blocks[bx], w.blocks[bx] + kBlockValues,
                      out + window * kWindowValues + (column * kWindowBlocksDown + by) * kBlockValues);
        }
}

}  // namespace

bool fitsPatchKernel(const cv::HOGDescriptor& d) {
    return d.winSize == cv::Size(64, 128) && d.blockSize == cv::Size(kBlockSide, kBlockSide) &&
           d.blockStride == cv::Size(kCellSide, kCellSide) && d.cellSize == cv::Size(kCellSide, kCellSide) &&
           d.nbins == kBins && d.getWinSigma() == (kBlockSide + kBlockSide) / 8.0 &&
           d.histogramNormType == cv::HOGDescriptor::L2Hys && static_cast<float>(d.L2HysThreshold) == kClip &&
           d.gammaCorrection && !d.signedGradient;
}

namespace {

// The three steps for each cell row, from the patch's square roots in w.root.
void describeRoots(Workspace& w, float* out) {
    for (int r = 0; r < kCellRows; ++r) {
        std::memset(w.columns[r % 2], 0, sizeof w.columns[0]);  // block row r starts here
        gradients(w.root, r, w);
        addColumns(r, w);
        if (r > 0) finishBlockRow(r - 1, w, out);
    }
}

}  // namespace

void describePatch(const cv::Mat& patch, float* out) {
    CV_Assert(patch.type() == CV_8UC1 && patch.rows == kSide && patch.cols == kSide);
    Workspace& w = workspace();
    takeRoots(patch, w.root);
    describeRoots(w, out);
}

void describeViewInPicture(const cv::Mat& view, float* out) {
    CV_Assert(view.type() == CV_8UC1 && view.rows == kSide && view.cols == kSide);
    Workspace& w = workspace();
    takeRootsInPicture(view, w.root);
    describeRoots(w, out);
}

// Written in universal intrinsics: cv::norm's L1 of two float arrays is a scalar loop.
double sumOfAbsoluteDifferences(const float* a, const float* b, int n) {
    int i = 0;
    double sum = 0;
#if CV_SIMD128_64F
    constexpr int kLanes = simd::lanes<cv::v_float32x4>;
    constexpr int kChains = 4;  // independent sums, so the adds' latency overlaps
    cv::v_float64x2 sums[kChains];
    for (auto& part : sums) part = cv::v_setzero_f64();
    for (; i + 2 * kLanes <= n; i += 2 * kLanes) {
        const cv::v_float32x4 first = cv::v_abs(cv::v_sub(cv::v_load(a + i), cv::v_load(b + i)));
        const cv::v_float32x4 second = cv::v_abs(cv::v_sub(cv::v_load(a + i + kLanes), cv::v_load(b + i + kLanes)));
        sums[0] = cv::v_add(sums[0], cv::v_cvt_f64(first));
        sums[1] = cv::v_add(sums[1], cv::v_cvt_f64_high(first));
        sums[2] = cv::v_add(sums[2], cv::v_cvt_f64(second));
        sums[3] = cv::v_add(sums[3], cv::v_cvt_f64_high(second));
    }
    sum = cv::v_reduce_sum(cv::v_add(cv::v_add(sums[0], sums[1]), cv::v_add(sums[2], sums[3])));
#endif
    for (; i < n; ++i) sum += std::abs(a[i] - b[i]);
    return sum;
}

}  // namespace hog
