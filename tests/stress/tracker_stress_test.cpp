// Randomised, seeded stress of every per-frame step: whatever a camera shows and
// wherever a user clicks, a step must neither throw nor crash, and must leave a
// valid steering code. A failure names the seed, the frame and what it was fed.
//
// CI runs a short budget per tracker. The long mode gives every tracker the same
// number of frames, RT_STRESS_FRAMES (at least 10000 is the long run; see
// scripts/long-stress.sh, which runs it under AddressSanitizer and UBSan).

#include "selection.hpp"
#include "surf_tracker.hpp"
#include "trackers.hpp"

#include <gtest/gtest.h>
#include <opencv2/highgui.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <iostream>
#include <limits>
#include <random>
#include <sstream>
#include <string>

namespace {

constexpr unsigned kSeed = 20261231;
constexpr int kHogChoice = 4;
constexpr int kSurfChoice = 5;

struct Budget {
    int choice;
    int frames;
};
// Fewer frames where a step is costly, so the whole run stays short in CI.
constexpr Budget kBudgets[] = {{1, 400}, {2, 400}, {3, 300}, {4, 120}, {5, 150}, {6, 300}};

// Every tracker's frame count: RT_STRESS_FRAMES when set to a positive number, else its short budget.
int framesFor(const Budget& budget) {
    const char* setting = std::getenv("RT_STRESS_FRAMES");
    if (setting == nullptr || *setting == '\0') return budget.frames;
    char* end = nullptr;
    const long frames = std::strtol(setting, &end, 10);
    if (*end != '\0' || frames <= 0 || frames > std::numeric_limits<int>::max()) {
        ADD_FAILURE() << "RT_STRESS_FRAMES must be a positive whole number, not \"" << setting << "\"";
        return budget.frames;
    }
    return static_cast<int>(frames);
}

const cv::Size kSizes[] = {{1, 1},     {2, 2},     {63, 64},   {64, 63},   {641, 479}, {640, 480},
                           {160, 120}, {128, 128}, {200, 90},  {17, 300},  {320, 240}, {64, 64}};

class Random {
public:
    explicit Random(unsigned seed) : engine_(seed) {}
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(engine_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(engine_); }
    // Draws that feed one call are statements of their own, in the order the
    // seeds were first run with: the order of a call's arguments is the
    // compiler's choice, and a seed must give the same run on every platform.
    cv::Scalar colour() {
        const int third = uniform(0, 255);
        const int second = uniform(0, 255);
        const int first = uniform(0, 255);
        return cv::Scalar(first, second, third);
    }

private:
    std::mt19937 engine_;
};

// What a camera might deliver: noise, flat colours, black, white, or shapes.
cv::Mat randomFrame(Random& rnd, cv::Size size, std::string& kind) {
    cv::Mat frame(size, CV_8UC3);
    switch (rnd.uniform(0, 5)) {
    case 0: kind = "noise"; cv::randu(frame, cv::Scalar::all(0), cv::Scalar::all(256)); break;
    case 1: kind = "flat"; frame.setTo(rnd.colour()); break;
    case 2: kind = "black"; frame.setTo(cv::Scalar::all(0)); break;
    case 3: kind = "white"; frame.setTo(cv::Scalar::all(255)); break;
    default:
        kind = "shapes";
        frame.setTo(rnd.colour());
        for (int i = rnd.uniform(1, 6); i > 0; --i) {
            const int y = rnd.uniform(0, size.height);
            const int x = rnd.uniform(0, size.width);
            if (rnd.chance(0.5)) {
                const cv::Scalar colour = rnd.colour();
                const int radius = rnd.uniform(1, std::max(1, size.height / 3));
                cv::circle(frame, {x, y}, radius, colour, cv::FILLED);
            } else {
                const cv::Scalar colour = rnd.colour();
                const int height = rnd.uniform(1, size.height);
                const int width = rnd.uniform(1, size.width);
                cv::rectangle(frame, cv::Rect(x, y, width, height), colour, cv::FILLED);
            }
        }
        break;
    }
    return frame;
}

// A coordinate inside, beside or far outside a picture of extent n.
int randomCoordinate(Random& rnd, int n) {
    switch (rnd.uniform(0, 4)) {
    case 0: return rnd.uniform(-3 * n - 10, -1);
    case 1: return rnd.uniform(3 * n / 2, 3 * n + 10);
    case 2: return rnd.chance(0.5) ? 0 : n;
    default: return rnd.uniform(0, std::max(0, n - 1));
    }
}

// Presses, drags and releases anywhere, as onMouse would get them inside cv::waitKey.
std::string randomMouse(Random& rnd, cv::Size size, int& events) {
    std::ostringstream log;
    for (int i = rnd.uniform(0, 3); i > 0; --i, ++events) {
        const int x = randomCoordinate(rnd, size.width);
        const int y = randomCoordinate(rnd, size.height);
        const int pick = rnd.uniform(0, 2);
        const int event = pick == 0 ? cv::EVENT_LBUTTONDOWN : pick == 1 ? cv::EVENT_MOUSEMOVE : cv::EVENT_LBUTTONUP;
        const int flags = event == cv::EVENT_LBUTTONUP ? 0 : cv::EVENT_FLAG_LBUTTON;
        onMouse(event, x, y, flags, nullptr);
        log << " ev" << event << "(" << x << "," << y << ")";
    }
    return log.str();
}

int sliderValue(Random& rnd, int maximum) {
    const int pick = rnd.uniform(0, 3);
    return pick == 0 ? 0 : pick == 1 ? maximum : rnd.uniform(0, maximum);
}

// The sliders as a user may leave them, extremes included.
void randomTrackbars(Random& rnd, int& moves) {
    if (!rnd.chance(0.2)) return;
    ++moves;
    minHue = sliderValue(rnd, 180);
    maxHue = sliderValue(rnd, 180);
    cannyThreshold = sliderValue(rnd, 255);
    houghThreshold = sliderValue(rnd, 255);
    hogThreshold = sliderValue(rnd, 255);
}

class TrackerStress : public ::testing::TestWithParam<Budget> {};

TEST_P(TrackerStress, SurvivesRandomFramesMouseAndSliders) {
    const Budget budget = GetParam();
    if (budget.choice == kSurfChoice && !surfTrackerBuiltIn()) GTEST_SKIP() << "SURF is not built in";
    const TrackerMethodEntry* method = findTrackerMethod(budget.choice);
    ASSERT_NE(method, nullptr);
    resetTrackerState();
    method->setup();
    Random rnd(kSeed + static_cast<unsigned>(budget.choice));
    cv::Size size = kSizes[0];
    int mouseEvents = 0, sliderMoves = 0, sizeSwitches = 0;
    const int frames = framesFor(budget);
    for (int n = 0; n < frames; ++n) {
        // Mostly the same size from frame to frame, as a camera gives; now and then a switch.
        if (n == 0 || rnd.chance(0.15)) {
            const cv::Size next = kSizes[rnd.uniform(0, std::size(kSizes) - 1)];
            sizeSwitches += next != size;
            size = next;
        }
        std::string kind;
        cv::Mat frame = randomFrame(rnd, size, kind);
        const std::string mouse = randomMouse(rnd, size, mouseEvents);
        randomTrackbars(rnd, sliderMoves);
        const int before = rnd.uniform(0, 4);
        int steer = before;
        SCOPED_TRACE("seed " + std::to_string(kSeed + budget.choice) + ", frame " + std::to_string(n) + ": " +
                     std::to_string(size.width) + "x" + std::to_string(size.height) + " " + kind + mouse);
        ASSERT_NO_THROW(method->track(frame, steer));
        if (budget.choice == kHogChoice)
            ASSERT_EQ(steer, before) << "the HOG step never touches the steering code";
        else
            ASSERT_TRUE(steer >= kStop && steer <= kRight) << steer;
        cv::waitKey(1);
    }
    std::cout << "choice " << budget.choice << ": " << frames << " frames, " << mouseEvents
              << " mouse events, " << sliderMoves << " slider settings, " << sizeSwitches << " size switches\n";
}

INSTANTIATE_TEST_SUITE_P(EveryMethod, TrackerStress, ::testing::ValuesIn(kBudgets),
                         [](const auto& info) { return "choice" + std::to_string(info.param.choice); });

}  // namespace
