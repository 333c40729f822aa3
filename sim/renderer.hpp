#pragma once
// Draws the camera picture of the room from the robot's pose: a dark wall and
// floor all around (or, for the busy scene, a wall papered with shapes and a
// grainy finish), the targets in front of it, and a little sensor noise.

#include "world.hpp"

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

namespace sim {

struct RenderOptions {
    CameraModel camera;
    double noiseSigma = 2.0;  ///< grey levels, per channel; 0 for none
    double wallTexture = 5.0; ///< grey levels of the wall's blotches
    bool busyWall = false;    ///< wallpaper of shapes and lettering and a grainy finish over wall and floor
    std::uint64_t seed = 1;   ///< textures and noise are the same for the same seed
};

/// The wall texture for a scene: the patch stands on a plainer wall.
double wallTextureFor(SceneKind scene);
/// Whether a scene's wall is busy: the busy scene's, as a room's walls seen by a camera.
bool busyWallFor(SceneKind scene);

/// Colours the trackers rely on; the ball's hue is about 25 on OpenCV's 0..180 scale.
inline const cv::Scalar kBallBgr(20, 215, 255);

class Renderer {
public:
    explicit Renderer(const RenderOptions& options);

    /// The picture from pose, 8-bit BGR of the camera's size, into picture
    /// (reallocated only when its size or type differs).
    void render(const Pose& pose, const std::vector<Target>& targets, cv::Mat& picture);

    const CameraModel& camera() const { return options_.camera; }

private:
    void drawBackground(double heading, cv::Mat& picture) const;
    void drawBall(const Appearance& seen, cv::Mat& picture) const;
    static void drawFlat(const cv::Mat& texture, cv::Mat& scaled, const Appearance& seen, cv::Mat& picture);
    void addNoise(cv::Mat& picture);

    RenderOptions options_;
    cv::Mat panorama_;  // the whole turn of wall and floor, one column per 1/pixelsPerDegree degrees
    cv::Mat poster_;
    cv::Mat patch_;
    cv::Mat noiseUp_, noiseDown_;  // magnitudes of positive and negative noise, larger than a picture
    cv::Mat scaledPoster_, scaledPatch_;  // each flat target at its last apparent size
    cv::RNG rng_;
};

}  // namespace sim
