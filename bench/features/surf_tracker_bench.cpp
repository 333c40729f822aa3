// The whole trackSurf step (both SURF passes, matching, homography, drawing and
// the two windows) with a 160 x 120 template on a textured 640 x 480 frame.
// Run headless: QT_QPA_PLATFORM=offscreen.

#include "selection.hpp"
#include "surf_tracker.hpp"
#include "texture.hpp"
#include "trackers.hpp"

#include <benchmark/benchmark.h>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <iostream>
#include <sstream>
#include <string>

namespace {

const cv::Size kFrame(640, 480);
const cv::Rect kTemplate(240, 180, 160, 120);
const cv::Point kShift(-40, 12);  // the target has moved a little since it was selected

// trackSurf on a copy of source for every iteration, the template already taken.
// The distance line of every frame would drown the report, so it goes to a sink.
void runSteps(benchmark::State& state, const cv::Mat& source) {
    std::ostringstream sink;
    std::streambuf* const console = std::cout.rdbuf(sink.rdbuf());
    cv::Mat frame;
    int steer = 0;
    for (auto _ : state) {
        source.copyTo(frame);
        trackSurf(frame, steer);
        benchmark::DoNotOptimize(steer);
        sink.str({});
    }
    std::cout.rdbuf(console);
    state.counters["steer"] = steer;
    state.SetLabel(state.range(0) == 1 ? std::string("1 thread") : std::to_string(cv::getNumThreads()) + " threads");
}

void BM_TrackSurf(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    cv::setNumThreads(threads);
    static const bool windows = (initSurfTracker(), true);
    (void)windows;
    const cv::Mat scene = feature_pictures::textured(kFrame + cv::Size(100, 100));
    const cv::Rect view(cv::Point(50, 50), kFrame);
    scene(view)(kTemplate).copyTo(surfTemplate);  // a grey scene is its own grey conversion
    dragEnd = {0, 0};  // taken: every frame runs the pipeline
    cv::Mat source;
    cv::cvtColor(scene(view - kShift), source, cv::COLOR_GRAY2BGR);

    runSteps(state, source);
}
BENCHMARK(BM_TrackSurf)->Arg(1)->Arg(2)->Arg(-1)->Unit(benchmark::kMillisecond);

// The same step on a recorded picture of robot_sim's poster, the template taken
// around the poster from the first one: the scene the tracker follows in the room.
const cv::Rect kPosterSelection(130, 166, 190, 146);

cv::Mat recordedPoster(int index) {
    const std::string name = std::string(RT_POSTER_DIR) + "/frame_0" + std::to_string(index) + ".jpg";
    const cv::Mat picture = cv::imread(name, cv::IMREAD_COLOR);
    if (picture.empty()) std::cerr << "cannot read " << name << std::endl;
    return picture;
}

void BM_TrackSurfPoster(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    cv::setNumThreads(threads);
    static const bool windows = (initSurfTracker(), true);
    (void)windows;
    const cv::Mat first = recordedPoster(0);
    const cv::Mat source = recordedPoster(5);
    if (first.empty() || source.empty()) {
        state.SkipWithError("no recorded poster");
        return;
    }
    cv::Mat grey;
    cv::cvtColor(first, grey, cv::COLOR_RGB2GRAY);  // as the tracker converts
    grey(kPosterSelection).copyTo(surfTemplate);
    dragEnd = {0, 0};
    runSteps(state, source);
}
BENCHMARK(BM_TrackSurfPoster)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
