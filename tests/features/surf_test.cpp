// Our SURF as a user of cv::Feature2D sees it: what it finds on blobs and
// textures, how that survives rotation, scale and perspective, and what it does
// with masks, threads, given keypoints and pictures too small or of the wrong kind.

#include "surf_reference.hpp"
#include "texture.hpp"

#include <gtest/gtest.h>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <rtsurf/surf.hpp>

#include <cmath>
#include <limits>
#include <thread>

namespace {

// The tracker's parameters.
constexpr double kThreshold = 1000.0;
constexpr int kOctaves = 4;
constexpr int kLayers = 3;

cv::Ptr<features::Surf> trackerSurf(bool extended = false, bool upright = false) {
    return features::Surf::create(kThreshold, kOctaves, kLayers, extended, upright);
}

struct Features {
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;
};

Features detect(const cv::Ptr<features::Surf>& surf, const cv::Mat& picture, const cv::Mat& mask = {}) {
    Features f;
    surf->detectAndCompute(picture, mask, f.keypoints, f.descriptors, false);
    return f;
}

cv::Point2f mapPoint(const cv::Matx33d& h, cv::Point2f p) {
    const cv::Vec3d q = h * cv::Vec3d(p.x, p.y, 1.0);
    return {static_cast<float>(q[0] / q[2]), static_cast<float>(q[1] / q[2])};
}

// --- Invariance -----------------------------------------------------------------

constexpr int kTextureSide = 480;
constexpr float kBorder = 16.0f;  // keypoints this near the other picture's edge are not counted
constexpr float kRefindPixels = 2.5f;     // in the smaller picture's pixels
constexpr float kSizeRatioTolerance = 0.3f;
// Keypoints are compared where both pictures can hold them: the first filters
// cannot see a keypoint shrunk below twice their size, the last ones one grown
// beyond the picture.
constexpr float kMinComparableSize = 18.0f;
constexpr float kMaxComparableSize = 150.0f;

struct Warp {
    cv::Mat picture;
    cv::Matx33d toWarped;  // pixel centres of the source to those of the warped picture
    double scale = 1.0;    // how much larger things look in the warped picture
};

Warp rotated(const cv::Mat& source, double degrees) {
    const cv::Point2f centre((source.cols - 1) / 2.0f, (source.rows - 1) / 2.0f);
    const cv::Mat affine = cv::getRotationMatrix2D(centre, degrees, 1.0);
    Warp w;
    cv::warpAffine(source, w.picture, affine, source.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
    w.toWarped = cv::Matx33d(affine.at<double>(0, 0), affine.at<double>(0, 1), affine.at<double>(0, 2),
                             affine.at<double>(1, 0), affine.at<double>(1, 1), affine.at<double>(1, 2), 0, 0, 1);
    return w;
}

Warp scaled(const cv::Mat& source, double factor) {
    Warp w;
    cv::resize(source, w.picture, cv::Size(), factor, factor, factor < 1.0 ? cv::INTER_AREA : cv::INTER_LINEAR);
    // cv::resize lines up pixel areas: x' = (x + 0.5) factor - 0.5.
    const double shift = 0.5 * factor - 0.5;
    w.toWarped = cv::Matx33d(factor, 0, shift, 0, factor, shift, 0, 0, 1);
    w.scale = factor;
    return w;
}

Warp perspective(const cv::Mat& source) {
    const float n = static_cast<float>(source.cols - 1);
    const std::vector<cv::Point2f> from{{0, 0}, {n, 0}, {n, n}, {0, n}};
    const std::vector<cv::Point2f> to{{0.06f * n, 0.02f * n}, {0.95f * n, 0.08f * n}, {n, 0.9f * n}, {0.02f * n, n}};
    Warp w;
    w.toWarped = cv::Matx33d(cv::getPerspectiveTransform(from, to));
    cv::warpPerspective(source, w.picture, cv::Mat(w.toWarped), source.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
    w.scale = 0.92;  // about the shrink of the middle of the picture
    return w;
}

bool insideWithBorder(cv::Point2f p, cv::Size size, float border) {
    return p.x >= border && p.y >= border && p.x < size.width - border && p.y < size.height - border;
}

struct Agreement {
    double repeatability = 0.0;  // source keypoints with a warped one at the mapped place and size
    double precision = 0.0;      // nearest-neighbour matches that land at the mapped place
};

Agreement agreement(const Features& source, const Features& warped, const Warp& w) {
    const float tolerance = kRefindPixels * static_cast<float>(std::max(1.0, w.scale));
    std::vector<cv::DMatch> matches;
    cv::BFMatcher(cv::NORM_L2).match(source.descriptors, warped.descriptors, matches);
    int considered = 0;
    int refound = 0;
    int correct = 0;
    for (const cv::DMatch& m : matches) {
        const cv::KeyPoint& kp = source.keypoints[m.queryIdx];
        const cv::Point2f expected = mapPoint(w.toWarped, kp.pt);
        const float expectedSize = static_cast<float>(kp.size * w.scale);
        if (!insideWithBorder(expected, w.picture.size(), kBorder) ||
            std::min(kp.size, expectedSize) < kMinComparableSize || std::max(kp.size, expectedSize) > kMaxComparableSize)
            continue;
        ++considered;
        const bool found = std::any_of(warped.keypoints.begin(), warped.keypoints.end(), [&](const cv::KeyPoint& k) {
            return cv::norm(k.pt - expected) < tolerance &&
                   std::abs(k.size - expectedSize) < kSizeRatioTolerance * expectedSize;
        });
        refound += found ? 1 : 0;
        correct += cv::norm(warped.keypoints[m.trainIdx].pt - expected) < tolerance ? 1 : 0;
    }
    if (considered == 0) return {};
    return {static_cast<double>(refound) / considered, static_cast<double>(correct) / considered};
}

struct WarpCase {
    const char* name;
    Warp (*make)(const cv::Mat&);
    double minRepeatability;
    double minPrecision;
    double maxUprightPrecision;  // an upright detector is lost once the picture turns
};

// Measured on this texture (repeatability / precision): 30 degrees 0.61 / 0.53,
// 90 degrees 1.00 / 0.93, scaled by 0.5 0.89 / 0.84, by 2 0.77 / 0.74,
// perspective 0.82 / 0.75; upright at 30 and 90 degrees 0.11 and 0.003 precision.
// Box filters are at their worst between the axes, hence the lower bounds at 30 degrees.
const WarpCase kWarpCases[] = {
    {"rotated 30 degrees", [](const cv::Mat& s) { return rotated(s, 30.0); }, 0.55, 0.45, 0.25},
    {"rotated 90 degrees", [](const cv::Mat& s) { return rotated(s, 90.0); }, 0.95, 0.85, 0.05},
    {"scaled by 0.5", [](const cv::Mat& s) { return scaled(s, 0.5); }, 0.75, 0.7, 1.0},
    {"scaled by 2", [](const cv::Mat& s) { return scaled(s, 2.0); }, 0.7, 0.65, 1.0},
    {"perspective", perspective, 0.75, 0.65, 1.0},
};

TEST(SurfInvariance, RefindsAndMatchesKeypointsUnderRotationScaleAndPerspective) {
    const cv::Mat source = feature_pictures::textured({kTextureSide, kTextureSide});
    const auto surf = trackerSurf();
    const Features original = detect(surf, source);
    ASSERT_GT(original.keypoints.size(), 100u);
    for (const WarpCase& c : kWarpCases) {
        SCOPED_TRACE(c.name);
        const Warp w = c.make(source);
        const Agreement a = agreement(original, detect(surf, w.picture), w);
        EXPECT_GE(a.repeatability, c.minRepeatability);
        EXPECT_GE(a.precision, c.minPrecision);
    }
}

TEST(SurfInvariance, UprightDetectorLosesRotationInvarianceOnly) {
    const cv::Mat source = feature_pictures::textured({kTextureSide, kTextureSide});
    const auto upright = trackerSurf(false, true);
    const Features original = detect(upright, source);
    for (const WarpCase& c : kWarpCases) {
        SCOPED_TRACE(c.name);
        const Warp w = c.make(source);
        const Agreement a = agreement(original, detect(upright, w.picture), w);
        EXPECT_GE(a.repeatability, c.minRepeatability);  // the detector itself does not turn
        if (c.maxUprightPrecision < 1.0)
            EXPECT_LE(a.precision, c.maxUprightPrecision);
        else
            EXPECT_GE(a.precision, c.minPrecision);
    }
}

// --- Blobs ----------------------------------------------------------------------

constexpr int kBlobPicture = 256;
const cv::Point2f kBlobCentre(128.3f, 127.6f);
constexpr double kDarkGrey = 40.0;
constexpr double kContrast = 180.0;

// A Gaussian blob of the given sigma, brighter or darker than its surround.
cv::Mat gaussianBlob(double sigma, bool bright) {
    cv::Mat picture(kBlobPicture, kBlobPicture, CV_8U);
    for (int y = 0; y < picture.rows; ++y)
        for (int x = 0; x < picture.cols; ++x) {
            const double dx = x - kBlobCentre.x;
            const double dy = y - kBlobCentre.y;
            const double g = kContrast * std::exp(-(dx * dx + dy * dy) / (2.0 * sigma * sigma));
            picture.at<uchar>(y, x) = cv::saturate_cast<uchar>(bright ? kDarkGrey + g : kDarkGrey + kContrast - g);
        }
    return picture;
}

TEST(SurfBlob, OneKeypointAtTheCentreOfABlobGrowingWithIt) {
    // Measured: size / sigma 5.5 to 6.0, centre within 0.15 pixels.
    constexpr double kMinSizePerSigma = 5.0;
    constexpr double kMaxSizePerSigma = 6.5;
    constexpr float kCentreTolerance = 0.5f;
    float lastSize = 0.0f;
    for (const double sigma : {3.0, 4.0, 6.0, 8.0, 12.0, 16.0}) {
        SCOPED_TRACE("sigma " + std::to_string(sigma));
        const auto keypoints = detect(trackerSurf(), gaussianBlob(sigma, true)).keypoints;
        ASSERT_EQ(keypoints.size(), 1u);
        const cv::KeyPoint& kp = keypoints.front();
        EXPECT_LT(cv::norm(kp.pt - kBlobCentre), kCentreTolerance);
        EXPECT_GT(kp.size, lastSize);
        EXPECT_GE(kp.size / sigma, kMinSizePerSigma);
        EXPECT_LE(kp.size / sigma, kMaxSizePerSigma);
        EXPECT_GT(kp.response, kThreshold);
        EXPECT_EQ(kp.size, std::round(kp.size));
        lastSize = kp.size;
    }
}

TEST(SurfBlob, LaplacianSignTellsABrightBlobFromADarkOne) {
    const struct {
        bool bright;
        int classId;
    } cases[] = {{true, -1}, {false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bright ? "bright" : "dark");
        const auto keypoints = detect(trackerSurf(), gaussianBlob(6.0, c.bright)).keypoints;
        ASSERT_EQ(keypoints.size(), 1u);
        EXPECT_EQ(keypoints.front().class_id, c.classId);
    }
}

// --- Descriptors, threads and masks ------------------------------------------------

TEST(SurfDescriptors, AreUnitLengthInBothLayouts) {
    const cv::Mat picture = feature_pictures::textured({kTextureSide, kTextureSide});
    for (const bool extended : {false, true}) {
        SCOPED_TRACE(extended ? "extended" : "64 values");
        const auto surf = trackerSurf(extended);
        const Features f = detect(surf, picture);
        ASSERT_FALSE(f.keypoints.empty());
        ASSERT_EQ(f.descriptors.rows, static_cast<int>(f.keypoints.size()));
        ASSERT_EQ(f.descriptors.cols, surf->descriptorSize());
        ASSERT_EQ(f.descriptors.type(), surf->descriptorType());
        for (int i = 0; i < f.descriptors.rows; ++i) EXPECT_NEAR(cv::norm(f.descriptors.row(i)), 1.0, 1e-5);
    }
}

class ThreadCount {
public:
    explicit ThreadCount(int n) : saved_(cv::getNumThreads()) { cv::setNumThreads(n); }
    ~ThreadCount() { cv::setNumThreads(saved_); }
    ThreadCount(const ThreadCount&) = delete;
    ThreadCount& operator=(const ThreadCount&) = delete;

private:
    int saved_;
};

bool sameKeypoint(const cv::KeyPoint& a, const cv::KeyPoint& b) {
    return a.pt == b.pt && a.size == b.size && a.angle == b.angle && a.response == b.response &&
           a.octave == b.octave && a.class_id == b.class_id;
}

TEST(SurfDescriptors, AreTheSameOnOneThreadAndOnAll) {
    const cv::Mat picture = feature_pictures::textured({640, 480});
    Features single;
    {
        ThreadCount one(1);
        single = detect(trackerSurf(), picture);
    }
    const Features all = detect(trackerSurf(), picture);
    ASSERT_EQ(single.keypoints.size(), all.keypoints.size());
    for (size_t i = 0; i < all.keypoints.size(); ++i)
        EXPECT_TRUE(sameKeypoint(single.keypoints[i], all.keypoints[i])) << "keypoint " << i;
    EXPECT_EQ(cv::norm(single.descriptors, all.descriptors, cv::NORM_INF), 0.0);
}

// The detector keeps working memory per thread. Threads that used it end one after
// another (a Python program's threads, an OpenMP pool shrinking) and each must give
// its memory back cleanly: with thread_local vectors, Windows builds crashed here.
TEST(SurfDescriptors, ThreadsThatDetectedEndCleanlyAndGiveTheSameResults) {
    constexpr int kThreads = 24;
    const cv::Mat picture = feature_pictures::textured({320, 240});
    const Features expected = detect(trackerSurf(), picture);
    for (int i = 0; i < kThreads; ++i) {
        Features found;
        std::thread([&] { found = detect(trackerSurf(), picture); }).join();
        ASSERT_EQ(found.keypoints.size(), expected.keypoints.size()) << "thread " << i;
        ASSERT_EQ(cv::norm(found.descriptors, expected.descriptors, cv::NORM_INF), 0.0) << "thread " << i;
    }
}

// A camera that has not moved gives the same frame again, and a template cut out
// of a frame sits in the next one by whole pixels; matchers that take the least
// distance as their yardstick (the tracker's good matches) need those to be
// described bit for bit the same.
TEST(SurfDescriptors, AreTheSameBitForBitForAPictureMovedByWholePixels) {
    // Measured: all 133 keypoints of the first octave that lie well inside both
    // pictures. A few may differ where the float rounding of a place moved by
    // whole pixels crosses to the next 1/64 pixel.
    constexpr double kMinShareIdentical = 0.95;
    const cv::Point shift(37, 11);
    const cv::Mat texture = feature_pictures::textured({640, 480});
    const cv::Rect first(0, 0, 480, 360);
    const Features a = detect(trackerSurf(), texture(first));
    const Features b = detect(trackerSurf(), texture(first + shift));
    int compared = 0;
    int identical = 0;
    for (size_t i = 0; i < a.keypoints.size(); ++i) {
        const cv::KeyPoint& kp = a.keypoints[i];
        // Only the first octave samples every pixel, so only there do keypoints move by whole pixels.
        const float margin = 20.0f * 1.2f / 9.0f * kp.size;
        if (kp.octave != 0 || !insideWithBorder(kp.pt - cv::Point2f(shift), first.size(), margin) ||
            !insideWithBorder(kp.pt, first.size(), margin))
            continue;
        for (size_t j = 0; j < b.keypoints.size(); ++j)
            if (cv::norm(b.keypoints[j].pt + cv::Point2f(shift) - kp.pt) < 1e-3 && b.keypoints[j].size == kp.size) {
                ++compared;
                identical += cv::norm(a.descriptors.row(static_cast<int>(i)), b.descriptors.row(static_cast<int>(j)),
                                      cv::NORM_INF) == 0.0;
                break;
            }
    }
    ASSERT_GT(compared, 50);
    EXPECT_GE(static_cast<double>(identical) / compared, kMinShareIdentical) << identical << " of " << compared;
}

TEST(SurfMask, KeepsKeypointsOutOfMaskedAreas) {
    const cv::Mat picture = feature_pictures::textured({kTextureSide, kTextureSide});
    cv::Mat mask = cv::Mat::zeros(picture.size(), CV_8U);
    mask(cv::Rect(kTextureSide / 4, kTextureSide / 4, kTextureSide / 2, kTextureSide / 2)).setTo(255);
    const auto surf = trackerSurf();
    const Features masked = detect(surf, picture, mask);
    ASSERT_FALSE(masked.keypoints.empty());
    EXPECT_EQ(masked.descriptors.rows, static_cast<int>(masked.keypoints.size()));
    const auto open = [&](const cv::KeyPoint& kp) { return mask.at<uchar>(cvRound(kp.pt.y), cvRound(kp.pt.x)) != 0; };
    for (const cv::KeyPoint& kp : masked.keypoints) EXPECT_TRUE(open(kp)) << kp.pt;
    // The open part keeps what the whole picture has there.
    const Features whole = detect(surf, picture);
    const auto inOpen = std::count_if(whole.keypoints.begin(), whole.keypoints.end(), open);
    EXPECT_EQ(static_cast<long>(masked.keypoints.size()), static_cast<long>(inOpen));
}

// A given keypoint in the last half pixel of a row or column stands on that
// pixel. The mask here is a view whose parent has a closed row and column past
// it: a look-up that rounds past the mask's edge would read them and drop it.
TEST(SurfMask, GivenKeypointsInThePicturesLastHalfPixelAreLookedUpInsideTheMask) {
    constexpr int kSide = 48;
    const cv::Mat picture = feature_pictures::textured({kSide, kSide});
    cv::Mat parent = cv::Mat::zeros(kSide + 1, kSide + 1, CV_8U);
    cv::Mat mask = parent(cv::Rect(0, 0, kSide, kSide));
    mask.setTo(255);
    const float edge = kSide - 0.2f;
    std::vector<cv::KeyPoint> keypoints{{edge, 20.0f, 12.0f}, {20.0f, edge, 12.0f}, {edge, edge, 12.0f}};
    cv::Mat descriptors;
    trackerSurf()->detectAndCompute(picture, mask, keypoints, descriptors, true);
    EXPECT_EQ(keypoints.size(), 3u);
    EXPECT_EQ(descriptors.rows, 3);
}

// --- Input ------------------------------------------------------------------------

TEST(SurfInput, TinyAndEmptyPicturesGiveNothingWithoutError) {
    const cv::Size sizes[] = {{0, 0}, {1, 1}, {8, 8}, {8, 200}, {200, 8}, {9, 9}, {20, 20}};
    const auto surf = trackerSurf();
    for (const cv::Size size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        const cv::Mat picture = size.empty() ? cv::Mat() : feature_pictures::textured(size);
        Features f;
        f.keypoints.emplace_back(1.0f, 1.0f, 9.0f);  // a stale list is cleared
        EXPECT_NO_THROW(surf->detectAndCompute(picture, cv::noArray(), f.keypoints, f.descriptors));
        EXPECT_TRUE(f.keypoints.empty());
        EXPECT_TRUE(f.descriptors.empty());
        std::vector<cv::KeyPoint> detected{{1.0f, 1.0f, 9.0f}};
        EXPECT_NO_THROW(surf->detect(picture, detected));
        EXPECT_TRUE(detected.empty());
    }
}

TEST(SurfInput, ColourIsTurnedGrey) {
    const cv::Mat grey = feature_pictures::textured({kTextureSide, kTextureSide});
    cv::Mat colour;
    cv::Mat channels[] = {grey, 255 - grey, grey / 2};
    cv::merge(channels, 3, colour);
    cv::Mat expectedGrey;
    cv::cvtColor(colour, expectedGrey, cv::COLOR_BGR2GRAY);
    const auto surf = trackerSurf();
    const Features fromColour = detect(surf, colour);
    const Features fromGrey = detect(surf, expectedGrey);
    ASSERT_FALSE(fromGrey.keypoints.empty());
    ASSERT_EQ(fromColour.keypoints.size(), fromGrey.keypoints.size());
    EXPECT_EQ(cv::norm(fromColour.descriptors, fromGrey.descriptors, cv::NORM_INF), 0.0);
}

TEST(SurfInput, RejectsPicturesAndMasksItCannotUseWithAClearError) {
    const auto surf = trackerSurf();
    const cv::Mat picture = feature_pictures::textured({64, 64});
    const struct {
        const char* what;
        cv::Mat picture;
        cv::Mat mask;
    } cases[] = {
        {"16-bit picture", cv::Mat(64, 64, CV_16U, cv::Scalar(1000)), {}},
        {"two channels", cv::Mat(64, 64, CV_8UC2, cv::Scalar(10, 20)), {}},
        {"mask of another size", picture, cv::Mat(32, 32, CV_8U, cv::Scalar(255))},
        {"float mask", picture, cv::Mat(64, 64, CV_32F, cv::Scalar(1))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<cv::KeyPoint> keypoints;
        EXPECT_THROW(surf->detect(c.picture, keypoints, c.mask), cv::Exception);
    }
}

TEST(SurfProvidedKeypoints, AreDescribedAsDetectAndComputeDescribesThem) {
    const cv::Mat picture = feature_pictures::textured({kTextureSide, kTextureSide});
    const auto surf = trackerSurf();
    const Features detected = detect(surf, picture);
    std::vector<cv::KeyPoint> given = detected.keypoints;
    cv::Mat descriptors;
    surf->compute(picture, given, descriptors);
    ASSERT_EQ(given.size(), detected.keypoints.size());
    EXPECT_EQ(cv::norm(descriptors, detected.descriptors, cv::NORM_INF), 0.0);

    // Without an angle a keypoint gets its own; outside the picture it is dropped.
    std::vector<cv::KeyPoint> bare{detected.keypoints.front(), cv::KeyPoint(-5.0f, 10.0f, 20.0f)};
    bare.front().angle = -1.0f;
    surf->compute(picture, bare, descriptors);
    ASSERT_EQ(bare.size(), 1u);
    EXPECT_EQ(bare.front().angle, detected.keypoints.front().angle);
    EXPECT_EQ(cv::norm(descriptors.row(0), detected.descriptors.row(0), cv::NORM_INF), 0.0);
}

// Keypoints from a caller may hold anything a float or an int can. Sizes of
// 4e9 and 5e9 once wrapped negative when the descriptor narrowed them and read
// gigabytes outside the integral image; 1e12 and infinity gave a descriptor of
// nothing. Each case is given between two keypoints the library can describe,
// which must come back as they are described alone.
TEST(SurfProvidedKeypoints, ThoseItCannotDescribeAreDroppedAndTheOthersDescribedAsAlone) {
    constexpr int kWidth = 64;
    constexpr int kHeight = 48;
    // The orientation's wavelets (4 s = 0.53 size wide) fit the shorter side up to a size of 90.
    constexpr float kLargestFitting = 89.0f;
    constexpr float kSmallestTooLarge = 91.0f;
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr int kIntMax = std::numeric_limits<int>::max();
    constexpr int kIntMin = std::numeric_limits<int>::min();
    const cv::Mat picture = feature_pictures::textured({kWidth, kHeight});
    const auto at = [](float x, float y, float size, float angle = -1.0f, int octave = 0, int classId = -1) {
        return cv::KeyPoint(x, y, size, angle, 0.0f, octave, classId);
    };
    const struct {
        const char* what;
        cv::KeyPoint kp;
        bool upright;
        bool kept;
    } cases[] = {
        {"size 5e9", at(10, 10, 5e9f), false, false},
        {"size 4e9", at(10, 10, 4e9f), false, false},
        {"size 4e9, upright", at(10, 10, 4e9f), true, false},
        {"size 1e12", at(10, 10, 1e12f), false, false},
        {"size 3.4e38", at(10, 10, std::numeric_limits<float>::max()), false, false},
        {"size infinity", at(10, 10, kInf), false, false},
        {"size -infinity", at(10, 10, -kInf), false, false},
        {"size NaN", at(10, 10, kNaN), false, false},
        {"size NaN, upright", at(10, 10, kNaN), true, false},
        {"negative size", at(10, 10, -9.0f), false, false},
        {"size 0", at(10, 10, 0.0f), false, false},
        {"size 1e-6, a cell without width", at(kWidth - 0.5f, 20, 1e-6f), false, false},
        {"size 1e-3", at(kWidth - 0.5f, 20, 1e-3f), false, true},
        {"size too large for the picture", at(30, 20, kSmallestTooLarge), false, false},
        {"largest size the picture holds", at(30, 20, kLargestFitting), false, true},
        {"x NaN", at(kNaN, 10, 9), false, false},
        {"y NaN", at(10, kNaN, 9), false, false},
        {"x infinity", at(kInf, 10, 9), false, false},
        {"y -infinity", at(10, -kInf, 9), false, false},
        {"far outside", at(1e30f, -1e30f, 9), false, false},
        {"x on the right edge", at(kWidth, 10, 9), false, false},
        {"y on the bottom edge", at(10, kHeight, 9), false, false},
        {"just left of the picture", at(-0.01f, 10, 9), false, false},
        {"last pixel", at(kWidth - 0.01f, kHeight - 0.01f, 20), false, true},
        {"first pixel", at(0, 0, 20), false, true},
        {"angle NaN", at(20, 20, 15, kNaN), false, false},
        {"angle infinity", at(20, 20, 15, kInf), false, false},
        {"angle NaN, upright", at(20, 20, 15, kNaN), true, true},
        {"angle -infinity (one is found)", at(20, 20, 15, -kInf), false, true},
        {"angle 1e30 degrees", at(20, 20, 15, 1e30f), false, true},
        {"huge octave", at(20, 20, 15, 30.0f, kIntMax), false, true},
        {"negative octave", at(20, 20, 15, 30.0f, kIntMin), false, true},
        {"huge class_id", at(20, 20, 15, 30.0f, 0, kIntMax), false, true},
    };
    const std::vector<cv::KeyPoint> usable{at(15, 25, 12), at(40, 30, 20, 45.0f)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto surf = trackerSurf(false, c.upright);
        std::vector<cv::KeyPoint> alone = usable;
        cv::Mat aloneDescriptors;
        surf->compute(picture, alone, aloneDescriptors);
        ASSERT_EQ(alone.size(), usable.size());

        std::vector<cv::KeyPoint> given{usable[0], c.kp, usable[1]};
        cv::Mat descriptors;
        ASSERT_NO_THROW(surf->compute(picture, given, descriptors));
        ASSERT_EQ(given.size(), c.kept ? 3u : 2u);
        ASSERT_EQ(descriptors.rows, static_cast<int>(given.size()));
        const int last = descriptors.rows - 1;
        EXPECT_TRUE(sameKeypoint(given.front(), alone[0]));
        EXPECT_TRUE(sameKeypoint(given.back(), alone[1]));
        EXPECT_EQ(cv::norm(descriptors.row(0), aloneDescriptors.row(0), cv::NORM_INF), 0.0);
        EXPECT_EQ(cv::norm(descriptors.row(last), aloneDescriptors.row(1), cv::NORM_INF), 0.0);
        if (!c.kept) continue;
        const cv::KeyPoint& kept = given[1];
        EXPECT_EQ(kept.octave, c.kp.octave);
        EXPECT_EQ(kept.class_id, c.kp.class_id);
        EXPECT_TRUE(c.upright || std::isfinite(kept.angle));  // upright keeps the angle given
        EXPECT_TRUE(cv::checkRange(descriptors.row(1)));
        EXPECT_LE(cv::norm(descriptors.row(1)), 1.0 + 1e-5);
    }
}

// The octave and class_id are passed through and not read: a keypoint with a
// huge one is described as it is without.
TEST(SurfProvidedKeypoints, OctaveAndClassIdDoNotChangeTheDescriptor) {
    const cv::Mat picture = feature_pictures::textured({64, 48});
    std::vector<cv::KeyPoint> plain{cv::KeyPoint(20.0f, 20.0f, 15.0f, 30.0f)};
    std::vector<cv::KeyPoint> odd{cv::KeyPoint(20.0f, 20.0f, 15.0f, 30.0f, 0.0f, std::numeric_limits<int>::max(),
                                               std::numeric_limits<int>::min())};
    cv::Mat a, b;
    trackerSurf()->compute(picture, plain, a);
    trackerSurf()->compute(picture, odd, b);
    ASSERT_EQ(a.rows, 1);
    ASSERT_EQ(b.rows, 1);
    EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0.0);
}

// --- An outside reference -----------------------------------------------------------

// data/ holds grey versions (cv::IMREAD_GRAYSCALE) of three of scikit-image's
// sample photographs and what another, widely used, SURF implementation finds in
// them with the tracker's parameters (see data/README.md).
struct ReferenceCase {
    const char* picture;
    const char* reference;
};

const ReferenceCase kReferenceCases[] = {
    {SURF_TEST_DATA "/camera.png", SURF_TEST_DATA "/camera.surf.yml.gz"},
    {SURF_TEST_DATA "/coffee.png", SURF_TEST_DATA "/coffee.surf.yml.gz"},
    {SURF_TEST_DATA "/chelsea.png", SURF_TEST_DATA "/chelsea.surf.yml"},
};

TEST(SurfReference, FindsAndDescribesWhatAnotherImplementationFinds) {
    // Measured: all keypoints found in each; median angle difference 0.6 to 0.9
    // degrees, median descriptor distance 0.024 to 0.031 (it was 0.09 to 0.11
    // while the wavelets were not turned with the window).
    constexpr double kMinShareFound = 0.95;
    constexpr double kMaxMedianAngle = 1.5;
    constexpr double kMaxMedianDistance = 0.05;
    for (const ReferenceCase& c : kReferenceCases) {
        SCOPED_TRACE(c.picture);
        const cv::Mat picture = cv::imread(c.picture, cv::IMREAD_GRAYSCALE);
        surf_reference::Reference reference;
        ASSERT_FALSE(picture.empty());
        ASSERT_TRUE(surf_reference::load(c.reference, reference));
        const Features ours = detect(trackerSurf(), picture);
        const surf_reference::Agreement a = surf_reference::compare(reference, ours.keypoints, ours.descriptors);
        EXPECT_GE(a.shareFound, kMinShareFound);
        EXPECT_LE(a.medianAngleDifference, kMaxMedianAngle);
        EXPECT_LE(a.medianDescriptorDistance, kMaxMedianDistance);
        EXPECT_NEAR(static_cast<double>(ours.keypoints.size()), static_cast<double>(reference.keypoints.size()),
                    0.05 * reference.keypoints.size());
    }
}

TEST(SurfReference, DescribesTheOtherImplementationsKeypointsAsItDoes) {
    // Given its keypoints and angles, so that only the descriptor differs.
    // Measured: median distance 0.013 to 0.017.
    constexpr double kMaxMedianDistance = 0.025;
    for (const ReferenceCase& c : kReferenceCases) {
        SCOPED_TRACE(c.picture);
        const cv::Mat picture = cv::imread(c.picture, cv::IMREAD_GRAYSCALE);
        surf_reference::Reference reference;
        ASSERT_FALSE(picture.empty());
        ASSERT_TRUE(surf_reference::load(c.reference, reference));
        std::vector<cv::KeyPoint> keypoints = reference.keypoints;
        cv::Mat descriptors;
        trackerSurf()->compute(picture, keypoints, descriptors);
        ASSERT_EQ(keypoints.size(), reference.keypoints.size());
        EXPECT_LE(surf_reference::compare(reference, keypoints, descriptors).medianDescriptorDistance,
                  kMaxMedianDistance);
    }
}

}  // namespace
