// trackColor per frame, display calls included, on frames with a ball in view.
// Run headless: QT_QPA_PLATFORM=offscreen.

#include "selection.hpp"
#include "trackers.hpp"

#include <benchmark/benchmark.h>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

namespace {

cv::Mat textured(cv::Size size) {
    cv::Mat frame(size, CV_8UC3);
    cv::randu(frame, cv::Scalar(40, 40, 40), cv::Scalar(120, 120, 120));  // mild, colourless texture
    // Left of the middle at either size: for 640x480 the centre is (213, 240) and the radius 60.
    cv::circle(frame, {size.width / 3, size.height / 2}, size.height / 8, cv::Scalar(0, 200, 255), cv::FILLED);
    return frame;
}

void BM_TrackColor(benchmark::State& state) {
    cv::setNumThreads(static_cast<int>(state.range(2)));
    // The library enters this function again for each row, but a static is initialised once, so
    // the windows are set up on the first entry only.
    static const bool windows = (initColorTracker(), true);
    (void)windows;
    const cv::Mat source = textured({static_cast<int>(state.range(0)), static_cast<int>(state.range(1))});
    cv::Mat frame;
    int steer = 0;
    for (auto _ : state) {
        // The tracker takes the frame by non-const reference, so each iteration starts from a
        // fresh copy. The copy is part of the measured time; the buffer is allocated once and then
        // reused.
        source.copyTo(frame);
        trackColor(frame, steer);
        benchmark::DoNotOptimize(steer);
    }
    state.SetLabel(std::to_string(state.range(0)) + "x" + std::to_string(state.range(1)) +
                   (state.range(2) == 1 ? ", 1 thread" : ", all threads"));
}
BENCHMARK(BM_TrackColor)->Args({640, 480, 1})->Args({1280, 720, 1})->Args({640, 480, -1})->Args({1280, 720, -1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
