// Our SURF's matching score on photographs under known homographies: the share
// of nearest-neighbour descriptor matches that land where the homography says.
// This is what a user comparing it with another SURF measures first.

#include "matching_score.hpp"

#include <rtsurf/surf.hpp>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <map>
#include <string>

namespace {

// Grey versions of three of scikit-image's sample photographs (see data/README.md).
const char* const kPictures[] = {SURF_TEST_DATA "/camera.png", SURF_TEST_DATA "/coffee.png",
                                 SURF_TEST_DATA "/chelsea.png"};

struct FamilyFloor {
    const char* family;
    double minScore;  // over the three photographs
};

// Measured on these photographs with the tracker's parameters (this descriptor;
// in brackets the one before, whose descriptors lay 0.1 in median L2 from those
// of a widely used implementation where these lie 0.03; a slow emulation of that
// implementation, 0.01 from it, scores as this one does to within 0.003):
// turned 0.690 (0.636), scaled 0.568 (0.559), turned and scaled 0.379 (0.358),
// tilted 0.337 (0.320), darker and brighter 0.580 (0.581); all 0.526 (0.506).
const FamilyFloor kFloors[] = {
    {"turned", 0.67},
    {"scaled", 0.55},
    {"turned and scaled", 0.365},
    {"tilted", 0.32},
    {"darker and brighter", 0.565},
};
constexpr double kMinOverallScore = 0.52;

TEST(SurfMatchingScore, NearestNeighboursLandAtTheTruePlaceUnderTurnsScalesTiltsAndBrightness) {
    const auto surf = features::Surf::create(1000.0, 4, 3, false, false);
    std::map<std::string, matching_score::Score> byFamily;
    matching_score::Score overall;
    for (const char* path : kPictures) {
        const cv::Mat picture = cv::imread(path, cv::IMREAD_GRAYSCALE);
        ASSERT_FALSE(picture.empty()) << path;
        for (const matching_score::WarpFamily& family : matching_score::standardFamilies(picture))
            for (const matching_score::Warp& warp : family.warps) {
                const matching_score::Score s = matching_score::measure(*surf, picture, warp);
                ASSERT_GT(s.considered, 0) << path << ", " << warp.name;
                byFamily[family.name].considered += s.considered;
                byFamily[family.name].correct += s.correct;
                overall.considered += s.considered;
                overall.correct += s.correct;
            }
    }
    ASSERT_EQ(byFamily.size(), std::size(kFloors));
    for (const FamilyFloor& f : kFloors) {
        SCOPED_TRACE(f.family);
        ASSERT_EQ(byFamily.count(f.family), 1u);
        EXPECT_GE(byFamily[f.family].share(), f.minScore);
    }
    EXPECT_GE(overall.share(), kMinOverallScore);
}

}  // namespace
