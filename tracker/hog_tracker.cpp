// HOG template search: a dragged region of at least 64 x 64 becomes the template;
// every later frame outlines, in "hog", the band windows that look like it.

#include "hog_tracker.hpp"

#include "gui.hpp"
#include "hog_kernel.hpp"
#include "per_thread.hpp"
#include "selection.hpp"
#include "trackbar.hpp"

#include <opencv2/imgproc.hpp>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace {

const char* const kHogWindow = "hog";
const char* const kBgrWindow = "bgr";
const char* const kThresholdTrackbar = "threshold";
constexpr int kThresholdMaximum = 255;
constexpr double kThresholdScale = 1000.0;  // the trackbar counts thousandths

const cv::Size kBlurSize(5, 5);
constexpr int kMinTemplateSide = 64;
// Three default 64 x 128 windows side by side, so every descriptor has the same length.
const cv::Size kPatchSize(hog::kPatchSide, hog::kPatchSide);
const cv::Size kPatchWindowStride(32, 32);
const cv::Size kPatchPadding(0, 0);

constexpr int kWindowStep = 10;
constexpr int kBandHalfHeight = kWindowStep * kWindowStep / 2;
constexpr int kChunk = 10;  // window positions a thread takes at a time

constexpr double kBestOnlyBelow = 0.0001;
constexpr double kNoBest = 100000.0;
constexpr double kBestAcceptedBelow = 5.0;

const cv::Scalar kMatchValue(255);
constexpr int kMatchThickness = 2;

void markWindow(cv::Mat& mask, const cv::Rect& window) {
    cv::rectangle(mask, window, kMatchValue, kMatchThickness, cv::LINE_8, 0);
}

// A selection may reach beyond the picture (a release outside the window): only
// the part inside is described, and a part under 64 x 64 makes no template.
void takeTemplate(const cv::Mat& grey) {
    hogTemplateRect = clipToFrame(hogTemplateRect, grey);
    if (hogTemplateRect.width < kMinTemplateSide || hogTemplateRect.height < kMinTemplateSide) return;
    hogBandRow = hogTemplateRect.y;
    computePatchDescriptor(grey(hogTemplateRect), hogTemplate);
    hogTemplateReady = true;
}

void searchAndCount(cv::Mat& grey) {
    if (!hogTemplateReady) return;
    const cv::Mat mask = searchHogWindows(grey, hogThreshold / kThresholdScale);
    grey.setTo(kMatchValue, mask);
    std::cout << hogFrameCount << std::endl;
    ++hogFrameCount;
}

}  // namespace

void initHogTracker() {
    gui::namedWindow(kHogWindow, cv::WINDOW_AUTOSIZE);
    gui::namedWindow(kBgrWindow, cv::WINDOW_AUTOSIZE);
    gui::setMouseCallback(kBgrWindow, onMouse, nullptr);
    bindTrackbar(kThresholdTrackbar, kHogWindow, &hogThreshold, kThresholdMaximum);
}

void trackHog(cv::Mat& frame) {
    cv::Mat grey;
    processHogFrame(frame, grey);
    gui::imshow(kBgrWindow, frame);
    gui::imshow(kHogWindow, grey);
}

void processHogFrame(cv::Mat& frame, cv::Mat& grey) {
    cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
    cv::blur(grey, grey, kBlurSize, cv::Point(-1, -1), cv::BORDER_DEFAULT);
    switch (takeSelection(hogTemplateRect)) {
    case Selection::Fresh:
        takeTemplate(grey);
        break;
    case Selection::Dragging:
        drawLiveSelection(frame);
        break;
    case Selection::Taken:
        searchAndCount(grey);
        break;
    }
}

void computePatchDescriptor(const cv::Mat& region, cv::Mat& descriptor) {
    // Made once per thread, not once per window; kept as the HOG kernel keeps its workspace.
    static const per_thread::Store<cv::Mat> patches;
    cv::Mat& patch = patches.get();
    cv::resize(region, patch, kPatchSize, 0, 0, cv::INTER_LINEAR);
    if (hog::fitsPatchKernel(hogDescriptor)) {
        descriptor.create(hog::kPatchDescriptorLength, 1, CV_32F);
        hog::describePatch(patch, descriptor.ptr<float>());
        return;
    }
    std::vector<float> values;  // parameters of its own: the general code
    hogDescriptor.compute(patch, values, kPatchWindowStride, kPatchPadding, {});
    cv::Mat(values).copyTo(descriptor);
}

std::vector<cv::Rect> hogBandWindows(cv::Size frameSize) {
    std::vector<cv::Rect> windows;
    const cv::Size size = hogTemplateRect.size();
    if (size.empty()) return windows;  // a window of no pixels has no descriptor
    const cv::Rect frameRect(cv::Point(0, 0), frameSize);
    for (int y = hogBandRow - kBandHalfHeight; y < hogBandRow + kBandHalfHeight; y += kWindowStep)
        for (int x = 0; x < frameSize.width - size.width; x += kWindowStep) {
            const cv::Rect window(cv::Point(x, y), size);
            if ((window & frameRect) == window) windows.push_back(window);
        }
    return windows;
}

namespace {

// The L1 distance of two descriptors, by the vector loop when both are plain float
// columns of one length (always, unless hogDescriptor changed since the template).
double sumOfAbsoluteDifferences(const cv::Mat& a, const cv::Mat& b) {
    const bool plain = a.type() == CV_32F && b.type() == CV_32F && a.isContinuous() && b.isContinuous() &&
                       a.total() == b.total();
    if (!plain) return cv::norm(a, b, cv::NORM_L1);
    return hog::sumOfAbsoluteDifferences(a.ptr<float>(), b.ptr<float>(), static_cast<int>(a.total()));
}

}  // namespace

cv::Mat computeHogDistances(const cv::Mat& grey, const std::vector<cv::Rect>& windows) {
    // Checked here: an exception must not leave the parallel region.
    CV_Assert(grey.type() == CV_8UC1 && !hogTemplate.empty());
    const cv::Rect frameRect(0, 0, grey.cols, grey.rows);
    for (const cv::Rect& window : windows) CV_Assert(!window.empty() && (window & frameRect) == window);

    cv::Mat distanceMap = cv::Mat::zeros(grey.size(), CV_32F);
    const double elements = static_cast<double>(hogTemplate.total());
    const int count = static_cast<int>(windows.size());
    // One iteration per window rather than per band row, so every thread gets a share.
    // Each iteration writes only its own element of distanceMap. The threads only read
    // hogDescriptor; the patch kernel and compute keep their working memory per thread
    // and per call.
#pragma omp parallel
    {
        cv::Mat descriptor;  // this thread's, reused from window to window
#pragma omp for schedule(dynamic, kChunk)
        for (int i = 0; i < count; ++i) {
            const cv::Rect& window = windows[static_cast<size_t>(i)];
            computePatchDescriptor(grey(window), descriptor);
            const double sum = sumOfAbsoluteDifferences(hogTemplate, descriptor);
            distanceMap.at<float>(window.y, window.x) = static_cast<float>(sum / elements);
        }
    }
    return distanceMap;
}

namespace {

// The cells search's grid: hogDescriptor's blocks, 16 x 16 at a stride of 8, 36 values;
// a 64 x 128 window holds 7 x 15 of them, column by column; a patch's three windows
// lie 4 block steps apart.
constexpr int kBlockSide = 16;
constexpr int kBlockStep = 8;
constexpr int kBlockValues = 36;
constexpr int kWindowBlocksAcross = 7;
constexpr int kWindowBlocksDown = 15;
constexpr int kPatchWindows = 3;
constexpr int kWindowStrideBlocks = 4;
constexpr int kColumnValues = kWindowBlocksDown * kBlockValues;
constexpr double kPatchScale = hog::kPatchSide;

constexpr size_t kWindowValues = kWindowBlocksAcross * kWindowBlocksDown * kBlockValues;

bool hasDefaultBlocks(const cv::HOGDescriptor& d) {
    return d.winSize == cv::Size(64, 128) && d.blockSize == cv::Size(kBlockSide, kBlockSide) &&
           d.blockStride == cv::Size(kBlockStep, kBlockStep) && d.getDescriptorSize() == kWindowValues;
}

// The multiple of the block step nearest to the exact step scaled, ties to the smaller, at least one.
int scaledStep(int side) {
    const double scaled = kWindowStep * kPatchScale / side;
    return kBlockStep * std::max(1, static_cast<int>(std::ceil(scaled / kBlockStep - 0.5)));
}

// A place on the scaled band back in the frame: scaled * side / 128, rounded, halves up.
int unscaled(int scaled, int side) { return (scaled * side + hog::kPatchSide / 2) / hog::kPatchSide; }

}  // namespace

HogCellsLayout hogCellsLayout(cv::Size frameSize) {
    HogCellsLayout layout;
    const cv::Size size = hogTemplateRect.size();
    if (size.empty()) return layout;
    const int top = std::max(0, hogBandRow - kBandHalfHeight);
    const int bottom = std::min(frameSize.height, hogBandRow + kBandHalfHeight + size.height);
    if (bottom <= top || frameSize.width <= 0) return layout;
    layout.band = cv::Rect(0, top, frameSize.width, bottom - top);
    // As cv::resize works out the size for scale factors.
    layout.scaledSize = cv::Size(cv::saturate_cast<int>(layout.band.width * kPatchScale / size.width),
                                 cv::saturate_cast<int>(layout.band.height * kPatchScale / size.height));
    layout.step = cv::Size(scaledStep(size.width), scaledStep(size.height));
    const cv::Rect frameRect(cv::Point(0, 0), frameSize);
    for (int sy = 0; sy + hog::kPatchSide <= layout.scaledSize.height; sy += layout.step.height) {
        const int y = top + unscaled(sy, size.height);
        if (y >= hogBandRow + kBandHalfHeight) break;
        for (int sx = 0; sx + hog::kPatchSide <= layout.scaledSize.width; sx += layout.step.width) {
            const int x = unscaled(sx, size.width);
            if (x >= frameSize.width - size.width) break;
            const cv::Rect window(cv::Point(x, y), size);
            if ((window & frameRect) != window) continue;
            layout.corners.emplace_back(sx, sy);
            layout.windows.push_back(window);
        }
    }
    return layout;
}

namespace {

// Blocks by the patch kernel, a 128 x 128 view at a time: 15 x 15 blocks, so views
// 15 blocks apart cover the band once; the last view of a row or column is moved
// back to end with the band, and writes only the blocks that the others leave.
// Views that hold a block describe it alike (describeViewInPicture), so which view
// writes it changes no bit.
constexpr int kViewBlocks = (hog::kPatchSide - kBlockSide) / kBlockStep + 1;

// Where view t starts, in blocks, of count blocks in all.
int viewStart(int t, int count) { return std::min(t * kViewBlocks, count - kViewBlocks); }

void describeBandByViews(const cv::Mat& scaledBand, cv::Mat& blocks) {
    const int across = blocks.rows, down = blocks.cols / kBlockValues;
    const int viewsAcross = (across + kViewBlocks - 1) / kViewBlocks;
    const int views = viewsAcross * ((down + kViewBlocks - 1) / kViewBlocks);
#pragma omp parallel
    {
        std::vector<float> described(hog::kPatchDescriptorLength);  // this thread's, reused
        // One iteration per view, rows of views down the band.
#pragma omp for schedule(dynamic, 1)
        for (int v = 0; v < views; ++v) {
            const int tx = v % viewsAcross, ty = v / viewsAcross;
            const cv::Point start(viewStart(tx, across), viewStart(ty, down));
            hog::describeViewInPicture(
                scaledBand(cv::Rect(start * kBlockStep, cv::Size(hog::kPatchSide, hog::kPatchSide))),
                described.data());
            // The view's blocks are its windows' columns; block column bx is column
            // bx - 4k of window k = min(bx / 4, 2), its 15 blocks in one run.
            const int firstRow = ty * kViewBlocks, lastRow = std::min(firstRow + kViewBlocks, down);
            for (int bx = tx * kViewBlocks; bx < std::min((tx + 1) * kViewBlocks, across); ++bx) {
                const int inView = bx - start.x;
                const int window = std::min(inView / kWindowStrideBlocks, kPatchWindows - 1);
                const float* column = described.data() +
                                      (window * kWindowBlocksAcross + inView - window * kWindowStrideBlocks) *
                                          kColumnValues;
                std::copy(column + (firstRow - start.y) * kBlockValues, column + (lastRow - start.y) * kBlockValues,
                          blocks.ptr<float>(bx) + firstRow * kBlockValues);
            }
        }
    }
}

// Blocks by cv::HOGDescriptor::compute (parameters the kernel is not written for),
// with windows of one block each: compute then hands back every block once (with a
// list of places it keeps no cache, and a window of many blocks would copy each
// block into every window that holds it). The band's rows go in one strip per
// thread; compute takes each strip's gradient with the band's pixels beyond the
// strip's edges, so the blocks are the same bits however the band is cut.
void describeBandByCompute(const cv::Mat& scaledBand, cv::Mat& blocks) {
    const int across = blocks.rows, down = blocks.cols / kBlockValues;
    cv::HOGDescriptor oneBlock = hogDescriptor;
    oneBlock.winSize = oneBlock.blockSize;
    const int strips = std::min(omp_get_max_threads(), down);
#pragma omp parallel for schedule(dynamic, 1)
    for (int strip = 0; strip < strips; ++strip) {
        const int first = down * strip / strips, last = down * (strip + 1) / strips;
        const cv::Mat rows = scaledBand.rowRange(first * kBlockStep, (last - 1) * kBlockStep + kBlockSide);
        std::vector<cv::Point> places;  // column by column, so that each column's blocks come together
        places.reserve(static_cast<size_t>(across * (last - first)));
        for (int bx = 0; bx < across; ++bx)
            for (int by = first; by < last; ++by) places.emplace_back(bx * kBlockStep, (by - first) * kBlockStep);
        std::vector<float> values;
        oneBlock.compute(rows, values, cv::Size(kBlockStep, kBlockStep), cv::Size(0, 0), places);
        const size_t run = static_cast<size_t>(last - first) * kBlockValues;
        for (int bx = 0; bx < across; ++bx)
            std::copy_n(values.begin() + static_cast<std::ptrdiff_t>(bx * run), run,
                        blocks.ptr<float>(bx) + first * kBlockValues);
    }
}

}  // namespace

cv::Mat describeHogBand(const cv::Mat& scaledBand) {
    CV_Assert(scaledBand.type() == CV_8UC1 && hasDefaultBlocks(hogDescriptor));
    const int across = (scaledBand.cols - kBlockSide) / kBlockStep + 1;
    const int down = (scaledBand.rows - kBlockSide) / kBlockStep + 1;
    CV_Assert(across > 0 && down > 0);
    cv::Mat blocks(across, down * kBlockValues, CV_32F);
    const bool views = hog::fitsPatchKernel(hogDescriptor) && scaledBand.cols >= hog::kPatchSide &&
                       scaledBand.rows >= hog::kPatchSide;
    if (views)
        describeBandByViews(scaledBand, blocks);
    else
        describeBandByCompute(scaledBand, blocks);
    return blocks;
}

cv::Mat computeHogCellsDistances(const cv::Mat& grey, const HogCellsLayout& layout) {
    CV_Assert(grey.type() == CV_8UC1 && hasDefaultBlocks(hogDescriptor));
    CV_Assert(hogTemplate.type() == CV_32F && hogTemplate.isContinuous() &&
              hogTemplate.total() == static_cast<size_t>(kPatchWindows * kWindowBlocksAcross * kColumnValues));
    cv::Mat distanceMap = cv::Mat::zeros(grey.size(), CV_32F);
    if (layout.windows.empty()) return distanceMap;
    const cv::Size size = hogTemplateRect.size();
    cv::Mat scaled;
    cv::resize(grey(layout.band), scaled, cv::Size(), kPatchScale / size.width, kPatchScale / size.height,
               cv::INTER_LINEAR);
    CV_Assert(scaled.size() == layout.scaledSize);
    const cv::Mat blocks = describeHogBand(scaled);
    for (const cv::Point& corner : layout.corners)
        CV_Assert(corner.x % kBlockStep == 0 && corner.y % kBlockStep == 0 &&
                  corner.x + hog::kPatchSide <= scaled.cols && corner.y + hog::kPatchSide <= scaled.rows);

    const float* const wanted = hogTemplate.ptr<float>();
    const double elements = static_cast<double>(hogTemplate.total());
    const int count = static_cast<int>(layout.windows.size());
    // As the exact search: one iteration per window, each writing only its own element.
#pragma omp parallel for schedule(dynamic, kChunk)
    for (int i = 0; i < count; ++i) {
        const cv::Point& place = layout.corners[static_cast<size_t>(i)];
        const cv::Point corner(place.x / kBlockStep, place.y / kBlockStep);  // in blocks
        double sum = 0;
        // The template lists its three windows' block columns in turn; each column is
        // one run of the band's blocks, starting at the window's block row.
        const float* expected = wanted;
        for (int window = 0; window < kPatchWindows; ++window)
            for (int column = 0; column < kWindowBlocksAcross; ++column, expected += kColumnValues) {
                const float* found =
                    blocks.ptr<float>(corner.x + window * kWindowStrideBlocks + column) + corner.y * kBlockValues;
                sum += hog::sumOfAbsoluteDifferences(expected, found, kColumnValues);
            }
        const cv::Rect& window = layout.windows[static_cast<size_t>(i)];
        distanceMap.at<float>(window.y, window.x) = static_cast<float>(sum / elements);
    }
    return distanceMap;
}

cv::Mat searchHogWindows(const cv::Mat& grey, double threshold) {
    cv::Mat mask = cv::Mat::zeros(grey.size(), CV_8U);
    if (hogTemplate.empty()) return mask;
    std::vector<cv::Rect> windows;
    cv::Mat distanceMap;
    const cv::Size size = hogTemplateRect.size();
    if (hogSearch == settings::HogSearch::kCells && size.width >= kMinTemplateSide &&
        size.height >= kMinTemplateSide) {
        HogCellsLayout layout = hogCellsLayout(grey.size());
        distanceMap = computeHogCellsDistances(grey, layout);
        windows = std::move(layout.windows);
    } else {
        // A window under 64 x 64 would scale the band up many times over: described one by one.
        windows = hogBandWindows(grey.size());
        distanceMap = computeHogDistances(grey, windows);
    }
    const bool bestOnly = threshold < kBestOnlyBelow;
    double best = kNoBest;
    cv::Rect bestWindow;
    for (const cv::Rect& window : windows) {
        const float distance = distanceMap.at<float>(window.y, window.x);
        if (bestOnly) {
            if (distance < best) {
                best = distance;
                bestWindow = window;
            }
        } else if (distance < threshold) {
            markWindow(mask, window);
        }
    }
    if (bestOnly && best < kBestAcceptedBelow) markWindow(mask, bestWindow);
    return mask;
}
