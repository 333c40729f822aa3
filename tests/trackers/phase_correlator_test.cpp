/*
 * Runs PhaseCorrelator and cv::phaseCorrelate on the same seeded random pictures and requires
 * identical shifts and responses. A reference is generated and set once, then wrapped, slightly
 * noisy copies of it go through both implementations side by side. One correlator serves several
 * pictures, and in another test several references, so anything left over from an earlier call
 * shows up as a difference. The last two tests call the phase_detail helpers directly, on small
 * matrices whose results are worked out separately.
 */
#include "phase_correlator.hpp"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <string>

namespace {

// Binary holds only 0 and 1, Smooth independent values from -1 up to 1, and Canvas a Binary block
// in the top-left corner with zeros elsewhere.
enum class Content { Binary, Smooth, Canvas };

struct Case {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    cv::Size size;
    Content content;
};

// The tracker's own sizes and pictures, sizes that the DFT pads (odd, prime), small
// and one-line pictures, and real-valued content as well as 0 and 1.
const Case kCases[] = {
    {"vga_canvas", {640, 480}, Content::Canvas},   {"vga_binary", {640, 480}, Content::Binary},
    {"hd_canvas", {1280, 720}, Content::Canvas},   {"padded_canvas", {641, 479}, Content::Canvas},
    {"odd_smooth", {375, 243}, Content::Smooth},   {"prime_binary", {97, 61}, Content::Binary},
    {"odd_even", {45, 32}, Content::Smooth},       {"tiny", {2, 2}, Content::Smooth},
    {"three", {3, 3}, Content::Binary},            {"one_row", {16, 1}, Content::Smooth},
    {"one_pixel", {1, 1}, Content::Smooth},        {"qvga_smooth", {320, 240}, Content::Smooth},
};

cv::Mat picture(cv::Size size, Content content, cv::RNG& rng) {
    cv::Mat out(size, CV_32FC1);
    if (content == Content::Smooth) {
        rng.fill(out, cv::RNG::UNIFORM, -1.0, 1.0);
        return out;
    }
    cv::Mat bytes(size, CV_8UC1);
    // The upper bound of an integer fill is exclusive, so 2 gives zeros and ones.
    rng.fill(bytes, cv::RNG::UNIFORM, 0, 2);
    bytes.convertTo(out, CV_32F);
    if (content == Content::Canvas) {
        // Black, with a block of the pattern at the top-left corner, as the tracker's canvas.
        const cv::Rect corner(0, 0, std::max(size.width / 5, 1), std::max(size.height / 4, 1));
        cv::Mat canvas = cv::Mat::zeros(size, CV_32FC1);
        out(corner).copyTo(canvas(corner));
        return canvas;
    }
    return out;
}

// The same picture moved by (dx, dy) with wrap-around, plus a little of another, so the
// correlation has a clear peak away from the origin.
cv::Mat moved(const cv::Mat& source, cv::Point by, cv::RNG& rng) {
    cv::Mat out(source.size(), source.type());
    // by must not be negative, because % keeps the sign and the index would fall outside. At width
    // 640 and by.x 213, column 600 goes to 813 % 640 = 173.
    for (int y = 0; y < source.rows; ++y)
        for (int x = 0; x < source.cols; ++x)
            out.at<float>((y + by.y) % source.rows, (x + by.x) % source.cols) = source.at<float>(y, x);
    cv::Mat noise(source.size(), CV_32FC1);
    rng.fill(noise, cv::RNG::UNIFORM, 0.0, 0.1);
    return out + noise;
}

// The correlator must already hold reference from setReference; here reference goes to OpenCV
// alone.
void expectAsOpenCv(PhaseCorrelator& correlator, const cv::Mat& picture, const cv::Mat& reference) {
    // Two different start values, so a response that is never written cannot pass as equal.
    double expectedResponse = -1, response = -2;
    const cv::Point2d expected = cv::phaseCorrelate(picture, reference, cv::noArray(), &expectedResponse);
    cv::Mat buffer = correlator.pictureBuffer();
    // copyTo keeps the destination's memory only while size and type match; otherwise buffer would
    // get memory of its own and the correlator would not see the picture.
    picture.copyTo(buffer);
    const cv::Point2d got = correlator.correlate(&response);
    // Bit for bit: the same figures, not figures within rounding.
    EXPECT_EQ(got.x, expected.x);
    EXPECT_EQ(got.y, expected.y);
    EXPECT_EQ(response, expectedResponse);
}

class PhaseCorrelatorCase : public ::testing::TestWithParam<Case> {};

TEST_P(PhaseCorrelatorCase, GivesPhaseCorrelatesShiftAndResponseForEveryPicture) {
    const Case& c = GetParam();
    cv::RNG rng(29);
    const cv::Mat reference = picture(c.size, c.content, rng);
    PhaseCorrelator correlator;
    correlator.setReference(reference);
    ASSERT_EQ(correlator.size(), c.size);
    // Several pictures against the one reference: buffers kept from one call must not
    // leak into the next.
    const cv::Point moves[] = {{0, 0}, {c.size.width / 3, c.size.height / 2}, {c.size.width - 1, 1}};
    for (const cv::Point by : moves) {
        SCOPED_TRACE("moved by " + std::to_string(by.x) + ", " + std::to_string(by.y));
        expectAsOpenCv(correlator, moved(reference, by, rng), reference);
    }
    // An unrelated picture has no clear peak and a black one has a zero spectrum; the figures must
    // agree there as well.
    expectAsOpenCv(correlator, picture(c.size, Content::Smooth, rng), reference);
    expectAsOpenCv(correlator, cv::Mat::zeros(c.size, CV_32FC1), reference);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PhaseCorrelatorCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(PhaseCorrelator, ANewReferenceOfAnotherSizeReplacesTheOld) {
    cv::RNG rng(7);
    PhaseCorrelator correlator;
    // The first size returns at the end, so the correlator has to adapt both to a smaller and to a
    // larger reference.
    for (const cv::Size size : {cv::Size(640, 480), cv::Size(97, 61), cv::Size(640, 480)}) {
        const cv::Mat reference = picture(size, Content::Canvas, rng);
        correlator.setReference(reference);
        expectAsOpenCv(correlator, moved(reference, {5, 3}, rng), reference);
    }
}

TEST(PhaseCorrelator, CentreQuadrantsMovesTheOriginToTheMiddle) {
    // Odd sizes matter because the middle rounds down: at width 5 it is 2, so source column 0
    // lands on column 2 and column 3 wraps to column 0.
    for (const cv::Size size : {cv::Size(6, 4), cv::Size(5, 3), cv::Size(5, 4), cv::Size(4, 7)}) {
        cv::Mat source(size, CV_32FC1);
        cv::RNG(size.area()).fill(source, cv::RNG::UNIFORM, 0.0, 1.0);
        cv::Mat shifted;
        phase_detail::centreQuadrants(source, shifted);
        const int xMid = size.width / 2, yMid = size.height / 2;
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x)
                EXPECT_EQ(shifted.at<float>(y, x), source.at<float>((y - yMid + size.height) % size.height,
                                                                    (x - xMid + size.width) % size.width))
                    << size << " at " << x << ", " << y;
    }
}

TEST(PhaseCorrelator, WeightedCentroidClipsItsBoxAtTheEdges) {
    cv::Mat peak = cv::Mat::zeros(8, 8, CV_32FC1);
    peak.at<float>(0, 0) = 3;
    peak.at<float>(0, 1) = 1;
    double sum = 0;
    // The peak sits in the corner, so a box around it reaches past the top and left edges. What
    // remains gives x = (0 * 3 + 1 * 1) / 4 = 0.25.
    const cv::Point2d centre = phase_detail::weightedCentroid(peak, {0, 0}, &sum);
    EXPECT_DOUBLE_EQ(sum, 4.0);
    EXPECT_NEAR(centre.x, 0.25, 1e-12);
    EXPECT_NEAR(centre.y, 0.0, 1e-12);
}

}  // namespace
