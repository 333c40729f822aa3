/*
 * Keeps the room's geometry: it moves the robot or a target only to places the distance rules
 * allow, and projects a target into the picture from its bearing and distance. Headings pass
 * through normalizeDegrees whenever they are set or changed, so the stored pose stays within one
 * turn. The appearance function takes the pose as it stands and changes nothing, so it can be
 * called at any time between moves.
 */
#include "world.hpp"

#include <cmath>

namespace sim {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegreesPerRadian = 180.0 / kPi;
constexpr double kHalfTurn = 180.0;
constexpr double kFullTurn = 360.0;
constexpr double kQuarterTurn = 90.0;

// A football-sized ball, a wall poster, a sheet of paper-sized bright patch.
const cv::Size2d kBallExtent(0.2, 0.2);
const cv::Size2d kPosterExtent(0.6, 0.45);
const cv::Size2d kPatchExtent(0.4, 0.3);

double bearingOf(const cv::Point2d& from, const cv::Point2d& to) {
    const cv::Point2d d = to - from;
    // The arguments are x then y, the reverse of the usual order, which puts 0 along +y and makes
    // angles grow clockwise. A target at d = (1, 0) has bearing 90.
    return std::atan2(d.x, d.y) * kDegreesPerRadian;
}

bool tooClose(const std::vector<Target>& targets, const cv::Point2d& position) {
    for (const Target& target : targets)
        if (cv::norm(target.position - position) < kMinTargetDistance) return true;
    return false;
}

}  // namespace

double normalizeDegrees(double degrees) {
    // fmod keeps the sign and leaves a value between -360 and 360, so one correction is enough:
    // 190 becomes -170, and -180 becomes 180, the end that belongs to the range.
    double d = std::fmod(degrees, kFullTurn);
    if (d <= -kHalfTurn) d += kFullTurn;
    if (d > kHalfTurn) d -= kFullTurn;
    return d;
}

std::optional<SceneKind> sceneFromName(std::string_view name) {
    if (name == "ball") return SceneKind::Ball;
    if (name == "poster") return SceneKind::Poster;
    if (name == "patch") return SceneKind::Patch;
    if (name == "room") return SceneKind::Room;
    if (name == "busy") return SceneKind::Busy;
    return std::nullopt;
}

std::vector<Target> sceneTargets(SceneKind scene, double distance) {
    const cv::Point2d ahead(0, distance);
    switch (scene) {
        case SceneKind::Ball:
        case SceneKind::Busy: return {{TargetKind::Ball, ahead, kBallExtent}};
        case SceneKind::Poster: return {{TargetKind::Poster, ahead, kPosterExtent}};
        case SceneKind::Patch: return {{TargetKind::Patch, ahead, kPatchExtent}};
        case SceneKind::Room:
            return {{TargetKind::Ball, ahead, kBallExtent},
                    {TargetKind::Poster, {-distance, 0}, kPosterExtent},
                    {TargetKind::Patch, {distance, 0}, kPatchExtent}};
    }
    return {};
}

World::World(std::vector<Target> targets, Pose start, Steps steps)
    : targets_(std::move(targets)), start_(start), steps_(steps) {
    // Normalised before the copy into pose_, so resetPose also returns to a heading in range.
    start_.heading = normalizeDegrees(start_.heading);
    pose_ = start_;
}

void World::turn(double degrees) { pose_.heading = normalizeDegrees(pose_.heading + degrees); }

bool World::moveTarget(std::size_t index, const cv::Point2d& offset) {
    if (index >= targets_.size()) return false;
    const cv::Point2d next = targets_[index].position + offset;
    // Only the robot and the room's edge limit a target; its distance to other targets is not
    // checked. The edge is measured from the origin.
    if (cv::norm(next - pose_.position) < kMinTargetDistance || cv::norm(next) > kRoomRadius) return false;
    targets_[index].position = next;
    return true;
}

void World::apply(Word word) {
    const double heading = pose_.heading / kDegreesPerRadian;
    const cv::Point2d ahead(std::sin(heading), std::cos(heading));
    cv::Point2d next = pose_.position;
    switch (word) {
        case Word::Stop: return;
        case Word::Left: pose_.heading = normalizeDegrees(pose_.heading - steps_.turnDegrees); return;
        case Word::Right: pose_.heading = normalizeDegrees(pose_.heading + steps_.turnDegrees); return;
        case Word::Forward: next += ahead * steps_.moveMetres; break;
        case Word::Backward: next -= ahead * steps_.moveMetres; break;
    }
    // A refused step is dropped whole, not shortened: 0.31 m before a target, a 0.02 m step
    // towards it would end at 0.29 m, so the robot stays at 0.31 m.
    if (!tooClose(targets_, next) && cv::norm(next) <= kRoomRadius) pose_.position = next;
}

double CameraModel::focalLength() const { return pixelsPerDegree() * kDegreesPerRadian; }

bool Appearance::visible(const CameraModel& camera) const {
    const double halfWidth = camera.size.width / 2.0;
    // Half the target's width is taken off, so one whose centre is outside still counts while its
    // edge shows. In a 640-pixel picture, offset 340 with width 60 gives 310, which is below 320.
    return inFront && std::abs(offset) - size.width / 2 < halfWidth;
}

Appearance appearance(const Target& target, const Pose& pose, const CameraModel& camera) {
    Appearance seen;
    // The difference is normalised again because it can cross the half-turn: bearing -170 seen
    // from heading 170 gives -340, which becomes 20 degrees to the right.
    const double bearing = normalizeDegrees(bearingOf(pose.position, target.position) - pose.heading);
    seen.distance = cv::norm(target.position - pose.position);
    seen.inFront = std::abs(bearing) < kQuarterTurn;
    seen.offset = bearing * camera.pixelsPerDegree();
    // With the default camera the focal length is about 611 pixels, so a 0.2 m ball 2 m away
    // appears about 61 pixels wide. The distance must not be zero.
    seen.size = target.extent * (camera.focalLength() / seen.distance);
    return seen;
}

}  // namespace sim
