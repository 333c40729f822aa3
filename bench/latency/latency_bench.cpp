// How late robot_tracker steers when one processor core cannot keep up with its
// camera. The camera is a 30 fps MJPEG stream whose sends wait for the reader,
// so it never drops a picture; robot_tracker runs method 1 held to one core
// (taskset); an orange ball jumps from one side of the picture to the other and
// back. Per move: the time from the moment the first picture that shows it has
// been sent to the first word that answers it. Per run: words per camera frame.
//
//   bench_latency [--tracker=PATH] [--seconds=N] [--fps=N] [--sizes=WxH,...] [--core=N] [--shared-core]
//
// --tracker times another build of robot_tracker (an older one, to compare);
// --shared-core gives robot_tracker about half of its core, like a slower board;
// arguments meant for Google Benchmark (--benchmark_*) are ignored.

#include "loopback.hpp"
#include "mjpeg_server.hpp"
#include "process.hpp"
#include "tcp_listener.hpp"

#include <opencv2/imgproc.hpp>

#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const cv::Scalar kOrange(0, 200, 255);  // hue 23, within method 1's default 14 .. 34
const char* const kLeftWord = "pl\r";
const char* const kRightWord = "pr\r";
constexpr size_t kWordSize = 3;
constexpr auto kStartup = 30s;
constexpr auto kSettle = 2s;  // after the first words, before the first move
constexpr auto kPoll = 500us;
// A move not answered in this time counts as unanswered (and the run goes on).
constexpr auto kAnswerLimit = 15s;
// How long the ball rests between moves, drawn at random so that moves do not
// keep step with the camera's frames.
constexpr int kMinRestMs = 300;
constexpr int kMaxRestMs = 800;
constexpr unsigned kSeed = 13;

struct Options {
    std::string tracker = ROBOT_TRACKER;
    int seconds = 60;
    double fps = 30.0;
    std::vector<cv::Size> sizes = {{640, 480}, {1920, 1080}};
    int core = -1;  // -1: the last core this program may use
    // A busy loop shares robot_tracker's core, which then gets about half of it:
    // a board slower than the machine the harness runs on.
    bool sharedCore = false;
};

struct Run {
    std::vector<double> latencyMs;  // per answered move, in order
    int unanswered = 0;
    double pace = 0;  // words per frame period of the camera (1: one word per frame)
    double wordsPerSecond = 0;
};

bool parseSizes(const std::string& text, std::vector<cv::Size>& sizes) {
    sizes.clear();
    std::istringstream list(text);
    std::string item;
    while (std::getline(list, item, ',')) {
        int w = 0, h = 0;
        char x = 0;
        std::istringstream one(item);
        if (!(one >> w >> x >> h) || x != 'x' || w <= 0 || h <= 0) return false;
        sizes.emplace_back(w, h);
    }
    return !sizes.empty();
}

std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&](const char* name) -> std::optional<std::string> {
            const std::string prefix = std::string(name) + "=";
            if (arg.rfind(prefix, 0) != 0) return std::nullopt;
            return arg.substr(prefix.size());
        };
        try {
            if (arg.rfind("--benchmark", 0) == 0) continue;
            if (arg == "--shared-core") {
                options.sharedCore = true;
                continue;
            }
            if (auto v = value("--tracker")) options.tracker = *v;
            else if (auto v = value("--seconds")) options.seconds = std::stoi(*v);
            else if (auto v = value("--fps")) options.fps = std::stod(*v);
            else if (auto v = value("--core")) options.core = std::stoi(*v);
            else if (auto v = value("--sizes")) {
                if (!parseSizes(*v, options.sizes)) return std::nullopt;
            } else return std::nullopt;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    if (options.seconds <= 0 || options.fps <= 0) return std::nullopt;
    return options;
}

/// Keeps this program (and every thread it starts later) off the core given to
/// robot_tracker; returns that core, or -1 when there is no core to spare.
int reserveCore(int wanted) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0 || CPU_COUNT(&allowed) < 2) return -1;
    int core = wanted;
    if (core < 0)
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &allowed)) core = c;
    if (core >= CPU_SETSIZE || !CPU_ISSET(core, &allowed)) return -1;
    CPU_CLR(core, &allowed);
    return sched_setaffinity(0, sizeof(allowed), &allowed) == 0 ? core : -1;
}

/// True when a whole word equal to word lies at or after byte from.
bool hasWord(const std::string& bytes, size_t from, const char* word) {
    for (size_t i = from - from % kWordSize; i + kWordSize <= bytes.size(); i += kWordSize)
        if (bytes.compare(i, kWordSize, word) == 0) return true;
    return false;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

/// The ball on a background with the detail of a room and a camera's noise, so
/// that a picture costs as much to send and decode as a real camera's (about
/// 380 KB of JPEG at 1920x1080; a plain background would be a tenth of that).
cv::Mat sceneWithBall(cv::Size size, cv::Point centre, int radius) {
    constexpr int kDetailCells = 40;  // blobs of colour across the picture
    constexpr double kContrast = 0.5;
    constexpr double kBrightness = 40;
    constexpr double kNoiseSigma = 4;
    cv::RNG random(kSeed);
    cv::Mat cells(std::max(1, kDetailCells * size.height / size.width), kDetailCells, CV_8UC3);
    random.fill(cells, cv::RNG::UNIFORM, 0, 255);
    cv::Mat background;
    cv::resize(cells, background, size, 0, 0, cv::INTER_CUBIC);
    cv::Mat noisy;
    background.convertTo(noisy, CV_16SC3, kContrast, kBrightness);
    cv::Mat noise(size, CV_16SC3);
    random.fill(noise, cv::RNG::NORMAL, 0, kNoiseSigma);
    noisy += noise;
    cv::Mat picture;
    noisy.convertTo(picture, CV_8UC3);
    cv::circle(picture, centre, radius, kOrange, cv::FILLED);
    return picture;
}

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::optional<Run> measure(const Options& options, cv::Size size, int core) {
    const int radius = size.height / 10;
    const cv::Point left(size.width / 6, size.height / 2);
    const cv::Point right(size.width - size.width / 6, size.height / 2);
    const cv::Mat leftPicture = sceneWithBall(size, left, radius);
    const cv::Mat rightPicture = sceneWithBall(size, right, radius);

    std::atomic<bool> ballRight{false};
    std::atomic<int> firstMovedFrame{-1};  // index of the first picture showing the last move
    bool shownRight = false;               // camera thread only
    rt_test::MjpegServer camera(
        [&](int index) {
            const bool wantRight = ballRight;
            if (wantRight != shownRight) firstMovedFrame = index;
            shownRight = wantRight;
            return wantRight ? rightPicture : leftPicture;
        },
        "127.0.0.1", 0, options.fps);
    rt_test::RecordingListener robot(rt_test::uniqueLoopbackAddress());

    rt_test::ProcessOptions processOptions;
    processOptions.args = {"-c", std::to_string(core), options.tracker};
    processOptions.env = {{"CAMERA_ADDRESS", camera.address()}, {"ROBOT_HOST", robot.host()},
                          {"QT_QPA_PLATFORM", "offscreen"}};
    processOptions.stdinData = "1\n";
    rt_test::Process tracker("/usr/bin/taskset", processOptions);
    std::optional<rt_test::Process> neighbour;  // stopped with the run
    if (options.sharedCore) {
        rt_test::ProcessOptions busy;
        busy.args = {"-c", std::to_string(core), "/bin/sh", "-c", "while :; do :; done"};
        neighbour.emplace("/usr/bin/taskset", busy);
    }
    if (!robot.waitForBytes(10 * kWordSize, kStartup)) {
        std::cerr << "robot_tracker sent no words:\n" << tracker.out() << tracker.err() << std::endl;
        return std::nullopt;
    }
    std::this_thread::sleep_for(kSettle);

    Run run;
    std::mt19937 random(kSeed);
    std::uniform_int_distribution<int> rest(kMinRestMs, kMaxRestMs);
    const size_t wordsBefore = robot.size() / kWordSize;
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::seconds(options.seconds)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(rest(random)));
        const size_t mark = robot.size();
        firstMovedFrame = -1;
        ballRight = !ballRight;
        const char* answer = ballRight ? kRightWord : kLeftWord;
        // The clock starts once the first picture that shows the move has been sent.
        while (firstMovedFrame < 0 || camera.framesServed() <= firstMovedFrame) std::this_thread::sleep_for(kPoll);
        const auto sent = Clock::now();
        while (!hasWord(robot.bytes(), mark, answer) && Clock::now() - sent < kAnswerLimit)
            std::this_thread::sleep_for(kPoll);
        if (hasWord(robot.bytes(), mark, answer))
            run.latencyMs.push_back(msSince(sent));
        else
            ++run.unanswered;
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const size_t words = robot.size() / kWordSize - wordsBefore;
    run.wordsPerSecond = words / elapsed;
    // Per frame period, not per frame served: a reader that falls behind slows
    // the camera's sends down too, since they wait for it.
    run.pace = run.wordsPerSecond / options.fps;

    tracker.signal(SIGTERM);
    tracker.wait(10s);
    return run;
}

void report(const Run& run, double fps) {
    std::printf("latency per move (ms):");
    for (const double ms : run.latencyMs) std::printf(" %.0f", ms);
    std::printf("\n");
    const size_t third = run.latencyMs.size() / 3;
    const std::vector<double> first(run.latencyMs.begin(), run.latencyMs.begin() + third);
    const std::vector<double> last(run.latencyMs.end() - third, run.latencyMs.end());
    const double worst = run.latencyMs.empty() ? 0 : *std::max_element(run.latencyMs.begin(), run.latencyMs.end());
    std::printf("moves %zu (unanswered %d): median %.0f ms, worst %.0f ms; first third median %.0f ms, last third %.0f ms\n",
                run.latencyMs.size(), run.unanswered, median(run.latencyMs), worst, median(first), median(last));
    std::printf("pace %.2f words per camera frame (%.1f words/s at %.0f fps: a word every %.0f ms)\n", run.pace,
                run.wordsPerSecond, fps, run.wordsPerSecond > 0 ? 1000.0 / run.wordsPerSecond : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = parseOptions(argc, argv);
    if (!options) {
        std::cerr << "usage: bench_latency [--tracker=PATH] [--seconds=N] [--fps=N] [--sizes=WxH,...] [--core=N]"
                     " [--shared-core]\n";
        return 2;
    }
    const int core = reserveCore(options->core);
    if (core < 0) {
        // Not a failure of what is measured: the other benchmarks still run.
        std::cout << "bench_latency skipped: it needs two processor cores it may use, one of them for "
                     "robot_tracker alone (--core names one)"
                  << std::endl;
        return 0;
    }
    int failures = 0;
    for (const cv::Size& size : options->sizes) {
        std::printf("== %dx%d at %.0f fps, robot_tracker method 1 on core %d%s, %d s: %s\n", size.width, size.height,
                    options->fps, core, options->sharedCore ? " (shared with a busy loop)" : "", options->seconds,
                    options->tracker.c_str());
        std::fflush(stdout);
        const std::optional<Run> run = measure(*options, size, core);
        if (run)
            report(*run, options->fps);
        else
            ++failures;
        std::fflush(stdout);
    }
    return failures == 0 ? 0 : 1;
}
