#pragma once
// The matching score of a detector and descriptor under a known homography: a
// picture is warped (turned, scaled, tilted, made brighter or darker), both are
// detected and described, and each keypoint of the original is matched to its
// nearest neighbour in descriptor space among those of the warped picture.

#include <opencv2/features2d.hpp>

#include <string>
#include <vector>

namespace matching_score {

/// A warped picture and where the original's pixel centres land in it.
struct Warp {
    std::string name;
    cv::Mat picture;
    cv::Matx33d toWarped;
    double scale = 1.0;  ///< about how much larger things look in the warped picture
};

/// The picture turned by degrees about its centre and scaled by factor, kept whole in a larger frame.
Warp turnedAndScaled(const cv::Mat& picture, double degrees, double factor);
/// The picture as seen tilted by degrees about its vertical middle line, from a
/// distance of twice its width (a plane turned away from the camera).
Warp tilted(const cv::Mat& picture, double degrees);
/// The picture with every pixel times gain plus offset (saturated), unmoved.
Warp brightened(const cv::Mat& picture, double gain, double offset);

/// Warps of one kind.
struct WarpFamily {
    std::string name;
    std::vector<Warp> warps;
};

/// The transforms a matching score is measured on: turns by 30 and 90 degrees;
/// scaling by 0.6 and 1.6; a turn by 45 degrees with scaling by 0.8; tilts by
/// 40 and 60 degrees; darker (times 0.6) and brighter (times 1.2 plus 30).
std::vector<WarpFamily> standardFamilies(const cv::Mat& picture);

struct Score {
    int considered = 0;  ///< original keypoints that land inside the warped picture
    int correct = 0;     ///< of those, nearest-neighbour matches within kCorrectPixels of the true place
    double share() const { return considered == 0 ? 0.0 : static_cast<double>(correct) / considered; }
};

/// A match is correct when its keypoint lies this near the true place, in the
/// warped picture's pixels times the warp's scale where that is above 1.
inline constexpr double kCorrectPixels = 3.0;
/// Keypoints that land this near the warped picture's edge (or outside) are not counted.
inline constexpr float kEdgePixels = 8.0f;

/// Detects and describes both pictures with detector and scores the matches.
Score measure(cv::Feature2D& detector, const cv::Mat& picture, const Warp& warp);

}  // namespace matching_score
