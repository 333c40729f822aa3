// The patch kernel against cv::HOGDescriptor::compute, value by value.

#include "hog_kernel.hpp"
#include "hog_reference.hpp"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using hog_test::referencePatchDescriptor;

// An absolute bound on each single value, not on a sum or a mean over the descriptor.
constexpr double kTolerance = 1e-5;
constexpr int kSide = hog::kPatchSide;
const cv::Size kPatch(kSide, kSide);
constexpr double kPi = 3.14159265358979323846;

// describePatch writes through a bare pointer, so the buffer must already hold
// kPatchDescriptorLength floats when it is called.
std::vector<float> kernelDescriptor(const cv::Mat& patch) {
    std::vector<float> values(hog::kPatchDescriptorLength);
    hog::describePatch(patch, values.data());
    return values;
}

// Both vectors are wrapped as one-column matrices without copying. cv::norm throws when their
// lengths differ, so callers compare the sizes first.
double largestDifference(const std::vector<float>& a, const std::vector<float>& b) {
    return cv::norm(cv::Mat(a), cv::Mat(b), cv::NORM_INF);
}

// No pixel differs from its neighbour, so every gradient is zero and the block normalisation has
// to cope with empty histograms.
cv::Mat flat(int level) { return cv::Mat(kPatch, CV_8U, cv::Scalar(level)); }

// The upper bound is exclusive: 0, 256 gives levels 0 to 255, and 126, 131 gives 126 to 130. A
// fixed seed makes the same patch on every run.
cv::Mat noise(int seed, int low, int high) {
    cv::Mat patch(kPatch, CV_8U);
    cv::RNG(static_cast<uint64>(seed)).fill(patch, cv::RNG::UNIFORM, low, high);
    return patch;
}

// A straight edge through the middle whose gradient points at degrees; soft
// edges ramp over a few pixels, so their gradients keep the exact direction.
cv::Mat edge(double degrees, bool soft) {
    // The unit vector across the edge. Rows grow downwards, so 90 degrees points down the picture.
    const double nx = std::cos(degrees * kPi / 180), ny = std::sin(degrees * kPi / 180);
    constexpr double kDark = 40, kBright = 200, kRampPerPixel = 30;
    cv::Mat patch(kPatch, CV_8U);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            // Signed distance of the pixel from the patch centre along that vector. With a side of
            // 128 the centre lies between pixels 63 and 64: at 0 degrees column 63 gives -0.5 and
            // column 64 gives 0.5, so no pixel falls on the edge itself.
            const double across = nx * (x - kSide / 2.0 + 0.5) + ny * (y - kSide / 2.0 + 0.5);
            // A soft edge is 120 + 30 * across, so 105 and 135 on either side of the middle. It is
            // not held to 40 and 200: the cast below cuts it off at 0 and 255, about 4 pixels out
            // on each side.
            const double level = soft ? (kDark + kBright) / 2 + kRampPerPixel * across : (across > 0 ? kBright : kDark);
            patch.at<uchar>(y, x) = cv::saturate_cast<uchar>(level);
        }
    return patch;
}

// A checkerboard: a pixel is white when its square's column and row add up to an odd number.
// Squares of 8 coincide with the 8 x 8 cells of the descriptor, squares of 3 cut across them.
cv::Mat stripes(int width) {
    cv::Mat patch(kPatch, CV_8U);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) patch.at<uchar>(y, x) = ((x / width + y / width) % 2) ? 255 : 0;
    return patch;
}

// A 128 x 128 grey piece of a photograph, as a matrix of its own.
cv::Mat photo(const std::string& path, cv::Point at) {
    const cv::Mat picture = cv::imread(path, cv::IMREAD_GRAYSCALE);
    if (picture.empty()) return {};
    // The copy matters for the reference: cv::HOGDescriptor takes border pixels from the
    // surrounding picture when it is given a view, which would change the gradients along the
    // patch's edges.
    return picture(cv::Rect(at, kPatch)).clone();
}

struct Case {
    std::string name;
    std::function<cv::Mat()> make;
};

std::vector<Case> cases() {
    // 13 named patches, then 72 directions with a hard and a soft edge each, 157 in all. The edge
    // lambdas capture by value because they run after the loop variables are gone.
    std::vector<Case> all = {
        {"noise over the whole range", [] { return noise(1, 0, 256); }},
        {"noise over the whole range, other seed", [] { return noise(2, 0, 256); }},
        {"faint noise around grey", [] { return noise(3, 126, 131); }},
        {"flat grey", [] { return flat(128); }},
        {"saturated black", [] { return flat(0); }},
        {"saturated white", [] { return flat(255); }},
        {"saturated black and white squares of 8", [] { return stripes(8); }},
        {"saturated black and white squares of 3", [] { return stripes(3); }},
        {"black and white halves", [] { return edge(0, false) > 100; }},
        {"chelsea (scikit-image)", [] { return photo(HOG_FEATURES_DATA "/chelsea.png", {160, 60}); }},
        {"chelsea, the whiskers", [] { return photo(HOG_FEATURES_DATA "/chelsea.png", {250, 150}); }},
        {"camera (scikit-image)", [] { return photo(HOG_TEST_DATA "/camera.png", {40, 20}); }},
        {"coffee (scikit-image)", [] { return photo(HOG_TEST_DATA "/coffee.png", {0, 60}); }},
    };
    // Every 5 degrees hits each of the 9 bins at its centre, its edges and between.
    for (int degrees = 0; degrees < 360; degrees += 5)
        for (const bool soft : {false, true})
            all.push_back({std::string(soft ? "soft" : "hard") + " edge at " + std::to_string(degrees) + " degrees",
                           [degrees, soft] { return edge(degrees, soft); }});
    return all;
}

TEST(HogKernel, EveryValueIsTheGeneralDescriptorsWithin1e5) {
    double largest = 0;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const cv::Mat patch = c.make();
        // An unreadable picture comes back from photo() as an empty matrix. It ends the whole test
        // here, before either descriptor sees it.
        ASSERT_FALSE(patch.empty()) << "picture missing";
        const std::vector<float> expected = referencePatchDescriptor(patch);
        ASSERT_EQ(expected.size(), static_cast<size_t>(hog::kPatchDescriptorLength));
        const double difference = largestDifference(kernelDescriptor(patch), expected);
        EXPECT_LE(difference, kTolerance);
        largest = std::max(largest, difference);
    }
    // Printed on success too, so that a change in the kernel's rounding shows before it reaches
    // the tolerance.
    std::cout << "largest difference: " << largest << std::endl;
}

TEST(HogKernel, AViewIntoALargerPictureIsDescribedLikeItsCopy) {
    const cv::Mat picture = cv::imread(HOG_TEST_DATA "/camera.png", cv::IMREAD_GRAYSCALE);
    ASSERT_FALSE(picture.empty());
    const cv::Mat view = picture(cv::Rect(cv::Point(30, 50), kPatch));
    // Without gaps between its rows the view would not test that the kernel follows the matrix's
    // step.
    ASSERT_FALSE(view.isContinuous());
    // Exact equality: pixels just outside the view must not influence the result either.
    EXPECT_EQ(kernelDescriptor(view), kernelDescriptor(view.clone()));
}

TEST(HogKernel, RefusesAnythingButAGrey128Patch) {
    std::vector<float> values(hog::kPatchDescriptorLength);
    // One row too few, one column too many, three channels, and floats instead of bytes: each
    // matrix breaks a single condition.
    for (const cv::Mat& wrong : {cv::Mat(127, 128, CV_8U, cv::Scalar(0)), cv::Mat(128, 129, CV_8U, cv::Scalar(0)),
                                 cv::Mat(128, 128, CV_8UC3, cv::Scalar(0)), cv::Mat(128, 128, CV_32F, cv::Scalar(0))})
        EXPECT_THROW(hog::describePatch(wrong, values.data()), cv::Exception);
}

TEST(HogKernel, FitsOnlyTheDefaultLayout) {
    EXPECT_TRUE(hog::fitsPatchKernel(cv::HOGDescriptor()));
    // Each entry moves one property away from its default, so a check that fitsPatchKernel lacks
    // shows up under that name.
    const std::vector<std::pair<const char*, std::function<void(cv::HOGDescriptor&)>>> changes = {
        {"window", [](cv::HOGDescriptor& d) { d.winSize = {64, 64}; }},
        {"block", [](cv::HOGDescriptor& d) { d.blockSize = {32, 32}; }},
        {"block stride", [](cv::HOGDescriptor& d) { d.blockStride = {16, 16}; }},
        {"cell", [](cv::HOGDescriptor& d) { d.cellSize = {4, 4}; }},
        {"bins", [](cv::HOGDescriptor& d) { d.nbins = 12; }},
        {"sigma", [](cv::HOGDescriptor& d) { d.winSigma = 2; }},
        {"clip", [](cv::HOGDescriptor& d) { d.L2HysThreshold = 0.3; }},
        {"gamma", [](cv::HOGDescriptor& d) { d.gammaCorrection = false; }},
        {"signed", [](cv::HOGDescriptor& d) { d.signedGradient = true; }},
    };
    for (const auto& [name, change] : changes) {
        // A fresh descriptor for each entry, or the earlier changes would add up and hide a
        // missing check.
        cv::HOGDescriptor changed;
        change(changed);
        EXPECT_FALSE(hog::fitsPatchKernel(changed)) << name;
    }
    // The default winSigma is negative, which OpenCV reads as (block width + block height) / 8,
    // here (16 + 16) / 8 = 4. Writing the 4 out must not lose the kernel.
    cv::HOGDescriptor explicitSigma;
    explicitSigma.winSigma = 4;  // what the automatic sigma is
    EXPECT_TRUE(hog::fitsPatchKernel(explicitSigma));
}

// The vector sum against a plain loop, at lengths that leave every tail of the
// vector loop (and the descriptor's own length), on values of both signs.
TEST(HogKernel, SumOfAbsoluteDifferencesIsThePlainLoopsWithinRounding) {
    // Length 0 passes pointers that may be null and expects a sum of 0.
    for (const int n : {0, 1, 3, 4, 7, 8, 9, 15, 16, 17, hog::kPatchDescriptorLength}) {
        SCOPED_TRACE(n);
        std::vector<float> a(static_cast<size_t>(n)), b(a.size());
        cv::RNG random(static_cast<uint64>(n) + 1);
        for (size_t i = 0; i < a.size(); ++i) {
            a[i] = random.uniform(-1.f, 1.f);
            b[i] = random.uniform(-1.f, 1.f);
        }
        // The difference is taken in float and added up in double. The kernel has to do the same,
        // since a sum kept in float would miss the bound below at the longer lengths.
        double plain = 0;
        for (size_t i = 0; i < a.size(); ++i) plain += std::abs(a[i] - b[i]);
        // The bound grows with the sum: a sum of 9 allows an error of 1e-11.
        EXPECT_NEAR(hog::sumOfAbsoluteDifferences(a.data(), b.data(), n), plain, 1e-12 * (1 + plain));
    }
}

}  // namespace
