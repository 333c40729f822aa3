// gray_demo's conversions on small pixel tables, and through the keys that pick them.

#include "assertion_matchers.hpp"
#include "conversions.hpp"
#include "pictures.hpp"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <functional>
#include <string>

namespace {

using demos_test::randomPicture;
using demos_test::same;
using Conversion = std::function<void(const cv::Mat&, cv::Mat&)>;

struct NamedConversion {
    const char* name;
    Conversion convert;
};

const NamedConversion kTruncating[] = {{"bw2", bw2}, {"bw3", bw3}, {"bw4", bw4}, {"bw5", bw5}};

cv::Mat onePixel(cv::Vec3b bgr) { return cv::Mat(1, 1, CV_8UC3, cv::Scalar(bgr[0], bgr[1], bgr[2])); }

TEST(GrayDemoKeys, EachKeyGivesItsMethodsGreyValue) {
    struct Case {
        const char* pixel;
        cv::Vec3b bgr;
        int key;
        int expected;
    };
    const Case cases[] = {
        // bw1 rounds the mean, bw2 to bw5 truncate it.
        {"1,0,1 (sum 2)", {1, 0, 1}, '2', 1},
        {"1,0,1 (sum 2)", {1, 0, 1}, '3', 0},
        {"1,0,1 (sum 2)", {1, 0, 1}, '4', 0},
        {"1,0,1 (sum 2)", {1, 0, 1}, '5', 0},
        {"1,0,1 (sum 2)", {1, 0, 1}, '6', 0},
        {"sum 764", {255, 255, 254}, '2', 255},
        {"sum 764", {255, 255, 254}, '3', 254},
        {"sum 764", {255, 255, 254}, '4', 254},
        {"sum 764", {255, 255, 254}, '5', 254},
        {"sum 764", {255, 255, 254}, '6', 254},
        {"white", {255, 255, 255}, '1', 255},
        {"white", {255, 255, 255}, '2', 255},
        {"white", {255, 255, 255}, '3', 255},
        {"white", {255, 255, 255}, '4', 255},
        {"white", {255, 255, 255}, '5', 255},
        {"white", {255, 255, 255}, '6', 255},
        {"black", {0, 0, 0}, '1', 0},
        {"black", {0, 0, 0}, '6', 0},
        // Key 1 converts as if the picture were RGB: blue weighs 0.299, red 0.114.
        {"pure blue", {255, 0, 0}, '1', 76},
        {"pure red", {0, 0, 255}, '1', 29},
        {"pure green", {0, 255, 0}, '1', 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pixel) + ", key " + static_cast<char>(c.key));
        cv::Mat picture = onePixel(c.bgr);
        ASSERT_TRUE(convertByKey(c.key, picture));
        ASSERT_EQ(picture.type(), CV_8UC1);
        ASSERT_EQ(picture.size(), cv::Size(1, 1));
        EXPECT_EQ(picture.at<uchar>(0, 0), c.expected);
    }
}

TEST(GrayDemoKeys, OtherKeysLeaveThePictureAlone) {
    for (const int key : {27, int{'0'}, int{'7'}, int{'a'}, int{'q'}, int{' '}, 13}) {
        SCOPED_TRACE(key);
        cv::Mat picture = onePixel({10, 20, 30});
        const uchar* data = picture.data;
        EXPECT_FALSE(convertByKey(key, picture));
        EXPECT_EQ(picture.data, data);
        EXPECT_EQ(picture.type(), CV_8UC3);
    }
}

TEST(GrayDemoConversions, Bw1RoundsTheMeanOfARandomPicture) {
    const cv::Mat picture = randomPicture({37, 23}, CV_8UC3, 1);
    cv::Mat grey;
    bw1(picture, grey);
    EXPECT_TRUE(same(grey, demos_test::channelMean(picture, true)));
}

TEST(GrayDemoConversions, TruncatingMethodsAgreeWhateverTheMatricesShare) {
    const cv::Mat whole = randomPicture({40, 30}, CV_8UC3, 2);
    struct Case {
        const char* name;
        cv::Rect region;
        bool inPlace;  // source and result the same matrix, as the demo calls them
    };
    const Case cases[] = {
        {"whole picture, new result", {0, 0, 40, 30}, false},
        {"whole picture, in place", {0, 0, 40, 30}, true},
        {"region view with gaps between rows", {5, 4, 17, 11}, false},
        {"region view, in place", {5, 4, 17, 11}, true},
    };
    for (const Case& c : cases) {
        const cv::Mat source = whole.clone()(c.region);
        const cv::Mat expected = demos_test::channelMean(source, false);
        for (const NamedConversion& method : kTruncating) {
            SCOPED_TRACE(std::string(c.name) + ", " + method.name);
            cv::Mat picture = source;
            cv::Mat grey;
            method.convert(picture, c.inPlace ? picture : grey);
            EXPECT_TRUE(same(c.inPlace ? picture : grey, expected));
        }
    }
}

TEST(GrayDemoConversions, Bw5KeepsTheSourceDepth) {
    struct Case {
        const char* name;
        int type;
        cv::Scalar bgr;
        int expectedType;
        double expected;
    };
    const Case cases[] = {
        {"8-bit", CV_8UC3, {10, 20, 31}, CV_8UC1, 20},
        {"16-bit, sum beyond 8 bits", CV_16UC3, {1000, 2000, 3001}, CV_16UC1, 2000},
        {"signed 16-bit", CV_16SC3, {-300, 0, 600}, CV_16SC1, 100},
        {"float", CV_32FC3, {1, 2, 4}, CV_32FC1, 7.0f / 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const cv::Mat picture(3, 2, c.type, c.bgr);
        cv::Mat grey;
        bw5(picture, grey);
        ASSERT_EQ(grey.type(), c.expectedType);
        ASSERT_EQ(grey.size(), picture.size());
        double low = 0, high = 0;
        cv::minMaxLoc(grey, &low, &high);
        EXPECT_FLOAT_EQ(low, c.expected);
        EXPECT_FLOAT_EQ(high, c.expected);
    }
}

// The assertions are compiled into the same library the program is built from,
// with the build's own flags: in Release they fire all the same.
TEST(GrayDemoAssertionsDeathTest, WrongSourcesStopTheProgramWithTheirMessage) {
    demos_test::useThreadsafeDeathTests();
    struct Case {
        const char* name;
        Conversion convert;
        int type;
        const char* message;
    };
    const Case cases[] = {
        {"bw2 on grey", bw2, CV_8UC1, "color image required by bw2"},
        {"bw2 on 16-bit colour", bw2, CV_16UC3, "color image required by bw2"},
        {"bw3 on grey", bw3, CV_8UC1, "color image required by bw2"},
        {"bw4 on four channels", bw4, CV_8UC4, "color image required by bw2"},
        {"bw5 on grey", bw5, CV_8UC1, "three ingredients are required by bw2"},
        {"bw5 on four channels", bw5, CV_8UC4, "three ingredients are required by bw2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const cv::Mat picture(4, 4, c.type, cv::Scalar::all(0));
        cv::Mat grey;
        EXPECT_DEATH(c.convert(picture, grey), demos_test::assertionReport(c.message));
    }
}

}  // namespace
