// Pipelines opened through OpenCV's GStreamer back end, watched for silence:
// real GStreamer elements that never give a picture, or give them too slowly.

#include "gstreamer_pipeline.hpp"

#include <gtest/gtest.h>
#include <opencv2/core/utils/logger.hpp>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kFirstPictureMs = 2000;
constexpr int kReadTimeoutMs = 500;
// Far above either time, and far below a wait that would mean no one ended the pipeline.
constexpr auto kEndedWithin = 6s;
const char* const kToSink = " ! videoconvert ! video/x-raw,format=BGR ! appsink max-buffers=1 drop=true sync=false";

class GstreamerPipeline : public ::testing::Test {
protected:
    // OpenCV's back end warns of every pipeline without a length; the programs silence it too.
    void SetUp() override { cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT); }
};

TEST_F(GstreamerPipeline, KnowsWhichElementsAreInstalled) {
    EXPECT_TRUE(gstreamer::hasElement("videotestsrc"));
    EXPECT_TRUE(gstreamer::hasElement("appsink"));
    EXPECT_FALSE(gstreamer::hasElement("no-such-element"));
}

TEST_F(GstreamerPipeline, APipelineThatGivesPicturesOpensAndReadsThemAsBgr) {
    cv::VideoCapture capture;
    ASSERT_TRUE(gstreamer::openPipeline(
        capture, std::string("videotestsrc is-live=true num-buffers=5 ! video/x-raw,width=64,height=48") + kToSink,
        kFirstPictureMs, kReadTimeoutMs));
    cv::Mat picture;
    ASSERT_TRUE(capture.read(picture));
    EXPECT_EQ(picture.size(), cv::Size(64, 48));
    EXPECT_EQ(picture.type(), CV_8UC3);
}

// OpenCV would wait for the first picture without end.
TEST_F(GstreamerPipeline, APipelineSilentFromTheStartIsEndedAndDoesNotOpen) {
    cv::VideoCapture capture;
    const auto start = Clock::now();
    EXPECT_FALSE(gstreamer::openPipeline(capture, std::string("videotestsrc is-live=true ! valve drop=true") + kToSink,
                                         kFirstPictureMs, kReadTimeoutMs));
    EXPECT_LT(Clock::now() - start, kEndedWithin);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(kFirstPictureMs));
    EXPECT_FALSE(capture.isOpened());
}

// A picture every 1.5 s, after one that came in time: the next read ends with
// none once the read time has passed, and no later read waits.
TEST_F(GstreamerPipeline, AReadThatGetsNoPictureInTimeReturnsWithout) {
    cv::VideoCapture capture;
    ASSERT_TRUE(gstreamer::openPipeline(
        capture,
        std::string("videotestsrc is-live=true ! video/x-raw,width=64,height=48,framerate=30/1 ! identity "
                    "sleep-time=1500000") + kToSink,
        4 * kFirstPictureMs, kReadTimeoutMs));
    cv::Mat picture;
    const auto start = Clock::now();
    while (capture.read(picture) && Clock::now() - start < kEndedWithin) {
    }
    EXPECT_LT(Clock::now() - start, kEndedWithin);
    const auto again = Clock::now();
    EXPECT_FALSE(capture.read(picture));
    EXPECT_LT(Clock::now() - again, 1s);
}

}  // namespace
