// The simulator's default steps against the real trackers, in one process: each
// steering tracker, its target off to either side, must come to rest inside its
// dead band without overshooting, at one word per frame and with the words
// reaching the robot a few frames late, as they do through a real stream.

#include "renderer.hpp"
#include "selection.hpp"
#include "trackers.hpp"
#include "world.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <iostream>
#include <sstream>

namespace {

constexpr int kLatencyFrames = 3;    // pictures rendered before a word's move shows
constexpr int kSettleFrames = 250;   // 10 s at 25 frames a second
constexpr int kRestFrames = 40;      // stop words in a row that count as at rest
constexpr double kHeading = 20;      // degrees off the target at start

struct Method {
    const char* name;
    sim::SceneKind scene;
    void (*setup)();
    void (*track)(cv::Mat&, int&);
    bool selects;  // learns its target from a dragged rectangle
};

const Method kMethods[] = {
    {"color", sim::SceneKind::Ball, initColorTracker, trackColor, false},
    {"histogram", sim::SceneKind::Ball, initHistogramTracker, trackHistogram, true},
    {"circle", sim::SceneKind::Ball, initCircleTracker, trackCircle, false},
    {"phase", sim::SceneKind::Patch, initPhaseTracker, trackPhase, true},
    {"surf", sim::SceneKind::Poster, initSurfTracker, trackSurf, true},
};

// Names the method in test lists and reports, rather than its bytes.
void PrintTo(const Method& method, std::ostream* out) { *out << method.name; }

sim::Word wordFor(int steer) {
    switch (steer) {
        case kForward: return sim::Word::Forward;
        case kBackward: return sim::Word::Backward;
        case kLeft: return sim::Word::Left;
        case kRight: return sim::Word::Right;
        default: return sim::Word::Stop;
    }
}

// A finished drag around the target, as onMouse leaves it after the release.
void selectAround(const sim::Appearance& seen, cv::Size picture) {
    const cv::Point2d centre(picture.width / 2.0 + seen.offset, picture.height / 2.0);
    selectionRect = cv::Rect(cv::Point(centre - cv::Point2d(seen.size) / 2), cv::Size(seen.size));
    dragEnd = selectionRect.br();
}

// Keeps the trackers' per-frame console lines out of the test report.
class QuietConsole {
public:
    QuietConsole() : saved_(std::cout.rdbuf(sink_.rdbuf())) {}
    ~QuietConsole() { std::cout.rdbuf(saved_); }

private:
    std::ostringstream sink_;
    std::streambuf* saved_;
};

class TrackerSettles : public ::testing::TestWithParam<std::tuple<Method, double>> {};

TEST_P(TrackerSettles, InsideItsDeadBandWithoutOvershoot) {
    const auto& [method, heading] = GetParam();
    resetTrackerState();
    method.setup();

    sim::RenderOptions options;
    options.wallTexture = sim::wallTextureFor(method.scene);
    sim::Renderer renderer(options);
    const cv::Size size = options.camera.size;
    sim::World world(sim::sceneTargets(method.scene, 2.0), sim::Pose{{0, 0}, heading}, sim::Steps{});
    const auto seen = [&] { return sim::appearance(world.targets().front(), world.pose(), options.camera); };
    if (method.selects) selectAround(seen(), size);

    QuietConsole quiet;
    std::deque<int> inFlight(kLatencyFrames, kStop);
    std::vector<int> steers;
    int restingSince = 0;
    cv::Mat frame;
    while (int(steers.size()) < kSettleFrames + kRestFrames && int(steers.size()) - restingSince < kRestFrames) {
        renderer.render(world.pose(), world.targets(), frame);
        int steer = kStop;
        method.track(frame, steer);
        if (steer != kStop) restingSince = int(steers.size()) + 1;
        steers.push_back(steer);
        inFlight.push_back(steer);
        world.apply(wordFor(inFlight.front()));
        inFlight.pop_front();
    }

    std::string words;
    for (const int steer : steers) words += "zfblr"[steer];
    SCOPED_TRACE("steering codes as word letters: " + words);
    EXPECT_LE(restingSince, kSettleFrames) << "still steering after 10 s of frames";
    EXPECT_GE(int(steers.size()) - restingSince, kRestFrames) << "did not come to rest";
    // No overshoot: the turns all go one way, towards the target, and so do the moves.
    const char towards = heading > 0 ? 'l' : 'r';
    EXPECT_EQ(words.find(towards == 'l' ? 'r' : 'l'), std::string::npos);
    EXPECT_NE(words.find(towards), std::string::npos);
    EXPECT_FALSE(words.find('f') != std::string::npos && words.find('b') != std::string::npos);
    EXPECT_LE(std::abs(seen().offset), kDeadBand + 1.0);
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<Method, double>>& info) {
    return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) > 0 ? "_TargetLeft" : "_TargetRight");
}

INSTANTIATE_TEST_SUITE_P(DefaultSteps, TrackerSettles,
                         ::testing::Combine(::testing::ValuesIn(kMethods), ::testing::Values(kHeading, -kHeading)),
                         caseName);

}  // namespace
