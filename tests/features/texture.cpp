#include "texture.hpp"

#include <opencv2/imgproc.hpp>

namespace feature_pictures {

namespace {

constexpr int kShapesPer10000Pixels = 8;
constexpr int kBackgroundGrey = 128;
constexpr double kNoiseSigma = 12.0;
const cv::Size kBlur(3, 3);
constexpr double kBlurSigma = 0.8;
constexpr int kMinShape = 3;

cv::Scalar randomGrey(cv::RNG& rng) { return cv::Scalar(rng.uniform(0, 256)); }

void drawShape(cv::Mat& picture, cv::RNG& rng) {
    const int maxShape = std::max(kMinShape + 1, std::min(picture.cols, picture.rows) / 8);
    // Each draw is a statement of its own: the order in which a call's arguments
    // are evaluated is the compiler's choice (x86-64 and AArch64 differ), and the
    // pictures must be the same on every platform. The order is the one the
    // reference figures were taken with.
    const int centreY = rng.uniform(0, picture.rows);
    const int centreX = rng.uniform(0, picture.cols);
    const cv::Point centre(centreX, centreY);
    // Small shapes are the more common, as in a cluttered scene.
    const double spread = rng.uniform(0.0, 1.0);
    const int radius = kMinShape + static_cast<int>(spread * spread * (maxShape - kMinShape));
    switch (rng.uniform(0, 4)) {
    case 0:
        cv::circle(picture, centre, radius, randomGrey(rng), cv::FILLED, cv::LINE_AA);
        break;
    case 1: {
        const float angle = rng.uniform(0.0f, 180.0f);
        const auto height = static_cast<float>(rng.uniform(kMinShape, maxShape));
        const cv::RotatedRect box(centre, cv::Size2f(radius * 2.0f, height), angle);
        cv::Point2f corners[4];
        box.points(corners);
        std::vector<cv::Point> polygon(corners, corners + 4);
        cv::fillConvexPoly(picture, polygon, randomGrey(rng), cv::LINE_AA);
        break;
    }
    case 2: {
        std::vector<cv::Point> triangle;
        for (int i = 0; i < 3; ++i) {
            const int dy = rng.uniform(-radius, radius);
            const int dx = rng.uniform(-radius, radius);
            triangle.emplace_back(centre.x + dx, centre.y + dy);
        }
        cv::fillConvexPoly(picture, triangle, randomGrey(rng), cv::LINE_AA);
        break;
    }
    default: {
        const int dy = rng.uniform(-maxShape, maxShape);
        const int dx = rng.uniform(-maxShape, maxShape);
        const int thickness = rng.uniform(1, kMinShape + 1);
        const cv::Scalar grey = randomGrey(rng);
        cv::line(picture, centre, cv::Point(centre.x + dx, centre.y + dy), grey, thickness, cv::LINE_AA);
        break;
    }
    }
}

}  // namespace

cv::Mat textured(cv::Size size, unsigned seed) {
    cv::RNG rng(seed);
    cv::Mat noise(size, CV_16SC1);
    rng.fill(noise, cv::RNG::NORMAL, kBackgroundGrey, kNoiseSigma);
    cv::Mat picture;
    noise.convertTo(picture, CV_8U);
    const int shapes = static_cast<int>(static_cast<long long>(size.area()) * kShapesPer10000Pixels / 10000);
    for (int i = 0; i < shapes; ++i) drawShape(picture, rng);
    cv::GaussianBlur(picture, picture, kBlur, kBlurSigma);
    return picture;
}

}  // namespace feature_pictures
