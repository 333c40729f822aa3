// SURF feature tracker: the template's keypoints, matched to the frame's and
// tied by a RANSAC homography, show where the template went; the centre of its
// outline steers the robot.

#include "surf_tracker.hpp"

#include "gui.hpp"
#include "selection.hpp"
#include "trackers.hpp"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <rtsurf/surf.hpp>

#include <cmath>
#include <cstring>
#include <iostream>

namespace {

const char* const kBgrWindow = "bgr";
const char* const kSurfWindow = "surf";

constexpr double kHessianThreshold = 1000.0;
constexpr int kOctaves = 4;
constexpr int kOctaveLayers = 3;
constexpr bool kExtended = false;
constexpr bool kUpright = false;

constexpr double kStartMinDist = 100.0;
constexpr double kStartMaxDist = 0.0;
constexpr double kGoodMatchFactor = 3.0;
constexpr size_t kHomographyPairs = 4;  // the fewest pairs a homography can be fitted to
constexpr double kRansacThreshold = 3.0;
constexpr int kRansacIterations = 2000;
constexpr double kRansacConfidence = 0.995;
// Projected corners further out than this are of no use and would overflow when rounded.
constexpr float kMaxDrawable = 1.0e7f;

const cv::Scalar kOutlineColour(0, 255, 0);
constexpr int kOutlineThickness = 4;
const cv::Scalar kCentreColour(0, 0, 255);
constexpr int kCentreRadius = 3;

struct Features {
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;
};

Features describe(const cv::Mat& picture) {
    Features f;
    surfDetector->detectAndCompute(picture, cv::noArray(), f.keypoints, f.descriptors, false);
    return f;
}

bool samePixels(const cv::Mat& a, const cv::Mat& b) {
    if (a.size() != b.size() || a.type() != b.type()) return false;
    const size_t rowBytes = a.cols * a.elemSize();
    for (int y = 0; y < a.rows; ++y)
        if (std::memcmp(a.ptr(y), b.ptr(y), rowBytes) != 0) return false;
    return true;
}

// The template's features depend on its pixels and the detector alone, so they
// are worked out once per template rather than on every frame: a copy of the
// pixels they came from tells when a new selection replaced them (it may reuse
// the template's memory, so its address tells nothing).
const Features& templateFeatures() {
    static cv::Mat describedPixels;
    static cv::Ptr<cv::Feature2D> describedBy;  // held, so no later detector takes its address
    static Features features;
    if (describedBy != surfDetector || !samePixels(describedPixels, surfTemplate)) {
        features = describe(surfTemplate);
        surfTemplate.copyTo(describedPixels);
        describedBy = surfDetector;
    }
    return features;
}

// A selection may reach beyond the picture (a release outside the window): only
// the part inside becomes the template, and one with no part inside keeps the old.
void takeTemplate(const cv::Rect& taken, const cv::Mat& grey) {
    const cv::Rect region = clipToFrame(taken, grey);
    if (!region.empty()) grey(region).copyTo(surfTemplate);
}

// Each template descriptor with its nearest frame descriptor.
std::vector<cv::DMatch> matchToFrame(const Features& templ, const Features& frame) {
    std::vector<cv::DMatch> matches;
    if (templ.keypoints.empty() || frame.keypoints.empty()) return matches;
    cv::BFMatcher matcher(surfDetector->defaultNorm(), false);
    matcher.match(templ.descriptors, frame.descriptors, matches, cv::noArray());
    return matches;
}

std::vector<cv::DMatch> goodMatchesOf(const std::vector<cv::DMatch>& matches, double minDist) {
    std::vector<cv::DMatch> good;
    for (const cv::DMatch& m : matches)
        if (isGoodMatch(m.distance, minDist)) good.push_back(m);
    return good;
}

// The template's corners in the frame, or none when the good matches give no
// homography, a mirrored or degenerate one, or corners that cannot be drawn.
std::vector<cv::Point2f> projectTemplate(const Features& templ, const Features& frame,
                                         const std::vector<cv::DMatch>& good, cv::Size templateSize) {
    std::vector<cv::Point2f> templatePoints;
    std::vector<cv::Point2f> framePoints;
    for (const cv::DMatch& m : good) {
        templatePoints.push_back(templ.keypoints[m.queryIdx].pt);
        framePoints.push_back(frame.keypoints[m.trainIdx].pt);
    }
    if (templatePoints.size() < kHomographyPairs) return {};
    const cv::Mat homography = cv::findHomography(templatePoints, framePoints, cv::RANSAC, kRansacThreshold,
                                                  cv::noArray(), kRansacIterations, kRansacConfidence);
    if (homography.rows != 3 || homography.cols != 3) return {};
    if (!(homography.at<double>(0, 0) > 0 && homography.at<double>(1, 1) > 0 && homography.at<double>(2, 2) > 0))
        return {};
    const auto w = static_cast<float>(templateSize.width);
    const auto h = static_cast<float>(templateSize.height);
    const std::vector<cv::Point2f> corners{{0, 0}, {w, 0}, {w, h}, {0, h}};
    std::vector<cv::Point2f> projected(corners.size());
    cv::perspectiveTransform(corners, projected, homography);
    for (const cv::Point2f& p : projected)
        if (!(std::abs(p.x) < kMaxDrawable && std::abs(p.y) < kMaxDrawable)) return {};  // also catches NaN
    return projected;
}

// cvRound rounds halves to even, as the outline's end points must be.
cv::Point roundedPoint(cv::Point2f p, int xOffset = 0) { return {cvRound(p.x) + xOffset, cvRound(p.y)}; }

// The middle of an edge: each coordinate sum rounded, then halved toward zero.
cv::Point edgeMiddle(cv::Point2f a, cv::Point2f b, int xOffset) {
    return {cvRound(a.x + b.x) / 2 + xOffset, cvRound(a.y + b.y) / 2};
}

// The outline and its axis (top-edge middle to bottom-edge middle) on the frame half of the view.
void drawOutline(cv::Mat& matchView, const std::vector<cv::Point2f>& p, int templateWidth) {
    for (size_t i = 0; i < p.size(); ++i)
        cv::line(matchView, roundedPoint(p[i], templateWidth), roundedPoint(p[(i + 1) % p.size()], templateWidth),
                 kOutlineColour, kOutlineThickness, cv::LINE_8, 0);
    cv::line(matchView, edgeMiddle(p[0], p[1], templateWidth), edgeMiddle(p[2], p[3], templateWidth), kOutlineColour,
             kOutlineThickness, cv::LINE_8, 0);
}

cv::Point2f outlineCentre(const std::vector<cv::Point2f>& p) {
    return {0.25f * (((p[0].x + p[1].x) + p[3].x) + p[2].x), 0.25f * (((p[0].y + p[1].y) + p[3].y) + p[2].y)};
}

SurfFrame trackTemplate(cv::Mat& frame, const cv::Mat& grey, int& steer, std::ostream& out) {
    SurfFrame result;
    result.tracked = true;
    const Features& templ = templateFeatures();
    const Features scene = describe(grey);
    const std::vector<cv::DMatch> matches = matchToFrame(templ, scene);

    result.minDist = kStartMinDist;
    result.maxDist = kStartMaxDist;
    for (const cv::DMatch& m : matches) {
        if (m.distance < result.minDist) result.minDist = m.distance;
        if (m.distance > result.maxDist) result.maxDist = m.distance;
    }
    out << result.minDist << " - " << result.maxDist << std::endl;

    const std::vector<cv::DMatch> good = goodMatchesOf(matches, result.minDist);
    result.goodMatches = static_cast<int>(good.size());
    cv::drawMatches(surfTemplate, templ.keypoints, grey, scene.keypoints, good, result.matchView,
                    cv::Scalar::all(-1), cv::Scalar::all(-1), std::vector<char>(), cv::DrawMatchesFlags::DEFAULT);

    result.outline = projectTemplate(templ, scene, good, surfTemplate.size());
    if (result.outline.empty()) return result;
    drawOutline(result.matchView, result.outline, surfTemplate.cols);
    result.centre = outlineCentre(result.outline);
    cv::circle(frame, roundedPoint(result.centre), kCentreRadius, kCentreColour, cv::FILLED, cv::LINE_8, 0);
    steer = steerTowardsPoint(result.centre, frame.size());
    return result;
}

}  // namespace

bool surfTrackerBuiltIn() { return true; }

void createSurfDetector() {
    surfDetector = features::Surf::create(kHessianThreshold, kOctaves, kOctaveLayers, kExtended, kUpright);
}

void initSurfTracker() {
    createSurfDetector();
    gui::namedWindow(kBgrWindow, cv::WINDOW_AUTOSIZE);
    gui::setMouseCallback(kBgrWindow, onMouse, nullptr);
}

void trackSurf(cv::Mat& frame, int& steer) {
    const SurfFrame result = processSurfFrame(frame, steer, std::cout);
    gui::imshow(kBgrWindow, frame);
    if (result.tracked) gui::imshow(kSurfWindow, result.matchView);
}

SurfFrame processSurfFrame(cv::Mat& frame, int& steer, std::ostream& out) {
    steer = kStop;
    // RGB2GRAY on a BGR frame weights the channels the other way round; template
    // and frame come from the same conversion, so they stay comparable.
    cv::Mat grey;
    cv::cvtColor(frame, grey, cv::COLOR_RGB2GRAY);
    cv::Rect taken;
    switch (takeSelection(taken)) {
    case Selection::Fresh:
        takeTemplate(taken, grey);
        break;
    case Selection::Dragging:
        drawLiveSelection(frame);
        break;
    case Selection::Taken:
        if (!surfTemplate.empty()) return trackTemplate(frame, grey, steer, out);
        break;
    }
    return {};
}

bool isGoodMatch(double distance, double minDist) {
    return distance < kGoodMatchFactor * minDist || distance == minDist;
}
