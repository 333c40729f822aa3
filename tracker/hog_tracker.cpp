// HOG template search: a dragged region of at least 64 x 64 becomes the template;
// every later frame outlines, in "hog", the band windows that look like it.

#include "hog_tracker.hpp"

#include "gui.hpp"
#include "hog_kernel.hpp"
#include "per_thread.hpp"
#include "selection.hpp"
#include "trackbar.hpp"

#include <opencv2/imgproc.hpp>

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

cv::Mat searchHogWindows(const cv::Mat& grey, double threshold) {
    cv::Mat mask = cv::Mat::zeros(grey.size(), CV_8U);
    if (hogTemplate.empty()) return mask;
    const std::vector<cv::Rect> windows = hogBandWindows(grey.size());
    const cv::Mat distanceMap = computeHogDistances(grey, windows);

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
