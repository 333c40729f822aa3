// trackHistogram, trackCircle and trackPhase per frame while tracking, display
// calls included, at 640x480 and 1280x720, on one thread and on all of them; and
// trackCircle and trackPhase over the recorded robot_sim pictures of the golden
// tests (the simulator's ball and patch, as the camera sends them).
// Run headless: QT_QPA_PLATFORM=offscreen.

#include "frame_memory.hpp"
#include "selection.hpp"
#include "trackers.hpp"

#include <benchmark/benchmark.h>
#include <opencv2/core/utility.hpp>
#include <opencv2/highgui.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <iostream>
#include <string>
#include <vector>

namespace {

const cv::Scalar kBall(0, 200, 255);

// A mild colourless texture, as a wall seen by a camera, with an orange ball a third
// of the way across and a blocky grey patch two thirds of the way across.
cv::Mat scene(cv::Size size) {
    cv::Mat texture(size, CV_8UC1);
    cv::randu(texture, 40, 120);
    cv::Mat frame;
    cv::cvtColor(texture, frame, cv::COLOR_GRAY2BGR);
    cv::circle(frame, {size.width / 3, size.height / 2}, size.height / 10, kBall, cv::FILLED);
    cv::Mat cells(8, 8, CV_8UC1);
    cv::RNG(3).fill(cells, cv::RNG::UNIFORM, 0, 256);
    cv::Mat patch;
    cv::resize(cells, patch, {size.height / 5, size.height / 5}, 0, 0, cv::INTER_NEAREST);
    cv::cvtColor(patch, patch, cv::COLOR_GRAY2BGR);
    patch.copyTo(frame(cv::Rect({2 * size.width / 3, size.height / 3}, patch.size())));
    return frame;
}

// The square that a user drags around the ball, or around the patch.
cv::Rect ballSelection(cv::Size size) {
    const int r = size.height / 10;
    return {size.width / 3 - r, size.height / 2 - r, 2 * r + 1, 2 * r + 1};
}
cv::Rect patchSelection(cv::Size size) {
    return {{2 * size.width / 3, size.height / 3}, cv::Size(size.height / 5, size.height / 5)};
}

void selectRect(const cv::Rect& rect) {
    onMouse(cv::EVENT_LBUTTONDOWN, rect.x, rect.y, cv::EVENT_FLAG_LBUTTON, nullptr);
    onMouse(cv::EVENT_LBUTTONUP, rect.br().x, rect.br().y, 0, nullptr);
}

using SetUp = void (*)(cv::Size);
using Track = void (*)(cv::Mat&, int&);

void runTracker(benchmark::State& state, SetUp prepare, Track track) {
    frame_memory::keepFreedBuffers();  // as robot_tracker does
    cv::setNumThreads(static_cast<int>(state.range(2)));
    const cv::Size size(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const cv::Mat source = scene(size);
    resetTrackerState();
    prepare(size);
    cv::Mat frame;
    int steer = kStop;
    // The frame that takes the selection, and one more: from then on every frame tracks.
    for (int warmUp = 0; warmUp < 2; ++warmUp) {
        source.copyTo(frame);
        track(frame, steer);
    }
    for (auto _ : state) {
        source.copyTo(frame);
        track(frame, steer);
        benchmark::DoNotOptimize(steer);
    }
    state.SetLabel(std::to_string(size.width) + "x" + std::to_string(size.height) +
                   (state.range(2) == 1 ? ", 1 thread" : ", all threads"));
}

void BM_TrackHistogram(benchmark::State& state) {
    static const bool windows = (initHistogramTracker(), true);
    (void)windows;
    runTracker(state, [](cv::Size size) { selectRect(ballSelection(size)); }, trackHistogram);
    if (!trackingActive) state.SkipWithError("the ball was lost");
}

void BM_TrackCircle(benchmark::State& state) {
    static const bool windows = (initCircleTracker(), true);
    (void)windows;
    // Its one line per frame would drown the figures.
    std::cout.setstate(std::ios::failbit);
    runTracker(state, [](cv::Size) {}, trackCircle);
    std::cout.clear();
}

void BM_TrackPhase(benchmark::State& state) {
    static const bool windows = (initPhaseTracker(), true);
    (void)windows;
    runTracker(state, [](cv::Size size) { selectRect(patchSelection(size)); }, trackPhase);
    if (phasePatch.empty()) state.SkipWithError("no patch was taken");
}

// The twelve recorded 640x480 pictures of a robot_sim scene.
std::vector<cv::Mat> recorded(const std::string& scene) {
    std::vector<cv::Mat> frames;
    for (int i = 0;; ++i) {
        const std::string index = (i < 10 ? "0" : "") + std::to_string(i);
        cv::Mat frame = cv::imread(std::string(RT_RECORDED_DIR) + "/" + scene + "/frame_" + index + ".jpg");
        if (frame.empty()) return frames;
        frames.push_back(frame);
    }
}

// The recorded pictures in turn, the first after the selection taking it.
void runRecorded(benchmark::State& state, const std::string& scene, Track track) {
    frame_memory::keepFreedBuffers();
    cv::setNumThreads(static_cast<int>(state.range(0)));
    const std::vector<cv::Mat> frames = recorded(scene);
    if (frames.empty()) {
        state.SkipWithError("no recorded pictures");
        return;
    }
    cv::Mat frame;
    int steer = kStop;
    frames[0].copyTo(frame);
    track(frame, steer);
    size_t next = 0;
    for (auto _ : state) {
        frames[next].copyTo(frame);
        next = (next + 1) % frames.size();
        track(frame, steer);
        benchmark::DoNotOptimize(steer);
    }
    state.SetLabel(scene + (state.range(0) == 1 ? ", 1 thread" : ", all threads"));
}

// The card on the recorded patch's first picture, with a margin of wall.
const cv::Rect kRecordedCard(156, 186, 138, 108);

void BM_TrackCircleRecorded(benchmark::State& state) {
    static const bool windows = (initCircleTracker(), true);
    (void)windows;
    resetTrackerState();
    std::cout.setstate(std::ios::failbit);
    runRecorded(state, "ball", trackCircle);
    std::cout.clear();
}

void BM_TrackPhaseRecorded(benchmark::State& state) {
    static const bool windows = (initPhaseTracker(), true);
    (void)windows;
    resetTrackerState();
    selectRect(kRecordedCard);
    runRecorded(state, "patch", trackPhase);
    if (phasePatch.empty()) state.SkipWithError("no patch was taken");
}

void frameSizes(benchmark::internal::Benchmark* b) {
    b->Args({640, 480, 1})->Args({1280, 720, 1})->Args({640, 480, -1})->Args({1280, 720, -1});
    b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_TrackHistogram)->Apply(frameSizes);
BENCHMARK(BM_TrackCircle)->Apply(frameSizes);
BENCHMARK(BM_TrackPhase)->Apply(frameSizes);
BENCHMARK(BM_TrackCircleRecorded)->Arg(1)->Arg(-1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrackPhaseRecorded)->Arg(1)->Arg(-1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
