// The detector's and descriptor's vectorised loops against their plain scalar
// versions: the same figures bit for bit, on pictures of any width (SIMD tails).

#include "surf_detector.hpp"
#include "texture.hpp"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>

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
