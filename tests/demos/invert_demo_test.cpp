// invert_demo's myinvert and its four region edits, on small pictures.

#include "assertion_matchers.hpp"
#include "invert.hpp"
#include "pictures.hpp"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

namespace {

using demos_test::same;

cv::Mat randomGrey(cv::Size size, int seed) { return demos_test::randomPicture(size, CV_8UC1, seed); }

TEST(MyInvert, EachByteBecomesItsComplement) {
    struct Case {
        uchar value;
        uchar expected;
    };
    const Case cases[] = {{0, 255}, {255, 0}, {100, 155}, {1, 254}, {128, 127}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.value));
        cv::Mat picture(2, 3, CV_8UC1, cv::Scalar(c.value));
        myinvert(picture, picture);
        EXPECT_EQ(cv::countNonZero(picture != c.expected), 0);
    }
}

TEST(MyInvert, TwiceRestoresThePicture) {
    const cv::Mat original = randomGrey({31, 17}, 1);
    cv::Mat picture = original.clone();
    myinvert(picture, picture);
    EXPECT_FALSE(same(picture, original));
    myinvert(picture, picture);
    EXPECT_TRUE(same(picture, original));
}

TEST(MyInvert, CreatesAnEmptyResult) {
    const cv::Mat picture = randomGrey({7, 5}, 2);
    cv::Mat inverted;
    myinvert(picture, inverted);
    ASSERT_EQ(inverted.type(), CV_8UC1);
    ASSERT_EQ(inverted.size(), picture.size());
    EXPECT_TRUE(same(inverted, 255 - picture));
}

TEST(MyInvert, WritesARegionViewInPlaceAndLeavesTheRestAlone) {
    const cv::Mat original = randomGrey({20, 15}, 3);
    cv::Mat picture = original.clone();
    const cv::Rect region(3, 2, 9, 6);
    cv::Mat view = picture(region);
    ASSERT_FALSE(view.isContinuous());
    myinvert(view, view);

    EXPECT_TRUE(same(picture(region), 255 - original(region)));
    cv::Mat outside = picture.clone();
    cv::Mat expectedOutside = original.clone();
    outside(region).setTo(0);
    expectedOutside(region).setTo(0);
    EXPECT_TRUE(same(outside, expectedOutside));
}

TEST(MyInvert, AResultOfTheRightShapeIsWrittenNotReplaced) {
    const cv::Mat picture = randomGrey({6, 4}, 4);
    cv::Mat target(picture.size(), CV_8UC1);
    const uchar* data = target.data;
    myinvert(picture, target);
    EXPECT_EQ(target.data, data);
    EXPECT_TRUE(same(target, 255 - picture));
}

TEST(MyInvert, AResultOfAnotherShapeIsReplacedNotOverrun) {
    const cv::Mat picture = randomGrey({6, 4}, 5);
    cv::Mat tooSmall(2, 2, CV_8UC1);
    myinvert(picture, tooSmall);
    EXPECT_TRUE(same(tooSmall, 255 - picture));
}

TEST(MyInvertDeathTest, ANonGreySourceStopsTheProgramWithItsMessage) {
    demos_test::useThreadsafeDeathTests();
    for (const int type : {CV_8UC3, CV_16UC1, CV_32FC1}) {
        SCOPED_TRACE(type);
        const cv::Mat picture(3, 3, type, cv::Scalar::all(0));
        cv::Mat inverted;
        EXPECT_DEATH(myinvert(picture, inverted), demos_test::assertionReport("grey image required by myinvert"));
    }
}

TEST(InvertDemoRegions, CopyFlipFillAndInvertTheTopLeftSquare) {
    const cv::Mat original = randomGrey({480, 420}, 6);
    cv::Mat picture = original.clone();
    editRegions(picture);

    const cv::Rect a(0, 0, 200, 200), b(200, 200, 200, 200), c(0, 200, 200, 200), d(200, 0, 200, 200);
    EXPECT_TRUE(same(picture(a), original(b)));
    for (int r = 0; r < 200; ++r) {
        SCOPED_TRACE(r);
        ASSERT_TRUE(same(picture(b).row(199 - r), original(b).row(r)));
    }
    EXPECT_EQ(cv::countNonZero(picture(c)), 0);
    EXPECT_TRUE(same(picture(d), 255 - original(d)));
    // Beyond column and row 399 nothing changes.
    EXPECT_TRUE(same(picture.colRange(400, 480), original.colRange(400, 480)));
    EXPECT_TRUE(same(picture.rowRange(400, 420), original.rowRange(400, 420)));
}

}  // namespace
