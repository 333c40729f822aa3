// The HOG band search on a 640 x 480 frame with a 100 x 100 template: one patch
// described by the kernel and by cv::HOGDescriptor::compute side by side (and the
// resize before either), then the search alone and the whole trackHog step
// (display calls included), with 1, 2 and all OpenMP threads, each with the exact
// search (second argument 0) and the cells search (1); and the first part of the
// cells search alone, the band scaled and its blocks. Run headless:
// QT_QPA_PLATFORM=offscreen.

#include "frame_memory.hpp"
#include "hog_kernel.hpp"
#include "hog_reference.hpp"
#include "hog_scene.hpp"
#include "hog_tracker.hpp"
#include "selection.hpp"

#include <benchmark/benchmark.h>
#include <omp.h>
#include <opencv2/imgproc.hpp>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using hog_test::frameWithTarget;
using hog_test::kTargetSize;

const cv::Point kLearnedAt(200, 150);
const cv::Point kMovedTo(260, 170);
constexpr int kAllThreads = 0;

cv::Mat blurredGrey(const cv::Mat& frame) {
    cv::Mat grey;
    cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
    cv::blur(grey, grey, cv::Size(5, 5));
    return grey;
}

// The state trackHog has after the user dragged around the target and it was taken.
void learnTarget() {
    frame_memory::keepFreedBuffers();  // as robot_tracker does
    resetTrackerState();
    hogTemplateRect = cv::Rect(kLearnedAt, kTargetSize);
    hogBandRow = kLearnedAt.y;
    computePatchDescriptor(blurredGrey(frameWithTarget(kLearnedAt))(hogTemplateRect), hogTemplate);
    hogTemplateReady = true;
    dragEnd = cv::Point(0, 0);
}

int useThreads(const benchmark::State& state) {
    const int threads = state.range(0) == kAllThreads ? omp_get_num_procs() : static_cast<int>(state.range(0));
    omp_set_num_threads(threads);
    return threads;
}

constexpr int kExact = 0;
constexpr int kCells = 1;

settings::HogSearch searchOf(const benchmark::State& state) {
    return state.range(1) == kCells ? settings::HogSearch::kCells : settings::HogSearch::kExact;
}

void label(benchmark::State& state, int threads) {
    const bool cells = searchOf(state) == settings::HogSearch::kCells;
    state.SetLabel(std::string(cells ? "cells, " : "exact, ") + std::to_string(threads) +
                   (threads == 1 ? " thread" : " threads"));
    const size_t windows =
        cells ? hogCellsLayout(hog_test::kFrame).windows.size() : hogBandWindows(hog_test::kFrame).size();
    state.counters["windows"] = static_cast<double>(windows);
}

// The patch of the window the target moved to, as the search resizes it.
cv::Mat targetPatch() {
    const cv::Mat grey = blurredGrey(frameWithTarget(kMovedTo));
    cv::Mat patch;
    cv::resize(grey(cv::Rect(kMovedTo, kTargetSize)), patch, cv::Size(hog::kPatchSide, hog::kPatchSide), 0, 0,
               cv::INTER_LINEAR);
    return patch;
}

void BM_PatchKernel(benchmark::State& state) {
    const cv::Mat patch = targetPatch();
    std::vector<float> values(hog::kPatchDescriptorLength);
    for (auto _ : state) {
        hog::describePatch(patch, values.data());
        benchmark::DoNotOptimize(values.data());
    }
}

void BM_PatchGeneralDescriptor(benchmark::State& state) {
    const cv::Mat patch = targetPatch();
    for (auto _ : state) benchmark::DoNotOptimize(hog_test::referencePatchDescriptor(patch));
}

void BM_PatchResize(benchmark::State& state) {
    const cv::Mat grey = blurredGrey(frameWithTarget(kMovedTo));
    const cv::Mat region = grey(cv::Rect(kMovedTo, kTargetSize));
    cv::Mat patch;
    for (auto _ : state) {
        cv::resize(region, patch, cv::Size(hog::kPatchSide, hog::kPatchSide), 0, 0, cv::INTER_LINEAR);
        benchmark::DoNotOptimize(patch.data);
    }
}

void BM_SearchHogWindows(benchmark::State& state) {
    const int threads = useThreads(state);
    learnTarget();
    hogSearch = searchOf(state);
    const cv::Mat grey = blurredGrey(frameWithTarget(kMovedTo));
    for (auto _ : state) benchmark::DoNotOptimize(searchHogWindows(grey, 0.0));
    label(state, threads);
}

void BM_TrackHog(benchmark::State& state) {
    const int threads = useThreads(state);
    static const bool windows = (initHogTracker(), true);
    (void)windows;
    learnTarget();
    hogSearch = searchOf(state);
    const cv::Mat source = frameWithTarget(kMovedTo);
    cv::Mat frame;
    // The step prints its frame count; keep it off the report.
    std::ostringstream counts;
    std::streambuf* const console = std::cout.rdbuf(counts.rdbuf());
    for (auto _ : state) {
        source.copyTo(frame);
        trackHog(frame);
        counts.str({});
    }
    std::cout.rdbuf(console);
    label(state, threads);
}

BENCHMARK(BM_PatchKernel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PatchGeneralDescriptor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PatchResize)->Unit(benchmark::kMicrosecond);
// The cells search's first part on one thread: the band scaled and its blocks.
void BM_CellsBandBlocks(benchmark::State& state) {
    omp_set_num_threads(1);
    learnTarget();
    const cv::Mat grey = blurredGrey(frameWithTarget(kMovedTo));
    const HogCellsLayout layout = hogCellsLayout(grey.size());
    cv::Mat scaled;
    for (auto _ : state) {
        cv::resize(grey(layout.band), scaled, cv::Size(), 128.0 / kTargetSize.width, 128.0 / kTargetSize.height,
                   cv::INTER_LINEAR);
        benchmark::DoNotOptimize(describeHogBand(scaled).data);
    }
}

void searchArgs(benchmark::internal::Benchmark* b) {
    for (const int search : {kExact, kCells})
        for (const int threads : {1, 2, kAllThreads}) b->Args({threads, search});
}

BENCHMARK(BM_SearchHogWindows)->Apply(searchArgs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TrackHog)->Apply(searchArgs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CellsBandBlocks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
