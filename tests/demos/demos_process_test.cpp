// The four demos as a user runs them: a picture file in the working folder, the
// window on a virtual display, keys pressed with xdotool, the console and the
// files they leave.

#include "display.hpp"
#include "pictures.hpp"
#include "process.hpp"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/highgui.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using rt_test::PictureMap;
using rt_test::Process;

namespace fs = std::filesystem;

constexpr auto kWindowWait = 10s;
constexpr auto kExitWait = 10s;
constexpr auto kScreenWait = 5s;
constexpr int kMinusOne = 255;  // the exit status of return -1

/// A picture with its exact pixels under any file name: PNG bytes, which imread
/// recognises by their content whatever the name says.
void writeExact(const fs::path& file, const cv::Mat& picture) {
    std::vector<uchar> bytes;
    ASSERT_TRUE(cv::imencode(".png", picture, bytes));
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

/// Colour patches whose channel sums leave 2 over a multiple of 3, so rounding and
/// truncating means differ, and whose red and blue differ, so swapped weights show.
cv::Mat colourPatches(cv::Size size) {
    cv::Mat picture(size, CV_8UC3);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            picture.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>(20 + (x / 8) * 12), static_cast<uchar>(90),
                                                    static_cast<uchar>(200 - (y / 8) * 9 + (x / 8) % 2 * 3 + 2));
    return picture;
}

/// A grey picture with something different everywhere: gradients and a fine pattern.
cv::Mat greyPattern(cv::Size size) {
    cv::Mat picture(size, CV_8UC1);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            picture.at<uchar>(y, x) = static_cast<uchar>((x * 255 / size.width + y / 2 + ((x / 5 + y / 7) % 3) * 30) % 256);
    return picture;
}

class DemoProcess : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(display.ok()) << "Xvfb did not start";
        static std::atomic<int> count{0};
        folder = fs::temp_directory_path() /
                 ("rt_demos_" + std::to_string(::getpid()) + "_" + std::to_string(count++));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::unique_ptr<Process> start(const std::string& program) {
        rt_test::ProcessOptions options;
        options.env = display.env();
        options.cwd = folder.string();
        return std::make_unique<Process>(program, options);
    }

    std::string window(const std::string& title) {
        const auto id = display.findWindow(title, kWindowWait);
        EXPECT_TRUE(id) << "no window " << title;
        return id.value_or("");
    }

    /// Where a window that imshow made for a picture of size shows it, at one screen pixel per picture pixel.
    PictureMap mapShownPicture(const std::string& title, cv::Size size) {
        const auto map = display.mapPicture(window(title), cv::WINDOW_AUTOSIZE, 0, size);
        EXPECT_TRUE(map) << "could not find the picture of " << title;
        if (!map) return {};
        EXPECT_DOUBLE_EQ(map->scaleX, 1.0);
        EXPECT_DOUBLE_EQ(map->scaleY, 1.0);
        return *map;
    }

    /// True once the screen shows expected (BGR or grey) at map, each pixel within a
    /// step of rounding; false when it has not within kScreenWait.
    bool screenShows(const PictureMap& map, const cv::Mat& expected) {
        cv::Mat bgr = expected;
        if (expected.channels() == 1) cv::cvtColor(expected, bgr, cv::COLOR_GRAY2BGR);
        const cv::Rect where(map.origin, bgr.size());
        const auto deadline = std::chrono::steady_clock::now() + kScreenWait;
        do {
            const cv::Mat screen = display.screenshot();
            if (!screen.empty() && (cv::Rect(0, 0, screen.cols, screen.rows) & where) == where &&
                cv::norm(screen(where), bgr, cv::NORM_INF) <= 1)
                return true;
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    rt_test::VirtualDisplay display;
    fs::path folder;
};

TEST_F(DemoProcess, GrayDemoIgnoresOtherKeysConvertsOnOneToSixAndEndsOnTheNextKey) {
    const cv::Mat colour = colourPatches({160, 120});
    writeExact(folder / "vexa.jpg", colour);
    std::optional<PictureMap> map;  // learnt once: every run puts the window in the same place
    struct Case {
        const char* key;
        cv::ColorConversionCodes code;  // for key 1; the others are means of the channels
        bool rounds;
    };
    const Case cases[] = {{"1", cv::COLOR_RGB2GRAY, false}, {"2", cv::COLOR_COLORCVT_MAX, true},
                          {"3", cv::COLOR_COLORCVT_MAX, false}, {"4", cv::COLOR_COLORCVT_MAX, false},
                          {"5", cv::COLOR_COLORCVT_MAX, false}, {"6", cv::COLOR_COLORCVT_MAX, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("key ") + c.key);
        cv::Mat expected;
        if (c.code == cv::COLOR_RGB2GRAY) {
            cv::cvtColor(colour, expected, c.code);
        } else {
            expected = demos_test::channelMean(colour, c.rounds);
        }

        auto demo = start(GRAY_DEMO);
        const std::string id = window("vexa");
        if (!map) map = mapShownPicture("vexa", colour.size());
        ASSERT_TRUE(screenShows(*map, colour));
        for (const char* ignored : {"Escape", "0", "7", "a"}) display.key(id, ignored);
        display.key(id, c.key);
        EXPECT_TRUE(screenShows(*map, expected));
        ASSERT_TRUE(demo->running()) << "ended before the key that should end it";
        display.key(id, "x");
        EXPECT_EQ(demo->wait(kExitWait), 0);
        EXPECT_EQ(demo->out(), "");
        EXPECT_EQ(demo->err(), "");
    }
}

TEST_F(DemoProcess, InvertDemoPrintsTheSizeAndShowsTheEditedRegions) {
    const cv::Mat grey = greyPattern({480, 440});
    writeExact(folder / "vexa.jpg", grey);
    auto demo = start(INVERT_DEMO);
    ASSERT_TRUE(demo->waitForOutput("\n", kWindowWait));
    EXPECT_EQ(demo->out(), "480 x 440 0\n");

    // Top left: the loaded bottom-right block; bottom right: that block upside down;
    // bottom left: black; top right: inverted; the rest as loaded.
    cv::Mat expected = grey.clone();
    const cv::Rect topLeft(0, 0, 200, 200), bottomRight(200, 200, 200, 200);
    const cv::Rect bottomLeft(0, 200, 200, 200), topRight(200, 0, 200, 200);
    grey(bottomRight).copyTo(expected(topLeft));
    cv::flip(grey(bottomRight), expected(bottomRight), 0);
    expected(bottomLeft).setTo(0);
    expected(topRight) = 255 - grey(topRight);
    const PictureMap map = mapShownPicture("vexa", grey.size());
    EXPECT_TRUE(screenShows(map, expected));
    display.key(window("vexa"), "space");
    EXPECT_EQ(demo->wait(kExitWait), 0);
    EXPECT_EQ(demo->err(), "");
}

TEST_F(DemoProcess, InvertDemoRefusesAPictureSmallerThan400By400) {
    struct Case {
        cv::Size size;
        const char* line;
    };
    const Case cases[] = {{{300, 200}, "300 x 200 0\n"}, {{399, 480}, "399 x 480 0\n"}, {{640, 399}, "640 x 399 0\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        writeExact(folder / "vexa.jpg", colourPatches(c.size));
        auto demo = start(INVERT_DEMO);
        EXPECT_EQ(demo->wait(kExitWait), kMinusOne);
        EXPECT_EQ(demo->out(), c.line);
        const std::string err = demo->err();
        EXPECT_NE(err.find("at least 400 x 400"), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

TEST_F(DemoProcess, HueMaskDemoWritesTheMaskAndShowsARedWindow) {
    // Yellow (in the band) on the left, blue (out) on the right.
    cv::Mat picture(150, 200, CV_8UC3, cv::Scalar(255, 0, 0));
    picture.colRange(0, 120).setTo(cv::Scalar(0, 255, 255));
    writeExact(folder / "input.jpg", picture);
    auto demo = start(HUE_MASK_DEMO);
    ASSERT_TRUE(demo->waitForOutput("\n", kWindowWait)) << demo->err();
    EXPECT_EQ(demo->out(), "see output.png\n");

    const cv::Mat mask = cv::imread((folder / "output.png").string(), cv::IMREAD_UNCHANGED);
    ASSERT_EQ(mask.type(), CV_8UC1);
    ASSERT_EQ(mask.size(), picture.size());
    EXPECT_EQ(cv::countNonZero(mask.colRange(0, 120) != 255), 0);
    EXPECT_EQ(cv::countNonZero(mask.colRange(120, 200)), 0);

    const PictureMap map = mapShownPicture("red", picture.size());
    EXPECT_TRUE(screenShows(map, cv::Mat(picture.size(), CV_8UC3, cv::Scalar(0, 0, 255))));
    display.key(window("red"), "Return");
    EXPECT_EQ(demo->wait(kExitWait), 0);
    EXPECT_EQ(demo->err(), "");
}

TEST_F(DemoProcess, HueMaskDemoReportsAMaskItCouldNotWrite) {
    writeExact(folder / "input.jpg", colourPatches({64, 48}));
    fs::create_directory(folder / "output.png");
    auto demo = start(HUE_MASK_DEMO);
    EXPECT_EQ(demo->wait(kExitWait), kMinusOne);
    EXPECT_EQ(demo->out(), "");
    EXPECT_EQ(demo->err(), "could not write output.png\n");
}

TEST_F(DemoProcess, ThresholdDemoNamesEachRecomputationAndEndsOnEsc) {
    writeExact(folder / "vexa.jpg", colourPatches({160, 120}));
    auto demo = start(THRESHOLD_DEMO);
    const std::string id = window("binary");
    ASSERT_TRUE(demo->waitForOutput("threshold\n", kWindowWait));
    for (const char* key : {"c", "c", "a", "c", "a", "a", "x", "1", "space", "q", "Return", "c"}) display.key(id, key);
    ASSERT_TRUE(demo->waitForOutput("canny\nadaptive threshold\nthreshold\ncanny\n", kWindowWait)) << demo->out();
    display.key(id, "Escape");
    EXPECT_EQ(demo->wait(kExitWait), 0);
    EXPECT_EQ(demo->out(), "threshold\ncanny\nthreshold\nadaptive threshold\ncanny\nadaptive threshold\nthreshold\ncanny\n");
    EXPECT_EQ(demo->err(), "");
}

TEST_F(DemoProcess, MissingPicturesEndWithMinusOneAndPrintNothing) {
    for (const char* program : {GRAY_DEMO, INVERT_DEMO, HUE_MASK_DEMO, THRESHOLD_DEMO}) {
        SCOPED_TRACE(program);
        auto demo = start(program);
        EXPECT_EQ(demo->wait(kExitWait), kMinusOne);
        EXPECT_EQ(demo->out(), "");
        EXPECT_EQ(demo->err(), "");
    }
    // An unreadable file counts as missing.
    std::ofstream(folder / "vexa.jpg") << "not a picture";
    std::ofstream(folder / "input.jpg") << "not a picture";
    for (const char* program : {GRAY_DEMO, HUE_MASK_DEMO}) {
        SCOPED_TRACE(std::string(program) + " on a broken file");
        auto demo = start(program);
        EXPECT_EQ(demo->wait(kExitWait), kMinusOne);
        EXPECT_EQ(demo->out() + demo->err(), "");
    }
    EXPECT_FALSE(fs::exists(folder / "output.png"));
}

TEST_F(DemoProcess, ClosingTheWindowEndsTheProgramWithZero) {
    // In colour, so that gray_demo's converted picture can be told from the one it read.
    const cv::Mat vexa = colourPatches({420, 400});
    writeExact(folder / "vexa.jpg", vexa);
    writeExact(folder / "input.jpg", colourPatches({64, 48}));
    const cv::Mat converted = demos_test::channelMean(vexa, /*rounded=*/false);  // key 3
    struct Case {
        const char* name;
        const char* program;
        const char* window;
        const char* keyFirst;   // pressed before closing, or nullptr
        const cv::Mat* shown;   // what the key puts on the screen, waited for before closing; or nullptr
        const char* printed;    // or what the key makes the demo print, waited for likewise; or nullptr
    };
    const Case cases[] = {
        {"gray_demo at the first wait", GRAY_DEMO, "vexa", nullptr, nullptr, nullptr},
        {"gray_demo after converting", GRAY_DEMO, "vexa", "3", &converted, nullptr},
        {"invert_demo", INVERT_DEMO, "vexa", nullptr, nullptr, nullptr},
        {"hue_mask_demo", HUE_MASK_DEMO, "red", nullptr, nullptr, nullptr},
        {"threshold_demo", THRESHOLD_DEMO, "binary", "c", nullptr, "canny\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto demo = start(c.program);
        const std::string id = window(c.window);
        if (c.keyFirst != nullptr) display.key(id, c.keyFirst);
        // "After" means once the key's picture is on the screen: a close sent while the
        // key is still being handled reaches the window before that picture and can be lost.
        if (c.shown != nullptr) {
            ASSERT_TRUE(screenShows(mapShownPicture(c.window, c.shown->size()), *c.shown)) << "the key's picture";
        }
        if (c.printed != nullptr) {
            ASSERT_TRUE(demo->waitForOutput(c.printed, kExitWait)) << demo->out();
        }
        ASSERT_TRUE(display.close(id)) << "could not send the close request (is libx11-dev installed?)";
        EXPECT_EQ(demo->wait(kExitWait), 0) << demo->err();
        EXPECT_EQ(demo->err(), "");
    }
}

TEST_F(DemoProcess, TheSamplePicturesWork) {
    for (const char* file : {"vexa.jpg", "input.jpg"}) fs::copy_file(fs::path(DEMOS_DATA) / file, folder / file);
    const cv::Mat vexa = cv::imread((folder / "vexa.jpg").string());
    ASSERT_GE(vexa.cols, 512);
    ASSERT_GE(vexa.rows, 480);

    // A key pressed while the one before is still being handled can be lost: before
    // the last key, each case waits for what the first puts on the screen or prints.
    struct Case {
        const char* program;
        const char* window;
        std::vector<const char*> keys;
        std::string out;
        const cv::Mat* shown;  // after the first of two keys, or nullptr
        const char* printed;   // likewise, or nullptr
    };
    const cv::Mat converted = demos_test::channelMean(vexa, /*rounded=*/true);  // gray_demo's key 2
    const std::string size = std::to_string(vexa.cols) + " x " + std::to_string(vexa.rows) + " 0\n";
    const Case cases[] = {
        {GRAY_DEMO, "vexa", {"2", "x"}, "", &converted, nullptr},
        {INVERT_DEMO, "vexa", {"x"}, size, nullptr, nullptr},
        {HUE_MASK_DEMO, "red", {"x"}, "see output.png\n", nullptr, nullptr},
        {THRESHOLD_DEMO, "binary", {"a", "Escape"}, "threshold\nadaptive threshold\n", nullptr, "adaptive threshold\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        auto demo = start(c.program);
        const std::string id = window(c.window);
        for (size_t k = 0; k < c.keys.size(); ++k) {
            display.key(id, c.keys[k]);
            if (k + 1 == c.keys.size()) break;
            if (c.shown != nullptr) {
                ASSERT_TRUE(screenShows(mapShownPicture(c.window, c.shown->size()), *c.shown)) << "the key's picture";
            }
            if (c.printed != nullptr) {
                ASSERT_TRUE(demo->waitForOutput(c.printed, kExitWait)) << demo->out();
            }
        }
        EXPECT_EQ(demo->wait(kExitWait), 0);
        EXPECT_EQ(demo->out(), c.out);
        EXPECT_EQ(demo->err(), "");
    }
    // The sample mask has something on both sides of the band.
    const cv::Mat mask = cv::imread((folder / "output.png").string(), cv::IMREAD_UNCHANGED);
    ASSERT_EQ(mask.type(), CV_8UC1);
    const int inBand = cv::countNonZero(mask);
    EXPECT_GT(inBand, mask.total() / 20);
    EXPECT_LT(inBand, mask.total() / 2);
}

}  // namespace
