// The cells search (HOG_SEARCH=cells): its layout on the scaled band, its blocks
// against cv::HOGDescriptor's own, and what it gives up against the exact search on
// recorded pictures of robot_sim's poster and on photographs with the target moved
// across the band: where its best window lies, how far the distances at one place
// differ, and which windows each marks at the start threshold.

#include "hog_kernel.hpp"
#include "hog_reference.hpp"
#include "hog_scene.hpp"
#include "hog_tracker.hpp"
#include "selection.hpp"

#include <gtest/gtest.h>
#include <omp.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using settings::HogSearch;

constexpr int kExactStep = 10;
constexpr double kStartThreshold = 0.1;  // the trackbar's start value
constexpr double kBestAcceptedBelow = 5.0;
// What the cells search may give up at one place, measured with room to spare (the
// figures each test prints): a window's distance against the exact search's there.
constexpr double kLargestDifference = 0.02;
constexpr double kMedianDifference = 0.001;

cv::Mat blurredGrey(const cv::Mat& frame) {
    cv::Mat grey;
    if (frame.channels() == 3)
        cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
    else
        grey = frame.clone();
    cv::blur(grey, grey, cv::Size(5, 5));
    return grey;
}

void learn(const cv::Mat& grey, const cv::Rect& rect) {
    hogTemplateRect = rect;
    hogBandRow = rect.y;
    computePatchDescriptor(grey(rect), hogTemplate);
    hogTemplateReady = true;
}

class HogCells : public ::testing::Test {
protected:
    void SetUp() override { resetTrackerState(); }
    void TearDown() override {
        omp_set_num_threads(defaultThreads_);
        resetTrackerState();
    }

private:
    int defaultThreads_ = omp_get_max_threads();
};

// --- The layout --------------------------------------------------------------------

TEST_F(HogCells, WindowsLieOnTheScaledBlockGridAtTheNearestMultipleOfEightToTheScaledStep) {
    struct Case {
        cv::Rect templateRect;
        cv::Size step;     // on the scaled band
        int rows;          // of windows
        int perRow;
    };
    const Case cases[] = {
        // 10 px scaled by 1.28 is 12.8: 16 (12.5 px in the frame); the band 200 rows, 256 scaled.
        {{200, 150, 100, 100}, {16, 16}, 8, 44},
        // 6.7 across, 8.8 down: 8 and 8.
        {{130, 166, 190, 146}, {8, 8}, 11, 38},
        // 20 exactly between 16 and 24: the smaller.
        {{50, 200, 64, 64}, {16, 16}, 13, 72},
        // A band cut by the top: it starts at row 0.
        {{300, 20, 120, 80}, {8, 16}, 7, 70},
        // As wide as the frame: no column before 640 - 640.
        {{0, 100, 640, 100}, {8, 16}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.templateRect);
        hogTemplateRect = c.templateRect;
        hogBandRow = c.templateRect.y;
        const HogCellsLayout layout = hogCellsLayout(hog_test::kFrame);
        EXPECT_EQ(layout.step, c.step);
        ASSERT_EQ(layout.windows.size(), layout.corners.size());
        ASSERT_EQ(layout.windows.size(), static_cast<size_t>(c.rows * c.perRow));
        const cv::Rect frameRect(cv::Point(0, 0), hog_test::kFrame);
        const cv::Size size = c.templateRect.size();
        for (size_t i = 0; i < layout.windows.size(); ++i) {
            const cv::Rect& window = layout.windows[i];
            const cv::Point& corner = layout.corners[i];
            ASSERT_EQ(window.size(), size);
            EXPECT_TRUE((window & frameRect) == window) << window;
            EXPECT_EQ(corner.x % c.step.width, 0);
            EXPECT_EQ(corner.y % c.step.height, 0);
            EXPECT_LE(corner.x + 128, layout.scaledSize.width);
            EXPECT_LE(corner.y + 128, layout.scaledSize.height);
            // The corner scaled back, to the nearest pixel.
            EXPECT_NEAR(window.x, corner.x * size.width / 128.0, 0.5);
            EXPECT_NEAR(window.y, layout.band.y + corner.y * size.height / 128.0, 0.5);
            // The exact search's rows and columns.
            EXPECT_GE(window.y, hogBandRow - 50);
            EXPECT_LT(window.y, hogBandRow + 50);
            EXPECT_LT(window.x, hog_test::kFrame.width - size.width);
            if (i > 0) {
                const cv::Rect& before = layout.windows[i - 1];
                EXPECT_TRUE(before.y < window.y || (before.y == window.y && before.x < window.x))
                    << "rows, then columns: " << before << " before " << window;
            }
        }
    }
}

TEST_F(HogCells, NoWindowsWithoutATemplateSize) {
    hogTemplateRect = cv::Rect(10, 10, 0, 0);
    EXPECT_TRUE(hogCellsLayout(hog_test::kFrame).windows.empty());
}

// --- The blocks ----------------------------------------------------------------------

// The three 64 x 128 window descriptors of the 128 x 128 patch at corner, read from
// describeHogBand's blocks as the cells search reads them.
std::vector<float> patchFromBlocks(const cv::Mat& blocks, cv::Point corner) {
    std::vector<float> values;
    for (int window = 0; window < 3; ++window)
        for (int column = 0; column < 7; ++column) {
            const float* run = blocks.ptr<float>(corner.x / 8 + window * 4 + column) + corner.y / 8 * 36;
            values.insert(values.end(), run, run + 15 * 36);
        }
    return values;
}

cv::Mat photograph(const char* name) {
    const cv::Mat picture = cv::imread(std::string(HOG_FEATURES_DATA) + "/" + name, cv::IMREAD_GRAYSCALE);
    if (picture.empty()) ADD_FAILURE() << "cannot read " << name;
    return picture;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

double largestDifference(const std::vector<float>& a, const std::vector<float>& b) {
    return cv::norm(cv::Mat(a), cv::Mat(b), cv::NORM_INF);
}

// The general descriptor's three windows of the patch at corner of picture, taken
// over the whole picture.
std::vector<float> generalPatch(const cv::HOGDescriptor& descriptor, const cv::Mat& picture, cv::Point corner) {
    std::vector<float> values;
    descriptor.compute(picture, values, cv::Size(8, 8), cv::Size(0, 0),
                       {corner, corner + cv::Point(32, 0), corner + cv::Point(64, 0)});
    return values;
}

constexpr double kKernelTolerance = 1e-5;  // the patch kernel against the general code

TEST_F(HogCells, APatchAloneGivesThePatchKernelsDescriptor) {
    cv::Mat patch;
    cv::resize(photograph("coffee.png")(cv::Rect(250, 100, 150, 140)), patch, cv::Size(128, 128));
    const cv::Mat blocks = describeHogBand(patch);
    ASSERT_EQ(blocks.size(), cv::Size(15 * 36, 15));
    std::vector<float> kernel(hog::kPatchDescriptorLength);
    hog::describePatch(patch, kernel.data());
    EXPECT_TRUE(sameBits(patchFromBlocks(blocks, {0, 0}), kernel));
    EXPECT_LE(largestDifference(patchFromBlocks(blocks, {0, 0}), hog_test::referencePatchDescriptor(patch)),
              kKernelTolerance);
}

// Corners of windows on the band's block grid: its first, one inside, one at the end
// of the last view across, and one that two views share.
const cv::Point kCorners[] = {{0, 0}, {336, 64}, {688, 128}, {904, 120}};

cv::Mat photoBand() {
    cv::Mat band;
    cv::resize(photograph("chelsea.png"), band, cv::Size(1035, 256));  // 128 blocks across, a view short of 9
    return band;
}

TEST_F(HogCells, BandBlocksAreTheSameBitsWithAnyThreadCountAndTheGeneralDescriptorsOfEachPlace) {
    const cv::Mat band = photoBand();
    omp_set_num_threads(1);
    const cv::Mat serial = describeHogBand(band);
    for (const int threads : {2, 3, omp_get_num_procs()}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        omp_set_num_threads(threads);
        const cv::Mat blocks = describeHogBand(band);
        ASSERT_EQ(blocks.size(), serial.size());
        EXPECT_EQ(std::memcmp(blocks.data, serial.data, serial.total() * serial.elemSize()), 0);
    }
    // A window read from the blocks is the kernel's view of that place, bit for bit,
    // whichever view described its blocks; and the general code's, over the whole band.
    const cv::HOGDescriptor general;
    std::vector<float> view(hog::kPatchDescriptorLength);
    for (const cv::Point corner : kCorners) {
        SCOPED_TRACE(testing::Message() << corner);
        const std::vector<float> found = patchFromBlocks(serial, corner);
        hog::describeViewInPicture(band(cv::Rect(corner, cv::Size(128, 128))), view.data());
        EXPECT_TRUE(sameBits(found, view));
        EXPECT_LE(largestDifference(found, generalPatch(general, band, corner)), kKernelTolerance);
    }
}

TEST_F(HogCells, ADescriptorWithParametersOfItsOwnHasItsBandBlocksFromTheGeneralCodeBitForBit) {
    hogDescriptor.L2HysThreshold = 0.3;  // a layout the kernel is not written for
    const cv::Mat band = photoBand();
    omp_set_num_threads(1);
    const cv::Mat serial = describeHogBand(band);
    omp_set_num_threads(3);
    const cv::Mat split = describeHogBand(band);
    EXPECT_EQ(std::memcmp(split.data, serial.data, serial.total() * serial.elemSize()), 0);
    for (const cv::Point corner : kCorners) {
        SCOPED_TRACE(testing::Message() << corner);
        EXPECT_TRUE(sameBits(patchFromBlocks(serial, corner), generalPatch(hogDescriptor, band, corner)));
    }
}

// --- What it gives up -----------------------------------------------------------------

struct Search {
    std::vector<cv::Rect> windows;
    cv::Mat distances;
    cv::Rect best;
    double bestDistance = 1e9;
};

Search runSearch(const cv::Mat& grey, HogSearch kind) {
    Search s;
    hogSearch = kind;
    if (kind == HogSearch::kExact) {
        s.windows = hogBandWindows(grey.size());
        s.distances = computeHogDistances(grey, s.windows);
    } else {
        const HogCellsLayout layout = hogCellsLayout(grey.size());
        s.windows = layout.windows;
        s.distances = computeHogCellsDistances(grey, layout);
    }
    for (const cv::Rect& window : s.windows) {
        const float d = s.distances.at<float>(window.tl());
        if (d < s.bestDistance) {
            s.bestDistance = d;
            s.best = window;
        }
    }
    return s;
}

int apart(const cv::Rect& a, const cv::Rect& b) { return std::max(std::abs(a.x - b.x), std::abs(a.y - b.y)); }

// What one set of pictures gives: the farthest the cells best lies from the exact
// best, every distance difference at a cells window's place, and the marked windows
// at the start threshold (with those of each kind more than one exact step from
// every window the other marks).
struct Figures {
    int pictures = 0;
    int farthestBest = 0;
    std::vector<double> differences;
    int exactMarked = 0, cellsMarked = 0;
    int exactUnmatched = 0, cellsUnmatched = 0;
};

std::vector<cv::Rect> marked(const Search& s, double threshold) {
    std::vector<cv::Rect> found;
    for (const cv::Rect& window : s.windows)
        if (s.distances.at<float>(window.tl()) < threshold) found.push_back(window);
    return found;
}

int unmatched(const std::vector<cv::Rect>& these, const std::vector<cv::Rect>& others) {
    int count = 0;
    for (const cv::Rect& window : these)
        count += std::none_of(others.begin(), others.end(),
                              [&](const cv::Rect& other) { return apart(window, other) <= kExactStep; });
    return count;
}

void compare(const cv::Mat& frame, Figures& figures) {
    const cv::Mat grey = blurredGrey(frame);
    const Search exact = runSearch(grey, HogSearch::kExact);
    const Search cells = runSearch(grey, HogSearch::kCells);
    ASSERT_FALSE(cells.windows.empty());
    ++figures.pictures;
    if (exact.bestDistance < kBestAcceptedBelow) {
        figures.farthestBest = std::max(figures.farthestBest, apart(exact.best, cells.best));
        EXPECT_LE(apart(exact.best, cells.best), kExactStep)
            << "exact best " << exact.best << ", cells best " << cells.best;
    }
    cv::Mat descriptor;
    for (const cv::Rect& window : cells.windows) {
        computePatchDescriptor(grey(window), descriptor);
        const double there = cv::norm(hogTemplate, descriptor, cv::NORM_L1) / static_cast<double>(hogTemplate.total());
        figures.differences.push_back(std::abs(cells.distances.at<float>(window.tl()) - there));
    }
    const std::vector<cv::Rect> exactMarks = marked(exact, kStartThreshold), cellsMarks = marked(cells, kStartThreshold);
    figures.exactMarked += static_cast<int>(exactMarks.size());
    figures.cellsMarked += static_cast<int>(cellsMarks.size());
    figures.exactUnmatched += unmatched(exactMarks, cellsMarks);
    figures.cellsUnmatched += unmatched(cellsMarks, exactMarks);
}

double largest(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }
double median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Prints the figures and holds them to the bounds.
void check(const char* scene, const Figures& f) {
    ASSERT_FALSE(f.differences.empty());
    std::printf("%s: %d pictures, cells best within %d px of the exact best; distance differences at one place: "
                "largest %.4f, median %.4f over %zu windows; marked at 0.1: exact %d (%d with no cells mark within "
                "10 px), cells %d (%d with no exact mark within 10 px)\n",
                scene, f.pictures, f.farthestBest, largest(f.differences), median(f.differences),
                f.differences.size(), f.exactMarked, f.exactUnmatched, f.cellsMarked, f.cellsUnmatched);
    EXPECT_LE(f.farthestBest, kExactStep);
    EXPECT_LE(largest(f.differences), kLargestDifference);
    EXPECT_LE(median(f.differences), kMedianDifference);
    // The same places marked, each kind's grid aside.
    EXPECT_GT(f.exactMarked, 0);
    EXPECT_GT(f.cellsMarked, 0);
    EXPECT_EQ(f.exactUnmatched, 0);
    EXPECT_EQ(f.cellsUnmatched, 0);
}

std::vector<cv::Mat> recordedPoster() {
    std::vector<cv::Mat> frames;
    for (int i = 0; i < 12; ++i) {
        char file[32];
        std::snprintf(file, sizeof file, "/frame_%02d.jpg", i);
        frames.push_back(cv::imread(std::string(HOG_POSTER_DATA) + file, cv::IMREAD_COLOR));
        if (frames.back().empty()) ADD_FAILURE() << "cannot read " << file;
    }
    return frames;
}

TEST_F(HogCells, OnTheRecordedPosterTheBestStaysWithinOneStepTheDistancesCloseAndTheMarksAlike) {
    const std::vector<cv::Mat> frames = recordedPoster();
    learn(blurredGrey(frames.front()), cv::Rect(130, 166, 190, 146));  // the golden test's drag
    Figures figures;
    for (size_t i = 1; i < frames.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "picture " << i);
        compare(frames[i], figures);
    }
    check("recorded poster", figures);
}

// A photograph as the room (640 x 480) with a crop of another as the target, pasted
// at place.
cv::Mat photoScene(const cv::Mat& room, const cv::Mat& target, cv::Point place) {
    cv::Mat frame;
    cv::resize(room, frame, hog_test::kFrame, 0, 0, cv::INTER_AREA);
    target.copyTo(frame(cv::Rect(place, target.size())));
    return frame;
}

TEST_F(HogCells, OnPhotographsWithTheTargetMovedAcrossTheBandTheBestStaysWithinOneStepAndTheMarksAlike) {
    struct Scene {
        const char* name;
        const char* room;
        const char* target;
        cv::Rect cut;  // of the target's photograph
    };
    const Scene scenes[] = {
        {"cat on coffee", "coffee.png", "chelsea.png", {140, 40, 120, 100}},
        {"cameraman on cat", "chelsea.png", "camera.png", {180, 60, 100, 130}},
        {"cups on camera", "camera.png", "coffee.png", {30, 30, 160, 90}},
    };
    const cv::Point learnedAt(203, 171);
    const cv::Point moves[] = {{0, 0}, {-197, -31}, {-150, 44}, {-61, 7}, {23, -18}, {97, 0},
                               {134, 29}, {176, -44}, {211, 13}, {241, 36}};
    for (const Scene& scene : scenes) {
        SCOPED_TRACE(scene.name);
        const cv::Mat room = photograph(scene.room), target = photograph(scene.target)(scene.cut);
        resetTrackerState();
        learn(blurredGrey(photoScene(room, target, learnedAt)), cv::Rect(learnedAt, scene.cut.size()));
        Figures figures;
        for (const cv::Point& move : moves) {
            SCOPED_TRACE(testing::Message() << "moved by " << move);
            compare(photoScene(room, target, learnedAt + move), figures);
        }
        check(scene.name, figures);
    }
}

// --- The search's marks ---------------------------------------------------------------

cv::Mat outlines(const std::vector<cv::Rect>& windows, cv::Size size) {
    cv::Mat mask = cv::Mat::zeros(size, CV_8U);
    for (const cv::Rect& window : windows) cv::rectangle(mask, window, cv::Scalar(255), 2, cv::LINE_8);
    return mask;
}

bool sameMask(const cv::Mat& a, const cv::Mat& b) { return cv::countNonZero(a != b) == 0; }

TEST_F(HogCells, TheSearchMarksTheCellsWindowsUnderTheThresholdOrTheBestOnly) {
    const cv::Point learnedAt(200, 150), movedTo(263, 171);
    learn(blurredGrey(hog_test::frameWithTarget(learnedAt)), cv::Rect(learnedAt, hog_test::kTargetSize));
    const cv::Mat grey = blurredGrey(hog_test::frameWithTarget(movedTo));
    const Search cells = runSearch(grey, HogSearch::kCells);
    EXPECT_LE(apart(cells.best, cv::Rect(movedTo, hog_test::kTargetSize)), 7) << cells.best;
    hogSearch = HogSearch::kCells;
    EXPECT_TRUE(sameMask(searchHogWindows(grey, 0.0), outlines({cells.best}, grey.size())));
    // A threshold at the sixth smallest distance: the five closest windows.
    std::vector<float> distances;
    for (const cv::Rect& window : cells.windows) distances.push_back(cells.distances.at<float>(window.tl()));
    std::nth_element(distances.begin(), distances.begin() + 5, distances.end());
    const double threshold = distances[5];
    const std::vector<cv::Rect> close = marked(cells, threshold);
    ASSERT_EQ(close.size(), 5u);
    EXPECT_TRUE(sameMask(searchHogWindows(grey, threshold), outlines(close, grey.size())));
    // Strictly below: a threshold at the best distance marks nothing.
    EXPECT_EQ(cv::countNonZero(searchHogWindows(grey, cells.bestDistance)), 0);
}

TEST_F(HogCells, AWindowUnder64IsSearchedAsTheExactSearchSearchesIt) {
    const cv::Point learnedAt(200, 150);
    learn(blurredGrey(hog_test::frameWithTarget(learnedAt)), cv::Rect(learnedAt, hog_test::kTargetSize));
    const cv::Mat grey = blurredGrey(hog_test::frameWithTarget({230, 160}));
    // A later selection too small for a template: the old one, windows of its size.
    for (const cv::Size small : {cv::Size(63, 100), cv::Size(100, 63), cv::Size(8, 8)}) {
        SCOPED_TRACE(testing::Message() << small);
        hogTemplateRect = cv::Rect(learnedAt, small);
        for (const double threshold : {0.0, 0.1}) {
            hogSearch = HogSearch::kExact;
            const cv::Mat exact = searchHogWindows(grey, threshold);
            hogSearch = HogSearch::kCells;
            EXPECT_TRUE(sameMask(searchHogWindows(grey, threshold), exact));
        }
    }
}

}  // namespace
