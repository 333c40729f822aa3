#include "renderer.hpp"

#include <opencv2/imgproc.hpp>

#include <array>
#include <cmath>

namespace sim {
namespace {

constexpr double kFullTurn = 360.0;
constexpr double kHalfTurn = 180.0;

// Wall and floor are dark and grey: far below the value of 100 that the hue
// tracker asks for, and dark enough that the ball's outline is a strong edge.
// The floor differs from the wall by less than the phase tracker's threshold step
// of 5 and the seams are thin and dark, so its thresholded picture shows the patch alone.
const cv::Scalar kWallBgr(52, 50, 48);
const cv::Scalar kFloorBgr(46, 45, 44);
const cv::Scalar kSeamBgr(40, 39, 38);
constexpr double kFloorRowFraction = 0.78;  // the wall meets the floor this far down the picture
constexpr double kSeamEveryDegrees = 30.0;
constexpr int kSeamWidth = 2;
constexpr int kBlotchCell = 24;  // pixels per blotch of the wall texture
constexpr double kPlainWallTexture = 1.5;
constexpr double kWallTexture = 5.0;

constexpr int kSubpixelBits = 4;  // ball centre and radius in 1/16 pixel
constexpr double kSubpixelScale = 1 << kSubpixelBits;

const cv::Size kPosterTexture(480, 360);
const cv::Scalar kPosterPaper(214, 211, 207);
const cv::Scalar kPosterFrame = cv::Scalar::all(20);
constexpr int kPosterFrameWidth = 6;
constexpr int kPosterShapes = 70;
constexpr int kPosterWords = 12;
const std::array<const char*, 6> kPosterLettering = {"ROBOT", "track", "OpenCV", "42", "SIM", "camera"};
// The random shapes, in texture pixels: rectangle sides, how far a triangle's
// corners reach from the first, line widths; lettering scale and darkness.
constexpr int kMinSide = 8, kMaxSide = 110;
constexpr int kTriangleReach = 90;
constexpr int kMinLineWidth = 2, kMaxLineWidth = 7;
constexpr double kMinTextScale = 0.6, kMaxTextScale = 1.6;
constexpr int kDarkestText = 60;
constexpr int kTextThickness = 2;
constexpr int kGreyShapeOneIn = 4;
// Shapes take hues from green to violet only: no blend of two of them (JPEG's
// colour subsampling blends neighbours) comes near the ball's orange.
constexpr int kPosterHueLow = 50, kPosterHueHigh = 150;
constexpr int kMinShapeSaturation = 60, kMinShapeValue = 40;

const cv::Size kPatchTexture(400, 300);
const cv::Scalar kPatchWhite(236, 236, 236);
const cv::Scalar kPatchMark(58, 58, 58);
// Dark marks placed unevenly, so the thresholded patch matches itself at one shift only.
const std::array<cv::Rect, 4> kPatchMarks = {{{60, 50, 120, 30}, {250, 60, 40, 150}, {80, 170, 60, 60}, {320, 230, 50, 40}}};

// The busy wall: a sheet of shapes and lettering every kWallpaperCell pixels, in
// greys and the poster's green to violet hues (nothing near the ball's orange),
// no brighter than the ball's grey, and a grain of its own, a few pixels across,
// that stays on the wall as the robot turns. Busy enough that the circle search
// takes ten times as long as on the plain wall; much busier, and it finds circles
// in the pattern before the ball.
constexpr int kWallpaperCell = 36;
constexpr int kWallpaperShapesPerCell = 2;
constexpr int kWallpaperDarkest = 20, kWallpaperBrightest = 160;
constexpr double kWallGrain = 12.0;  // grey levels
constexpr int kGrainCell = 3;        // pixels per grain
constexpr int kWallpaperWordEvery = 3;  // cells

constexpr int kNoisePad = 64;  // the noise pool is this much larger than a picture, each way

cv::Scalar bgrOf(int hue, int saturation, int value) {
    cv::Mat hsv(1, 1, CV_8UC3, cv::Scalar(hue, saturation, value));
    cv::Mat bgr;
    cv::cvtColor(hsv, bgr, cv::COLOR_HSV2BGR);
    const cv::Vec3b c = bgr.at<cv::Vec3b>(0, 0);
    return {double(c[0]), double(c[1]), double(c[2])};
}

cv::Scalar posterColour(cv::RNG& rng) {
    if (rng.uniform(0, kGreyShapeOneIn) == 0) return cv::Scalar::all(rng.uniform(0, 256));
    // Draws that feed one call are statements of their own, in the order the
    // scene was first drawn in: the order of a call's arguments is the
    // compiler's choice, and the scene must be the same on every platform.
    const int value = rng.uniform(kMinShapeValue, 256);
    const int saturation = rng.uniform(kMinShapeSaturation, 256);
    const int hue = rng.uniform(kPosterHueLow, kPosterHueHigh + 1);
    return bgrOf(hue, saturation, value);
}

cv::Point randomPoint(cv::RNG& rng, cv::Size size) {
    return {rng.uniform(0, size.width), rng.uniform(0, size.height)};
}

cv::Point randomReach(cv::RNG& rng, int reach) {
    return {rng.uniform(-reach, reach), rng.uniform(-reach, reach)};
}

void drawPosterShape(cv::Mat& poster, cv::RNG& rng) {
    const cv::Point corner = randomPoint(rng, poster.size());
    const cv::Scalar colour = posterColour(rng);
    switch (rng.uniform(0, 3)) {
        case 0: {
            const int height = rng.uniform(kMinSide, kMaxSide);
            const int width = rng.uniform(kMinSide, kMaxSide);
            const cv::Size sides(width, height);
            cv::rectangle(poster, cv::Rect(corner, sides), colour, cv::FILLED);
            break;
        }
        case 1: {
            const std::array<cv::Point, 3> corners{corner, corner + randomReach(rng, kTriangleReach),
                                                   corner + randomReach(rng, kTriangleReach)};
            cv::fillConvexPoly(poster, corners.data(), int(corners.size()), colour, cv::LINE_AA);
            break;
        }
        default: {
            const int width = rng.uniform(kMinLineWidth, kMaxLineWidth);
            const cv::Point end = randomPoint(rng, poster.size());
            cv::line(poster, corner, end, colour, width, cv::LINE_AA);
        }
    }
}

// A poster full of corners, edges and lettering, so that it has texture at every scale.
cv::Mat makePoster(cv::RNG& rng) {
    cv::Mat poster(kPosterTexture, CV_8UC3, kPosterPaper);
    for (int i = 0; i < kPosterShapes; ++i) drawPosterShape(poster, rng);
    for (int i = 0; i < kPosterWords; ++i) {
        const char* word = kPosterLettering[size_t(rng.uniform(0, int(kPosterLettering.size())))];
        const int grey = rng.uniform(0, kDarkestText);
        const double scale = rng.uniform(kMinTextScale, kMaxTextScale);
        const cv::Point place = randomPoint(rng, poster.size());
        cv::putText(poster, word, place, cv::FONT_HERSHEY_SIMPLEX, scale, cv::Scalar::all(grey), kTextThickness,
                    cv::LINE_AA);
    }
    cv::rectangle(poster, cv::Rect(cv::Point(), poster.size()), kPosterFrame, 2 * kPosterFrameWidth);
    return poster;
}

// Bright paper with a few dark marks.
cv::Mat makePatch() {
    cv::Mat patch(kPatchTexture, CV_8UC3, kPatchWhite);
    for (const cv::Rect& mark : kPatchMarks) cv::rectangle(patch, mark, kPatchMark, cv::FILLED);
    return patch;
}

// Grey noise of sigma on a coarse grid, blown up to the panorama's size by
// interpolation and added to its three channels.
void addShade(cv::Mat& panorama, cv::Size coarse, double sigma, int interpolation, cv::RNG& rng) {
    cv::Mat noise(coarse, CV_32F);
    rng.fill(noise, cv::RNG::NORMAL, 0.0, sigma);
    cv::resize(noise, noise, panorama.size(), 0, 0, interpolation);
    cv::Mat shade;
    cv::merge(std::vector<cv::Mat>(3, noise), shade);
    cv::Mat shaded;
    panorama.convertTo(shaded, CV_32FC3);
    shaded += shade;
    shaded.convertTo(panorama, CV_8UC3);
}

cv::Scalar wallpaperColour(cv::RNG& rng) {
    if (rng.uniform(0, 2) == 0) return cv::Scalar::all(rng.uniform(kWallpaperDarkest, kWallpaperBrightest));
    const int value = rng.uniform(kWallpaperDarkest + kMinShapeValue, kWallpaperBrightest);
    const int saturation = rng.uniform(kMinShapeSaturation, 256);
    const int hue = rng.uniform(kPosterHueLow, kPosterHueHigh + 1);
    return bgrOf(hue, saturation, value);
}

// Shapes in every cell of the wall: outlined and filled boxes, strokes and a word
// now and then; then the grain over all of it.
void paperWall(cv::Mat& panorama, int floorRow, cv::RNG& rng) {
    cv::Mat wall = panorama.rowRange(0, floorRow);
    int cell = 0;
    for (int y = 0; y < wall.rows; y += kWallpaperCell)
        for (int x = 0; x < wall.cols; x += kWallpaperCell, ++cell)
            for (int i = 0; i < kWallpaperShapesPerCell; ++i) {
                // One draw a statement, as in the poster: the same wall on every platform.
                const int across = rng.uniform(0, kWallpaperCell);
                const int down = rng.uniform(0, kWallpaperCell);
                const cv::Point corner(x + across, y + down);
                const cv::Scalar colour = wallpaperColour(rng);
                const int kind = rng.uniform(0, 3);
                const int height = rng.uniform(kMinSide, 2 * kWallpaperCell);
                const int width = rng.uniform(kMinSide, 2 * kWallpaperCell);
                const int line = rng.uniform(1, kMaxLineWidth);
                if (kind == 0) {
                    cv::rectangle(wall, cv::Rect(corner, cv::Size(width, height)), colour, cv::FILLED);
                } else if (kind == 1) {
                    cv::rectangle(wall, cv::Rect(corner, cv::Size(width, height)), colour, line);
                } else {
                    cv::line(wall, corner, corner + cv::Point(width - kWallpaperCell, height - kWallpaperCell), colour,
                             line, cv::LINE_AA);
                }
                if (i == 0 && cell % kWallpaperWordEvery == 0) {
                    const char* word = kPosterLettering[size_t(rng.uniform(0, int(kPosterLettering.size())))];
                    const double scale = rng.uniform(kMinTextScale, kMaxTextScale) / 2;
                    cv::putText(wall, word, corner, cv::FONT_HERSHEY_SIMPLEX, scale, wallpaperColour(rng), 1,
                                cv::LINE_AA);
                }
            }
    addShade(panorama, cv::Size(panorama.cols / kGrainCell + 1, panorama.rows / kGrainCell + 1), kWallGrain,
             cv::INTER_LINEAR, rng);
}

cv::Mat makePanorama(const CameraModel& camera, double texture, bool busy, cv::RNG& rng) {
    const int width = int(std::lround(kFullTurn * camera.pixelsPerDegree()));
    const int height = camera.size.height;
    const int floorRow = int(height * kFloorRowFraction);
    cv::Mat panorama(height, width, CV_8UC3, kWallBgr);
    panorama.rowRange(floorRow, height).setTo(kFloorBgr);
    for (double bearing = 0; bearing < kFullTurn; bearing += kSeamEveryDegrees) {
        const int column = int(bearing * camera.pixelsPerDegree());
        panorama(cv::Rect(column, 0, kSeamWidth, floorRow)).setTo(kSeamBgr);
    }

    // Soft blotches, as on a painted wall: coarse noise blown up smoothly.
    addShade(panorama, cv::Size(width / kBlotchCell + 2, height / kBlotchCell + 2), texture, cv::INTER_CUBIC, rng);
    if (busy) paperWall(panorama, floorRow, rng);
    return panorama;
}

}  // namespace

bool busyWallFor(SceneKind scene) { return scene == SceneKind::Busy; }

double wallTextureFor(SceneKind scene) { return scene == SceneKind::Patch ? kPlainWallTexture : kWallTexture; }

Renderer::Renderer(const RenderOptions& options) : options_(options), rng_(options.seed) {
    panorama_ = makePanorama(options_.camera, options_.wallTexture, options_.busyWall, rng_);
    poster_ = makePoster(rng_);
    patch_ = makePatch();
    if (options_.noiseSigma > 0) {
        cv::Mat noise(options_.camera.size + cv::Size(kNoisePad, kNoisePad), CV_32FC3);
        rng_.fill(noise, cv::RNG::NORMAL, 0.0, options_.noiseSigma);
        noise.convertTo(noiseUp_, CV_8UC3);         // saturates the negative half to 0
        noise.convertTo(noiseDown_, CV_8UC3, -1.0);  // and here the positive half
    }
}

void Renderer::drawBackground(double heading, cv::Mat& picture) const {
    const int panoramaWidth = panorama_.cols;
    const int width = picture.cols;
    const double firstColumn = (heading + kHalfTurn) * options_.camera.pixelsPerDegree() - width / 2.0;
    int start = int(std::lround(firstColumn)) % panoramaWidth;
    if (start < 0) start += panoramaWidth;
    const int firstPart = std::min(width, panoramaWidth - start);
    panorama_.colRange(start, start + firstPart).copyTo(picture.colRange(0, firstPart));
    if (firstPart < width) panorama_.colRange(0, width - firstPart).copyTo(picture.colRange(firstPart, width));
}

void Renderer::drawBall(const Appearance& seen, cv::Mat& picture) const {
    const cv::Point centre(int(std::lround((picture.cols / 2.0 + seen.offset) * kSubpixelScale)),
                           int(std::lround(picture.rows / 2.0 * kSubpixelScale)));
    const int radius = int(std::lround(seen.size.width / 2 * kSubpixelScale));
    cv::circle(picture, centre, radius, kBallBgr, cv::FILLED, cv::LINE_AA, kSubpixelBits);
}

void Renderer::drawFlat(const cv::Mat& texture, cv::Mat& scaled, const Appearance& seen, cv::Mat& picture) {
    const cv::Size size(std::max(1, int(std::lround(seen.size.width))), std::max(1, int(std::lround(seen.size.height))));
    const cv::Rect placed(int(std::lround(picture.cols / 2.0 + seen.offset - size.width / 2.0)),
                          int(std::lround((picture.rows - size.height) / 2.0)), size.width, size.height);
    const cv::Rect inside = placed & cv::Rect(cv::Point(), picture.size());
    if (inside.empty()) return;
    if (scaled.size() != size) {
        const int shrinking = size.width < texture.cols ? cv::INTER_AREA : cv::INTER_LINEAR;
        cv::resize(texture, scaled, size, 0, 0, shrinking);
    }
    scaled(inside - placed.tl()).copyTo(picture(inside));
}

void Renderer::addNoise(cv::Mat& picture) {
    if (noiseUp_.empty()) return;
    // A fresh offset into the pool each frame: the noise moves like a sensor's.
    const int top = rng_.uniform(0, kNoisePad);
    const int left = rng_.uniform(0, kNoisePad);
    const cv::Rect window(left, top, picture.cols, picture.rows);
    cv::add(picture, noiseUp_(window), picture);
    cv::subtract(picture, noiseDown_(window), picture);
}

void Renderer::render(const Pose& pose, const std::vector<Target>& targets, cv::Mat& picture) {
    const CameraModel& camera = options_.camera;
    picture.create(camera.size, CV_8UC3);
    drawBackground(pose.heading, picture);
    for (const Target& target : targets) {
        const Appearance seen = appearance(target, pose, camera);
        if (!seen.visible(camera)) continue;
        switch (target.kind) {
            case TargetKind::Ball: drawBall(seen, picture); break;
            case TargetKind::Poster: drawFlat(poster_, scaledPoster_, seen, picture); break;
            case TargetKind::Patch: drawFlat(patch_, scaledPatch_, seen, picture); break;
        }
    }
    addNoise(picture);
}

}  // namespace sim
