// The simulated room: what each word does to the robot, and where a target then
// appears in the picture.

#include "world.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using sim::Word;

constexpr double kPixelTolerance = 1e-6;

// The robot starts at the origin with the ball on the y axis, so the heading is also the angle by
// which the robot looks past the ball.
sim::World ballWorld(double heading, double distance = 2.0, sim::Steps steps = {}) {
    return sim::World(sim::sceneTargets(sim::SceneKind::Ball, distance), sim::Pose{{0, 0}, heading}, steps);
}

// Reads the first target, which is the ball in the worlds built above. The offset is in pixels
// from the picture's centre, negative to the left.
sim::Appearance ballSeen(const sim::World& world, const sim::CameraModel& camera = {}) {
    return sim::appearance(world.targets().front(), world.pose(), camera);
}

TEST(World, StartHeadingPutsTheTargetToTheOtherSide) {
    const sim::CameraModel camera;
    struct Case {
        double heading;
        double offset;
    };
    // Offset is proportional to the angle, not to its tangent: a heading of 20 puts the ball 20
    // degrees to the left, at -20 times the pixels per degree.
    const Case cases[] = {{0, 0}, {20, -20 * camera.pixelsPerDegree()}, {-20, 20 * camera.pixelsPerDegree()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        EXPECT_NEAR(ballSeen(ballWorld(c.heading)).offset, c.offset, kPixelTolerance);
    }
}

TEST(World, EachWordMovesTheRobotOneStep) {
    const sim::Steps steps{0.5, 0.1};
    const sim::CameraModel camera;
    const double turnPixels = steps.turnDegrees * camera.pixelsPerDegree();
    struct Case {
        Word word;
        double offsetChange;  // pixels
        double distanceChange;
    };
    // At heading 0 the robot faces the ball, so a move changes the distance by the full step and
    // leaves the offset alone.
    const Case cases[] = {
        {Word::Stop, 0, 0},
        {Word::Left, turnPixels, 0},  // turning left, the room moves right
        {Word::Right, -turnPixels, 0},
        {Word::Forward, 0, -steps.moveMetres},
        {Word::Backward, 0, steps.moveMetres},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(sim::wordName(c.word)));
        sim::World world = ballWorld(0, 2.0, steps);
        const sim::Appearance before = ballSeen(world);
        world.apply(c.word);
        const sim::Appearance after = ballSeen(world);
        EXPECT_NEAR(after.offset - before.offset, c.offsetChange, kPixelTolerance);
        EXPECT_NEAR(after.distance - before.distance, c.distanceChange, 1e-9);
    }
}

TEST(World, TargetsGrowAsTheRobotApproaches) {
    sim::World world = ballWorld(0, 2.0);
    const sim::CameraModel camera;
    const double far = ballSeen(world).size.width;
    // Width follows the pinhole rule: focal length times the ball's 0.2 m over its distance of 2
    // m.
    EXPECT_NEAR(far, camera.focalLength() * 0.2 / 2.0, kPixelTolerance);
    for (int i = 0; i < 10; ++i) world.apply(Word::Forward);
    EXPECT_GT(ballSeen(world).size.width, far);
    // Twenty steps back undo the ten forward and go ten further, so the ball ends up smaller than
    // at the start.
    for (int i = 0; i < 20; ++i) world.apply(Word::Backward);
    EXPECT_LT(ballSeen(world).size.width, far);
}

TEST(World, MovesStopShortOfTargetsAndWalls) {
    sim::World world = ballWorld(0, 1.0, {0.2, 0.1});
    // Fifty steps of 0.1 m would cover 5 m with the ball only 1 m away, so the limit must stop the
    // robot.
    for (int i = 0; i < 50; ++i) world.apply(Word::Forward);
    EXPECT_GE(ballSeen(world).distance, sim::kMinTargetDistance);
    // Together the two bounds say that the robot comes to within one step of the limit but never
    // past it.
    EXPECT_LT(ballSeen(world).distance, sim::kMinTargetDistance + 0.1);
    // The same check for the wall: 50 m of backward steps must end less than one step inside the
    // room's radius, measured from the origin.
    for (int i = 0; i < 500; ++i) world.apply(Word::Backward);
    EXPECT_LE(cv::norm(world.pose().position), sim::kRoomRadius);
    EXPECT_GT(cv::norm(world.pose().position), sim::kRoomRadius - 0.1);
}

TEST(World, AFullTurnComesBackAndTheHeadingStaysInRange) {
    sim::World world = ballWorld(10, 2.0, {1.0, 0.02});
    const double start = ballSeen(world).offset;
    for (int i = 0; i < 360; ++i) {
        world.apply(Word::Left);
        // Checked after each turn, because the range is half open: from 10, the 190th turn left
        // reaches -180, which must be held as 180.
        ASSERT_GT(world.pose().heading, -180.0);
        ASSERT_LE(world.pose().heading, 180.0);
    }
    EXPECT_NEAR(ballSeen(world).offset, start, 1e-6);
}

TEST(World, OnlyTargetsInFrontAndInTheFieldOfViewAreVisible) {
    const sim::CameraModel camera;  // 60 degrees across
    struct Case {
        double heading;
        bool visible;
    };
    // The view reaches 30 degrees to either side. Half the ball covers a little under 3 degrees at
    // 2 m, so at heading 31 its near edge is about 28 degrees off and still in view, while at 40
    // it is about 37 off and out. The last two headings put the ball behind the robot.
    const Case cases[] = {{0, true}, {29, true}, {31, true} /* its edge still shows */, {40, false}, {180, false}, {-150, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        EXPECT_EQ(ballSeen(ballWorld(c.heading), camera).visible(camera), c.visible);
    }
}

// What a hand does on the page: turn the robot, put it back, move the ball.
TEST(World, HandMovesTurnResetAndShiftTargets) {
    sim::World world = ballWorld(10, 2.0, {1.0, 0.1});
    // This step takes the robot off its start, so that the reset below has a position to restore
    // as well as a heading.
    world.apply(Word::Forward);
    world.turn(-5);
    EXPECT_NEAR(world.pose().heading, 5, 1e-9);
    // 5 + 180 = 185, which wraps to -175.
    world.turn(180);
    EXPECT_NEAR(world.pose().heading, -175, 1e-9) << "the heading stays in (-180, 180]";
    world.resetPose();
    EXPECT_EQ(world.pose().position, cv::Point2d(0, 0));
    // Reset returns to the heading the world was built with, here 10, not to zero.
    EXPECT_NEAR(world.pose().heading, 10, 1e-9);

    // The second argument is a shift from where the target stands, not a new position.
    EXPECT_TRUE(world.moveTarget(0, {0.1, 0}));
    EXPECT_NEAR(world.targets()[0].position.x, 0.1, 1e-9);
    EXPECT_FALSE(world.moveTarget(1, {0.1, 0})) << "there is no second target";
    // The ball would land 0.2 m from the robot, which the reset has put back at the origin;
    // without that reset the distance would differ.
    EXPECT_FALSE(world.moveTarget(0, {0, -1.8})) << "onto the robot";
    EXPECT_FALSE(world.moveTarget(0, {0, 9})) << "through the wall";
    // A refused shift must leave the target where it was, so y is still 2.
    EXPECT_NEAR(world.targets()[0].position.y, 2.0, 1e-9);
}

TEST(World, ScenesHaveTheirTargetsAheadFirst) {
    struct Case {
        const char* name;
        std::vector<sim::TargetKind> kinds;
    };
    // Order counts as well as content: the room lists its ball first, which code that takes the
    // front target depends on.
    const Case cases[] = {
        {"ball", {sim::TargetKind::Ball}},
        {"poster", {sim::TargetKind::Poster}},
        {"patch", {sim::TargetKind::Patch}},
        {"room", {sim::TargetKind::Ball, sim::TargetKind::Poster, sim::TargetKind::Patch}},
        {"busy", {sim::TargetKind::Ball}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto scene = sim::sceneFromName(c.name);
        // An unknown name gives an empty result, so this must hold before the scene is
        // dereferenced below.
        ASSERT_TRUE(scene);
        const auto targets = sim::sceneTargets(*scene, 3.0);
        ASSERT_EQ(targets.size(), c.kinds.size());
        for (size_t i = 0; i < targets.size(); ++i) EXPECT_EQ(targets[i].kind, c.kinds[i]);
        // Whatever the scene, the first target is straight ahead at the distance asked for.
        EXPECT_EQ(targets.front().position, cv::Point2d(0, 3.0));
    }
    // Names are matched by exact case, and an empty name is no scene.
    EXPECT_FALSE(sim::sceneFromName("Ball"));
    EXPECT_FALSE(sim::sceneFromName(""));
}

}  // namespace
