#pragma once
// The simulated room: targets standing on the floor, the robot's pose, the moves
// that the command words make, and where a target appears in the camera picture.
//
// Plane coordinates in metres, y ahead of the robot's start pose, x to its right.
// Headings in degrees, clockwise, 0 along +y. The camera is cylindrical: a
// picture column is linear in the bearing, so turning shifts the picture sideways
// without distorting it.

#include "command_words.hpp"

#include <opencv2/core.hpp>

#include <optional>
#include <string_view>
#include <vector>

namespace sim {

enum class TargetKind {
    Ball,    ///< orange-yellow ball: hue, histogram and circle trackers
    Poster,  ///< richly textured poster: HOG and SURF trackers
    Patch    ///< bright patch on a plain wall: phase correlation
};

struct Target {
    TargetKind kind;
    cv::Point2d position;  ///< centre on the plane, metres
    cv::Size2d extent;     ///< width and height, metres (a ball's diameter twice)
};

enum class SceneKind { Ball, Poster, Patch, Room, Busy };

/// "ball", "poster", "patch", "room" or "busy"; nullopt for anything else.
std::optional<SceneKind> sceneFromName(std::string_view name);

/// The scene's targets; the first is the one the robot starts facing, at distance
/// ahead. The room has all three: ball ahead, poster to the left, patch to the right.
/// The busy scene is the ball alone, before a patterned wall (the renderer's busyWall).
std::vector<Target> sceneTargets(SceneKind scene, double distance);

struct Pose {
    cv::Point2d position;  ///< metres
    double heading = 0;    ///< degrees, clockwise, in (-180, 180]
};

struct Steps {
    double turnDegrees = 0.2;  ///< per "pl" / "pr"
    double moveMetres = 0.02;  ///< per "pf" / "pb"
};

/// Closest the robot comes to a target and farthest it strays from its start.
inline constexpr double kMinTargetDistance = 0.3;
inline constexpr double kRoomRadius = 10.0;

/// The room and the robot in it. Not thread-safe: the owner serialises access.
class World {
public:
    World(std::vector<Target> targets, Pose start, Steps steps);

    /// Moves the robot by one word. A move that would take it closer than
    /// kMinTargetDistance to a target or out of the room is not made.
    void apply(Word word);

    /// Back to the pose it started in.
    void resetPose() { pose_ = start_; }
    /// Turns by degrees (clockwise, + is right), as a hand on the robot would.
    void turn(double degrees);
    /// Moves target index by offset on the plane. A move that would bring it
    /// closer than kMinTargetDistance to the robot or out of the room is not made.
    bool moveTarget(std::size_t index, const cv::Point2d& offset);

    const Pose& pose() const { return pose_; }
    const Pose& startPose() const { return start_; }
    const std::vector<Target>& targets() const { return targets_; }

private:
    std::vector<Target> targets_;
    Pose start_;
    Pose pose_;
    Steps steps_;
};

/// The camera: picture size and horizontal field of view.
struct CameraModel {
    cv::Size size{640, 480};
    double fieldOfView = 60.0;  ///< degrees across the picture width

    double pixelsPerDegree() const { return size.width / fieldOfView; }
    /// Pixels per metre of a target one metre away.
    double focalLength() const;
};

/// Where a target appears in the picture.
struct Appearance {
    double offset = 0;     ///< centre column minus the picture's middle (width / 2), pixels; + is right
    cv::Size2d size;       ///< apparent width and height, pixels
    double distance = 0;   ///< metres
    bool inFront = false;  ///< within 90 degrees of the heading, so it can be drawn
    /// True when some of it lies inside the picture.
    bool visible(const CameraModel& camera) const;
};

Appearance appearance(const Target& target, const Pose& pose, const CameraModel& camera);

/// An angle in degrees brought into (-180, 180].
double normalizeDegrees(double degrees);

}  // namespace sim
