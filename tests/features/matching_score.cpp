#include "matching_score.hpp"

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace matching_score {

namespace {

cv::Point2f mapPoint(const cv::Matx33d& h, cv::Point2f p) {
    const cv::Vec3d q = h * cv::Vec3d(p.x, p.y, 1.0);
    return {static_cast<float>(q[0] / q[2]), static_cast<float>(q[1] / q[2])};
}

bool insideWithEdge(cv::Point2f p, cv::Size size) {
    return p.x >= kEdgePixels && p.y >= kEdgePixels && p.x < size.width - kEdgePixels &&
           p.y < size.height - kEdgePixels;
}

// Warps picture by h into a frame that holds all of it; the frame around is
// black, and keypoints there are not counted since they land outside the picture's own corners.
Warp warpWhole(const cv::Mat& picture, cv::Matx33d h, std::string name, double scale) {
    const float w = static_cast<float>(picture.cols - 1);
    const float ht = static_cast<float>(picture.rows - 1);
    std::vector<cv::Point2f> corners{{0, 0}, {w, 0}, {w, ht}, {0, ht}};
    for (cv::Point2f& c : corners) c = mapPoint(h, c);
    const cv::Rect2f bounds = cv::boundingRect(corners);
    // Moves the warped picture to the frame's top-left corner.
    h = cv::Matx33d(1, 0, -std::floor(bounds.x), 0, 1, -std::floor(bounds.y), 0, 0, 1) * h;
    const cv::Size size(static_cast<int>(std::ceil(bounds.width)) + 2, static_cast<int>(std::ceil(bounds.height)) + 2);
    Warp out{std::move(name), {}, h, scale};
    cv::warpPerspective(picture, out.picture, cv::Mat(h), size, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    return out;
}

}  // namespace

Warp turnedAndScaled(const cv::Mat& picture, double degrees, double factor) {
    const cv::Point2f centre((picture.cols - 1) / 2.0f, (picture.rows - 1) / 2.0f);
    const cv::Mat a = cv::getRotationMatrix2D(centre, degrees, factor);
    const cv::Matx33d h(a.at<double>(0, 0), a.at<double>(0, 1), a.at<double>(0, 2), a.at<double>(1, 0),
                        a.at<double>(1, 1), a.at<double>(1, 2), 0, 0, 1);
    std::string name = degrees == 0.0 ? "" : cv::format("turned %g degrees", degrees);
    if (factor != 1.0) name += (name.empty() ? "" : ", ") + cv::format("scaled by %g", factor);
    return warpWhole(picture, h, name, factor);
}

Warp tilted(const cv::Mat& picture, double degrees) {
    // A camera at distance d from the picture's centre, the picture turned about
    // its vertical middle line: a point at x from that line moves to depth
    // d + x sin t and to x cos t across, and is seen at d (x cos t) / (d + x sin t).
    const double t = degrees * CV_PI / 180.0;
    const double d = 2.0 * picture.cols;
    const double cx = (picture.cols - 1) / 2.0;
    const cv::Matx33d centred(1, 0, -cx, 0, 1, 0, 0, 0, 1);
    const cv::Matx33d turn(d * std::cos(t), 0, 0, 0, d, 0, std::sin(t), 0, d);
    const cv::Matx33d back(1, 0, cx, 0, 1, 0, 0, 0, 1);
    return warpWhole(picture, back * turn * centred, cv::format("tilted %g degrees", degrees), 1.0);
}

Warp brightened(const cv::Mat& picture, double gain, double offset) {
    Warp out{cv::format("brightness times %g plus %g", gain, offset), {}, cv::Matx33d::eye(), 1.0};
    picture.convertTo(out.picture, -1, gain, offset);
    return out;
}

std::vector<WarpFamily> standardFamilies(const cv::Mat& picture) {
    return {
        {"turned", {turnedAndScaled(picture, 30.0, 1.0), turnedAndScaled(picture, 90.0, 1.0)}},
        {"scaled", {turnedAndScaled(picture, 0.0, 0.6), turnedAndScaled(picture, 0.0, 1.6)}},
        {"turned and scaled", {turnedAndScaled(picture, 45.0, 0.8)}},
        {"tilted", {tilted(picture, 40.0), tilted(picture, 60.0)}},
        {"darker and brighter", {brightened(picture, 0.6, 0.0), brightened(picture, 1.2, 30.0)}},
    };
}

Score measure(cv::Feature2D& detector, const cv::Mat& picture, const Warp& warp) {
    std::vector<cv::KeyPoint> original;
    std::vector<cv::KeyPoint> warped;
    cv::Mat originalDescriptors;
    cv::Mat warpedDescriptors;
    detector.detectAndCompute(picture, cv::noArray(), original, originalDescriptors);
    detector.detectAndCompute(warp.picture, cv::noArray(), warped, warpedDescriptors);
    Score score;
    if (original.empty() || warped.empty()) return score;
    std::vector<cv::DMatch> matches;
    cv::BFMatcher(cv::NORM_L2).match(originalDescriptors, warpedDescriptors, matches);
    const double tolerance = kCorrectPixels * std::max(1.0, warp.scale);
    for (const cv::DMatch& m : matches) {
        const cv::Point2f expected = mapPoint(warp.toWarped, original[m.queryIdx].pt);
        if (!insideWithEdge(expected, warp.picture.size())) continue;
        ++score.considered;
        if (cv::norm(warped[m.trainIdx].pt - expected) <= tolerance) ++score.correct;
    }
    return score;
}

}  // namespace matching_score
