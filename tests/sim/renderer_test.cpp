// The rendered picture: what each tracker needs to see in it, checked with the
// trackers' own thresholds.

#include "renderer.hpp"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {

// The hue tracker's mask: hue 14..34, saturation and value 100..255.
cv::Mat hueBandMask(const cv::Mat& picture) {
    cv::Mat hsv, mask;
    cv::cvtColor(picture, hsv, cv::COLOR_BGR2HSV);
    cv::inRange(hsv, cv::Scalar(14, 100, 100), cv::Scalar(34, 255, 255), mask);
    return mask;
}

struct View {
    cv::Size size;
    double heading;
};
const View kViews[] = {{{640, 480}, 20}, {{640, 480}, -12.5}, {{640, 480}, 0}, {{1280, 720}, 7.3}, {{320, 240}, -25}};

cv::Mat render(sim::SceneKind scene, const View& view, sim::Appearance* seen = nullptr, double distance = 2.0) {
    sim::RenderOptions options;
    options.camera.size = view.size;
    options.wallTexture = sim::wallTextureFor(scene);
    options.busyWall = sim::busyWallFor(scene);
    sim::Renderer renderer(options);
    const auto targets = sim::sceneTargets(scene, distance);
    const sim::Pose pose{{0, 0}, view.heading};
    if (seen) *seen = sim::appearance(targets.front(), pose, options.camera);
    cv::Mat picture;
    renderer.render(pose, targets, picture);
    return picture;
}

TEST(Renderer, TheBallIsTheOnlyThingInTheHueBandAndSitsWhereTheWorldSays) {
    for (const View& view : kViews) {
        SCOPED_TRACE(std::to_string(view.size.width) + " wide, heading " + std::to_string(view.heading));
        sim::Appearance seen;
        const cv::Mat picture = render(sim::SceneKind::Ball, view, &seen);
        ASSERT_EQ(picture.size(), view.size);
        ASSERT_EQ(picture.type(), CV_8UC3);
        const cv::Mat mask = hueBandMask(picture);
        const cv::Moments m = cv::moments(mask, true);
        ASSERT_GT(m.m00, 0);
        EXPECT_NEAR(m.m10 / m.m00, view.size.width / 2.0 + seen.offset, 0.5);
        EXPECT_NEAR(m.m01 / m.m00, view.size.height / 2.0, 0.5);
        // The mask fills the disc the world predicts, and nothing outside it.
        const double radius = seen.size.width / 2;
        EXPECT_NEAR(m.m00, CV_PI * radius * radius, 2 * CV_PI * radius * 1.5);
        cv::Mat outside = mask.clone();
        cv::circle(outside, cv::Point2d(view.size.width / 2.0 + seen.offset, view.size.height / 2.0), int(radius + 2),
                   cv::Scalar(0), cv::FILLED);
        EXPECT_EQ(cv::countNonZero(outside), 0);
    }
}

TEST(Renderer, NothingButTheBallIsInTheHueBand) {
    const sim::SceneKind scenes[] = {sim::SceneKind::Poster, sim::SceneKind::Patch};
    for (const sim::SceneKind scene : scenes)
        for (const View& view : kViews) {
            SCOPED_TRACE(int(scene));
            EXPECT_EQ(cv::countNonZero(hueBandMask(render(scene, view))), 0);
        }
    // Turned away from the ball, the room shows the poster or the patch and no orange.
    for (const double heading : {-90.0, 90.0, 180.0})
        EXPECT_EQ(cv::countNonZero(hueBandMask(render(sim::SceneKind::Room, {{640, 480}, heading}))), 0) << heading;
}

// Hough circles as the circle tracker runs them: the ball's outline is found,
// at its place and size.
cv::Mat blurredGrey(const cv::Mat& picture) {
    cv::Mat grey;
    cv::cvtColor(picture, grey, cv::COLOR_BGR2GRAY);
    cv::GaussianBlur(grey, grey, cv::Size(5, 5), 2, 2);
    return grey;
}

// Before the plain wall and before the busy one: the first circle is the ball.
TEST(Renderer, TheCircleTrackerFindsTheBallsOutline) {
    for (const sim::SceneKind scene : {sim::SceneKind::Ball, sim::SceneKind::Busy})
        for (const double distance : {1.2, 1.45, 2.0, 3.0}) {
            SCOPED_TRACE(testing::Message() << "scene " << int(scene) << ", " << distance << " m");
            sim::Appearance seen;
            const cv::Mat grey = blurredGrey(render(scene, {{640, 480}, 10}, &seen, distance));
            std::vector<cv::Vec3f> circles;
            cv::HoughCircles(grey, circles, cv::HOUGH_GRADIENT, 2, grey.rows / 8, 200, 100, 0, 0);
            ASSERT_FALSE(circles.empty());
            EXPECT_NEAR(circles[0][0], 320 + seen.offset, 2.0);
            EXPECT_NEAR(circles[0][1], 240, 2.0);
            EXPECT_NEAR(circles[0][2], seen.size.width / 2, 2.5);
        }
}

// The busy wall gives the circle tracker's edge pass many times the plain wall's edges.
TEST(Renderer, TheBusyWallIsFullOfEdgesAndHasNothingInTheHueBand) {
    const auto edges = [](sim::SceneKind scene, double heading) {
        cv::Mat found;
        cv::Canny(blurredGrey(render(scene, {{640, 480}, heading})), found, 100, 200, 3, false);
        return cv::countNonZero(found);
    };
    for (const double heading : {-90.0, 0.0, 10.0, 135.0}) {
        SCOPED_TRACE(heading);
        EXPECT_GT(edges(sim::SceneKind::Busy, heading), 10 * edges(sim::SceneKind::Ball, heading));
        const cv::Mat mask = hueBandMask(render(sim::SceneKind::Busy, {{640, 480}, heading}));
        // Turned away from the ball, nothing; facing it, the ball alone.
        if (std::abs(heading) > 45) {
            EXPECT_EQ(cv::countNonZero(mask), 0);
        } else {
            EXPECT_LT(cv::boundingRect(mask).width, 70);
        }
    }
}

// Adaptive thresholding as the phase tracker does it: the patch stands out from
// its plain wall, which stays almost black.
TEST(Renderer, ThePatchStandsOutOfAPlainWallAfterThresholding) {
    sim::Appearance seen;
    const cv::Mat picture = render(sim::SceneKind::Patch, {{640, 480}, 8}, &seen);
    cv::Mat grey, binary;
    cv::cvtColor(picture, grey, cv::COLOR_RGB2GRAY);
    cv::adaptiveThreshold(grey, binary, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY, 15, -5);
    const cv::Rect patch(cv::Point2d(320 + seen.offset - seen.size.width / 2, 240 - seen.size.height / 2), seen.size);
    const cv::Rect around = patch + cv::Size(16, 16) - cv::Point(8, 8);
    const int inside = cv::countNonZero(binary(around));
    const int everywhere = cv::countNonZero(binary);
    EXPECT_GT(inside, 500);
    EXPECT_LT(everywhere - inside, everywhere / 10);
}

// The poster carries many corners; the wall around it few.
TEST(Renderer, ThePosterIsRichlyTexturedAndTheWallIsNot) {
    sim::Appearance seen;
    const cv::Mat picture = render(sim::SceneKind::Poster, {{640, 480}, 5}, &seen);
    cv::Mat grey;
    cv::cvtColor(picture, grey, cv::COLOR_BGR2GRAY);
    std::vector<cv::Point2f> corners;
    cv::goodFeaturesToTrack(grey, corners, 500, 0.05, 3);
    const cv::Rect2d poster(320 + seen.offset - seen.size.width / 2, 240 - seen.size.height / 2, seen.size.width,
                            seen.size.height);
    int onPoster = 0;
    for (const cv::Point2f& corner : corners) onPoster += poster.contains(corner);
    EXPECT_GT(onPoster, 60);
    EXPECT_LT(int(corners.size()) - onPoster, onPoster / 10);
}

TEST(Renderer, NoiseChangesFromFrameToFrameAndCanBeTurnedOff) {
    for (const double sigma : {0.0, 2.0}) {
        SCOPED_TRACE(sigma);
        sim::RenderOptions options;
        options.noiseSigma = sigma;
        sim::Renderer renderer(options);
        const auto targets = sim::sceneTargets(sim::SceneKind::Ball, 2.0);
        cv::Mat first, second;
        renderer.render({{0, 0}, 0}, targets, first);
        renderer.render({{0, 0}, 0}, targets, second);
        const double change = cv::norm(first, second, cv::NORM_L1) / double(first.total() * first.channels());
        if (sigma == 0)
            EXPECT_EQ(change, 0);
        else
            EXPECT_GT(change, 0.5);
    }
}

TEST(Renderer, TheSameSeedDrawsTheSameRoom) {
    sim::RenderOptions options;
    options.noiseSigma = 0;
    cv::Mat a, b, c;
    const auto targets = sim::sceneTargets(sim::SceneKind::Room, 2.0);
    sim::Renderer(options).render({{0, 0}, -90}, targets, a);
    sim::Renderer(options).render({{0, 0}, -90}, targets, b);
    options.seed = 2;
    sim::Renderer(options).render({{0, 0}, -90}, targets, c);
    EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0);
    EXPECT_GT(cv::norm(a, c, cv::NORM_INF), 0);
}

// The scene's random textures and noise are drawn in one fixed order, so a seed
// gives the same pictures on every platform (x86-64 and ARM alike), and a
// closed loop meets the same room there. The figures are the per-channel sums
// of the room, seen three ways with the default noise; a deliberate change of
// the renderer takes its new figures from any platform's run. Floating-point
// rounding may set a few pixels a grey level apart between platforms (fused
// multiply-adds on ARM); a shuffled draw moves whole shapes.
TEST(Renderer, TheSameSeedDrawsTheSameRoomOnEveryPlatform) {
    constexpr double kRoundingAllowance = 64;  // grey levels over a picture, per channel
    struct Case {
        double heading;
        cv::Scalar sums;
    };
    const Case cases[] = {{-90, {18117937, 17458823, 16402183}},
                          {0, {15478957, 15534862, 15114535}},
                          {90, {17406712, 16883469, 16359675}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        const cv::Scalar sums = cv::sum(render(sim::SceneKind::Room, {{640, 480}, c.heading}));
        for (int channel = 0; channel < 3; ++channel) EXPECT_NEAR(sums[channel], c.sums[channel], kRoundingAllowance) << "channel " << channel;
    }
}

}  // namespace
