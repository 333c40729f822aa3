// The detector's and descriptor's vectorised loops against their plain scalar
// versions: the same figures bit for bit, on pictures of any width (SIMD tails).

#include "surf_descriptor.hpp"
#include "surf_detector.hpp"
#include "texture.hpp"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstring>

namespace {

cv::Mat integralOf(const cv::Mat& picture) {
    cv::Mat integral;
    cv::integral(picture, integral, CV_32S);
    return integral;
}

bool bitIdentical(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() &&
           std::equal(a.begin<int>(), a.end<int>(), b.begin<int>());  // float bits compared as ints
}

struct PictureCase {
    const char* name;
    int width, height;
};

// Widths that leave every possible tail of a four-lane loop, and a picture
// barely larger than the first filter.
constexpr PictureCase kPictures[] = {
    {"640x480", 640, 480}, {"161x121", 161, 121}, {"190x146", 190, 146},
    {"99x77", 99, 77}, {"12x11", 12, 11},
};

TEST(SurfKernels, VectorisedDeterminantsEqualScalarOnes) {
    constexpr int kOctaves = 4;
    constexpr int kLayers = 5;  // 3 layers per octave and the two around them
    for (const PictureCase& c : kPictures) {
        SCOPED_TRACE(c.name);
        const cv::Mat integral = integralOf(feature_pictures::textured({c.width, c.height}, 7));
        for (int octave = 0; octave < kOctaves; ++octave)
            for (int layer = 0; layer < kLayers; ++layer) {
                SCOPED_TRACE(::testing::Message() << "octave " << octave << " layer " << layer);
                const cv::Mat vectorised = features::detail::layerDeterminants(integral, octave, layer, true);
                const cv::Mat scalar = features::detail::layerDeterminants(integral, octave, layer, false);
                EXPECT_TRUE(bitIdentical(vectorised, scalar));
                if (!scalar.empty()) {
                    EXPECT_GT(cv::norm(scalar, cv::NORM_INF), 0.0);
                }
            }
    }
}

}  // namespace

namespace {

TEST(SurfKernels, VectorisedPixelSumsEqualScalarOnes) {
    const cv::Mat picture = feature_pictures::textured({97, 83}, 3);
    const cv::Mat integral = integralOf(picture);
    cv::RNG rng(11);
    for (int i = 0; i < 2000; ++i) {
        // Whole and fractional corners, boxes from a pixel to most of the picture.
        const double x0 = i % 3 == 0 ? rng.uniform(0, 60) : rng.uniform(0.0, 60.0);
        const double y0 = i % 3 == 0 ? rng.uniform(0, 50) : rng.uniform(0.0, 50.0);
        const double x1 = std::min(97.0, x0 + rng.uniform(1.0, 37.0));
        const double y1 = std::min(83.0, y0 + rng.uniform(1.0, 33.0));
        const double vectorised = features::detail::pixelSum(integral, x0, y0, x1, y1, true);
        const double scalar = features::detail::pixelSum(integral, x0, y0, x1, y1, false);
        ASSERT_EQ(std::memcmp(&vectorised, &scalar, sizeof scalar), 0)
            << vectorised << " != " << scalar << " for " << cv::Rect2d(x0, y0, x1 - x0, y1 - y0);
    }
    // A whole-pixel box is the exact sum of its pixels.
    EXPECT_EQ(features::detail::pixelSum(integral, 4, 5, 20, 30, true),
              cv::sum(picture(cv::Rect(4, 5, 16, 25)))[0]);
}

}  // namespace

namespace {

TEST(SurfKernels, VectorisedHaarResponsesEqualScalarOnes) {
    const cv::Mat integral = integralOf(feature_pictures::textured({89, 71}, 5));
    cv::RNG rng(13);
    int inside = 0;
    for (int i = 0; i < 2000; ++i) {
        const double x = i % 4 == 0 ? rng.uniform(0, 90) : rng.uniform(0.0, 90.0);
        const double y = i % 4 == 0 ? rng.uniform(0, 72) : rng.uniform(0.0, 72.0);
        const int half = rng.uniform(1, 12);
        double vx = 0, vy = 0, sx = 0, sy = 0;
        const bool vectorisedFits = features::detail::haarResponse(integral, x, y, half, true, vx, vy);
        const bool scalarFits = features::detail::haarResponse(integral, x, y, half, false, sx, sy);
        ASSERT_EQ(vectorisedFits, scalarFits);
        if (!scalarFits) continue;
        ++inside;
        ASSERT_EQ(std::memcmp(&vx, &sx, sizeof sx), 0) << vx << " != " << sx << " at " << x << ", " << y;
        ASSERT_EQ(std::memcmp(&vy, &sy, sizeof sy), 0) << vy << " != " << sy << " at " << x << ", " << y;
    }
    EXPECT_GT(inside, 500);  // most places fit, so the comparison means something
}

}  // namespace
