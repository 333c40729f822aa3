// The band search on simulator pictures against the same search made with
// cv::HOGDescriptor: the same distances, the same marked windows, with one, two
// and all threads.

#include "hog_reference.hpp"
#include "hog_tracker.hpp"
#include "renderer.hpp"
#include "selection.hpp"
#include "world.hpp"

#include <gtest/gtest.h>
#include <omp.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using hog_test::referenceRegionDescriptor;

constexpr double kPosterDistance = 3.0;  // metres: the poster about 120 x 90 pixels
constexpr double kTurnDegrees = 2.5;     // between the template's picture and the searched one
// Allowed difference for a window's mean distance and also, in the test of the cuts, for a single
// descriptor value.
constexpr double kDistanceTolerance = 1e-5;

struct Scene {
    cv::Mat learnFrom;  // BGR
    cv::Mat searchIn;
    cv::Rect poster;    // where it is in learnFrom
};

// Two pictures of the poster from the simulator, the robot turned a little in
// between, each with its own sensor noise.
Scene posterScene() {
    sim::RenderOptions options;
    options.wallTexture = sim::wallTextureFor(sim::SceneKind::Poster);
    sim::Renderer renderer(options);
    const auto targets = sim::sceneTargets(sim::SceneKind::Poster, kPosterDistance);
    const sim::Pose start{{0, 0}, 0}, turned{{0, 0}, kTurnDegrees};
    Scene scene;
    renderer.render(start, targets, scene.learnFrom);
    renderer.render(turned, targets, scene.searchIn);
    // Measured from the start pose, because the rectangle belongs to learnFrom and not to the
    // turned picture.
    const sim::Appearance seen = sim::appearance(targets.front(), start, options.camera);
    const cv::Size size(seen.size);
    const cv::Size picture = options.camera.size;
    // The poster is centred vertically and shifted sideways by its offset, cut to whole pixels.
    // For a 640 x 480 picture, offset 0 and a size of 122 x 92 the corner is (320 - 61, 240 - 46)
    // = (259, 194).
    scene.poster = cv::Rect(cv::Point(picture.width / 2 + static_cast<int>(seen.offset) - size.width / 2,
                                      picture.height / 2 - size.height / 2),
                            size);
    return scene;
}

// processHogFrame makes the template from the colour frame by itself, while the reference starts
// from this picture. Both must prepare the grey picture alike, or the distances drift apart.
cv::Mat blurredGrey(const cv::Mat& frame) {
    cv::Mat grey;
    cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
    cv::blur(grey, grey, cv::Size(5, 5));
    return grey;
}

// The search's rules, on distances made by the general descriptor.
struct Reference {
    // As large as the searched picture, CV_32F, with each window's distance at its top-left pixel.
    // The other pixels stay 0, which is no distance, so only positions from the window list may be
    // read.
    cv::Mat distances;
    // Thresholds from 0.0001 up mark every window strictly below them. Smaller ones, such as 0,
    // mark the single best window.
    cv::Mat marks(const std::vector<cv::Rect>& windows, double threshold) const {
        cv::Mat mask = cv::Mat::zeros(distances.size(), CV_8U);
        const auto mark = [&](const cv::Rect& window) { cv::rectangle(mask, window, cv::Scalar(255), 2, cv::LINE_8); };
        double best = 100000.0;
        cv::Rect bestWindow;
        for (const cv::Rect& window : windows) {
            const float distance = distances.at<float>(window.tl());
            if (threshold >= 0.0001) {
                // Strictly less, so the first of several equally close windows wins. The result
                // therefore depends on the order of the window list.
                if (distance < threshold) mark(window);
            } else if (distance < best) {
                best = distance;
                bestWindow = window;
            }
        }
        // The best window counts only below 5.0. With an empty list best is still 100000, and
        // nothing is drawn.
        if (threshold < 0.0001 && best < 5.0) mark(bestWindow);
        return mask;
    }
};

Reference referenceSearch(const cv::Mat& learnGrey, const cv::Rect& poster, const cv::Mat& searchGrey,
                          const std::vector<cv::Rect>& windows) {
    // The true copies the values: the vector is a temporary, and a matrix that only pointed at it
    // would dangle after this statement.
    const cv::Mat learned(referenceRegionDescriptor(learnGrey(poster)), true);
    Reference reference{cv::Mat::zeros(searchGrey.size(), CV_32F)};
    for (const cv::Rect& window : windows) {
        const cv::Mat described(referenceRegionDescriptor(searchGrey(window)), true);
        // The mean absolute difference per value. With 11340 values, an L1 sum of 1134 gives a
        // distance of 0.1.
        reference.distances.at<float>(window.tl()) =
            static_cast<float>(cv::norm(learned, described, cv::NORM_L1) / static_cast<double>(learned.total()));
    }
    return reference;
}

bool sameMask(const cv::Mat& a, const cv::Mat& b) { return cv::countNonZero(a != b) == 0; }

// The tracker keeps its state in globals and the OpenMP thread count outlives a test, so both are
// put back around each one. The member reads the default count at construction, before a test body
// can change it.
class HogSearch : public ::testing::Test {
protected:
    void SetUp() override { resetTrackerState(); }
    void TearDown() override { omp_set_num_threads(defaultThreads_); }

private:
    int defaultThreads_ = omp_get_max_threads();
};

TEST_F(HogSearch, DistancesAndMarksAreTheGeneralDescriptorsWithAnyThreadCount) {
    const Scene scene = posterScene();
    const cv::Mat learnGrey = blurredGrey(scene.learnFrom), searchGrey = blurredGrey(scene.searchIn);
    // A side below 64 pixels would make no template, and the rest of the test would have nothing
    // to compare.
    ASSERT_GE(scene.poster.width, 64);
    ASSERT_GE(scene.poster.height, 64);

    // The user drags around the poster; the next frame takes it.
    selectionRect = scene.poster;
    // Written straight into the selection's globals, in place of the mouse events.
    dragEnd = scene.poster.br();
    cv::Mat frame = scene.learnFrom.clone(), grey;
    processHogFrame(frame, grey);
    ASSERT_TRUE(hogTemplateReady);

    // Only valid after processHogFrame has taken the selection: the band follows the template's
    // size and row.
    const std::vector<cv::Rect> windows = hogBandWindows(searchGrey.size());
    ASSERT_FALSE(windows.empty());
    const Reference reference = referenceSearch(learnGrey, scene.poster, searchGrey, windows);

    // The start value of the trackbar, best-only, and one that parts the windows in two.
    std::vector<float> distances;
    for (const cv::Rect& window : windows) distances.push_back(reference.distances.at<float>(window.tl()));
    std::nth_element(distances.begin(), distances.begin() + distances.size() / 2, distances.end());
    // At the unrounded median one window's distance would equal the threshold, and a difference in
    // the last bits would decide whether it is marked. Rounding to thousandths turns 0.12345 into
    // 0.123.
    const double median = std::round(distances[distances.size() / 2] * 1000.0) / 1000.0;
    const double thresholds[] = {0.0, 0.1, median};
    // Two empty masks would also compare as equal, so the median has to mark something.
    ASSERT_GT(cv::countNonZero(reference.marks(windows, median)), 0);

    omp_set_num_threads(1);
    const cv::Mat serial = computeHogDistances(searchGrey, windows);
    for (const int threads : {1, 2, omp_get_num_procs()}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        omp_set_num_threads(threads);
        const cv::Mat distanceMap = computeHogDistances(searchGrey, windows);
        // Compares the whole map, so pixels that are no window's corner must be 0 in the tracker's
        // map as well.
        EXPECT_LE(cv::norm(distanceMap, reference.distances, cv::NORM_INF), kDistanceTolerance);
        // Stricter than the tolerance: sharing the windows out among threads may not change a
        // single bit.
        EXPECT_EQ(std::memcmp(distanceMap.data, serial.data, serial.total() * serial.elemSize()), 0)
            << "the same bits as with one thread";
        for (const double threshold : thresholds) {
            SCOPED_TRACE(testing::Message() << "threshold " << threshold);
            EXPECT_TRUE(sameMask(searchHogWindows(searchGrey, threshold), reference.marks(windows, threshold)));
        }
    }
}

TEST_F(HogSearch, EveryCutIsDescribedAsTheGeneralDescriptorDescribesItResized) {
    const cv::Mat grey = blurredGrey(posterScene().searchIn);
    // Shrunk, enlarged and distorted regions, some with a side below 64, one reaching into the
    // bottom right corner, the whole picture and a single pixel. One matrix takes all the results,
    // so nothing of the previous cut may remain in it.
    const cv::Rect cuts[] = {{259, 194, 122, 92}, {0, 0, 64, 64},     {300, 200, 100, 100}, {500, 300, 140, 180},
                             {10, 20, 63, 200},   {5, 400, 300, 70}, {0, 0, 640, 480},     {320, 240, 1, 1}};
    cv::Mat descriptor;
    for (const cv::Rect& cut : cuts) {
        SCOPED_TRACE(testing::Message() << cut);
        computePatchDescriptor(grey(cut), descriptor);
        const cv::Mat expected(referenceRegionDescriptor(grey(cut)), true);
        ASSERT_EQ(descriptor.size(), expected.size());
        EXPECT_LE(cv::norm(descriptor, expected, cv::NORM_INF), kDistanceTolerance);
    }
}

TEST_F(HogSearch, ADescriptorWithParametersOfItsOwnIsComputedByTheGeneralCode) {
    // Either change alone makes fitsPatchKernel refuse the descriptor. With 12 bins the length
    // also grows, from 11340 to 3 * 7 * 15 * 4 * 12 = 15120 values.
    hogDescriptor.nbins = 12;
    hogDescriptor.L2HysThreshold = 0.3;
    const cv::Mat grey = blurredGrey(posterScene().searchIn);
    const cv::Mat region = grey(cv::Rect(259, 194, 122, 92));
    cv::Mat patch;
    cv::resize(region, patch, cv::Size(128, 128), 0, 0, cv::INTER_LINEAR);
    std::vector<float> expected;
    hogDescriptor.compute(patch, expected, cv::Size(32, 32), cv::Size(0, 0), {});
    cv::Mat descriptor;
    computePatchDescriptor(region, descriptor);
    ASSERT_EQ(descriptor.total(), expected.size());
    // Exactly 0, since both sides should run the same OpenCV code on the same resized patch.
    EXPECT_EQ(cv::norm(descriptor, cv::Mat(expected), cv::NORM_INF), 0.0);
}

}  // namespace
