// detectAndCompute of our SURF with the tracker's parameters on textured frames,
// on one thread and on all. Counter "keypoints": what one call finds.

#include "texture.hpp"

#include <benchmark/benchmark.h>
#include <opencv2/core/utility.hpp>
#include <rtsurf/surf.hpp>

#include <string>

namespace {

void BM_SurfDetectAndCompute(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(2));
    // A negative count, as in the -1 rows, puts OpenCV back to its default number of threads. The
    // setting outlives this run, so every run makes it again before the timed loop.
    cv::setNumThreads(threads);
    const cv::Mat frame = feature_pictures::textured({static_cast<int>(state.range(0)), static_cast<int>(state.range(1))});
    const auto surf = features::Surf::create(1000.0, 4, 3, false, false);
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;
    for (auto _ : state) {
        surf->detectAndCompute(frame, cv::noArray(), keypoints, descriptors, false);
        benchmark::DoNotOptimize(descriptors.data);
    }
    // Left by the last iteration, so this is one call's count and not a sum over the loop.
    state.counters["keypoints"] = static_cast<double>(keypoints.size());
    // Asking OpenCV for the count turns -1 into a real number: with 8 threads the row reads
    // "640x480, 8 threads".
    state.SetLabel(std::to_string(frame.cols) + "x" + std::to_string(frame.rows) + ", " +
                   (threads == 1 ? std::string("1 thread") : std::to_string(cv::getNumThreads()) + " threads"));
}
BENCHMARK(BM_SurfDetectAndCompute)
    ->Args({640, 480, 1})->Args({640, 480, 2})->Args({640, 480, -1})
    ->Args({1280, 720, 1})->Args({1280, 720, 2})->Args({1280, 720, -1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
