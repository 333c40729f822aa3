// The frame reader: the caller never gets a picture twice, gets the newest one
// after a slow step, or every one in order when asked; a camera that stops is
// reported and opened again; a reader always stops when its owner goes.

#include "latest_frame.hpp"

#include "coded_video.hpp"
#include "mjpeg_server.hpp"
#include "settings.hpp"
#include "video_source.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using camera_test::pictureNumber;
using video::Handover;
using video::LatestFrame;
using video::Taken;

constexpr int kFrames = 120;
// Longer than the reader needs to read and decode one small picture of a file.
constexpr auto kSlowStep = 15ms;
constexpr auto kPatience = 5s;

// A video file of numbered pictures, standing in for a camera that sends as
// fast as it is read and never drops a picture.
class LatestFrameFromFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(camera_test::writeCodedVideo(path_, kFrames)); }
    void TearDown() override { std::filesystem::remove(path_); }

    video::CaptureOpener opener() const {
        return [path = path_](cv::VideoCapture& capture) { return capture.open(path); };
    }

    /// The numbers of the pictures taken until the camera ends, one slow step each.
    static std::vector<int> takeAll(LatestFrame& camera) {
        std::vector<int> numbers;
        cv::Mat frame;
        for (Taken taken = Taken::kNothing; taken != Taken::kEnded;) {
            taken = camera.take(frame, kPatience);
            EXPECT_NE(taken, Taken::kNothing) << "the file camera went silent";
            if (taken != Taken::kPicture) continue;
            numbers.push_back(pictureNumber(frame));
            frame.setTo(cv::Scalar::all(0));  // a step may draw on its picture
            std::this_thread::sleep_for(kSlowStep);
        }
        return numbers;
    }

    const std::string path_ =
        (std::filesystem::temp_directory_path() / ("latest_frame_" + std::to_string(::getpid()) + ".avi")).string();
};

TEST_F(LatestFrameFromFile, NewestHandsEachPictureAtMostOnceAndTheLastOneSurely) {
    LatestFrame camera(Handover::kNewest);
    ASSERT_TRUE(camera.start(opener()));
    const std::vector<int> numbers = takeAll(camera);
    ASSERT_FALSE(numbers.empty());
    for (size_t i = 1; i < numbers.size(); ++i) ASSERT_GT(numbers[i], numbers[i - 1]) << "at take " << i;
    EXPECT_EQ(numbers.back(), kFrames - 1) << "the newest picture is never dropped";
    EXPECT_LT(numbers.size(), static_cast<size_t>(kFrames)) << "pictures that came during a step were kept";
}

TEST_F(LatestFrameFromFile, EveryHandsEachPictureOnceInOrder) {
    LatestFrame camera(Handover::kEvery);
    ASSERT_TRUE(camera.start(opener()));
    const std::vector<int> numbers = takeAll(camera);
    ASSERT_EQ(numbers.size(), static_cast<size_t>(kFrames));
    for (int i = 0; i < kFrames; ++i) ASSERT_EQ(numbers[static_cast<size_t>(i)], i);
}

TEST_F(LatestFrameFromFile, AStoppedCameraIsReportedLostAndOpenedAgain) {
    std::atomic<int> reopenTries{0};
    constexpr int kFailedReopens = 2;
    LatestFrame camera(Handover::kNewest, [&](cv::VideoCapture& capture) {
        return ++reopenTries == kFailedReopens + 1 && capture.open(path_);
    });
    ASSERT_TRUE(camera.start(opener()));
    // The file's end stands for a camera unplugged; the same file is the camera back.
    std::vector<Taken> seen;
    cv::Mat frame;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        // Shorter than the failed reopens take, so the loss is seen however the two threads meet.
        const Taken taken = camera.take(frame, 100ms);
        if (taken == Taken::kNothing) continue;  // a reader slowed down by a busy machine
        if (seen.empty() || seen.back() != taken) seen.push_back(taken);
        if (seen.size() == 3) break;
    }
    EXPECT_EQ(seen, (std::vector<Taken>{Taken::kPicture, Taken::kLost, Taken::kPicture}));
    EXPECT_GT(reopenTries, kFailedReopens) << "a camera that does not open is tried again";
}

TEST_F(LatestFrameFromFile, ALossIsToldOnceBetweenThePicturesBeforeAndAfterItEvenWhenTheCameraIsBackAtOnce) {
    // The camera comes back at once as a shorter file, and is lost for good at its end.
    constexpr int kShortFrames = 60;
    const std::string shortPath = path_ + ".short.avi";
    ASSERT_TRUE(camera_test::writeCodedVideo(shortPath, kShortFrames));
    std::atomic<int> reopens{0};
    LatestFrame camera(Handover::kNewest,
                       [&](cv::VideoCapture& capture) { return ++reopens == 1 && capture.open(shortPath); });
    ASSERT_TRUE(camera.start(opener()));
    constexpr int kLost = -1;
    std::vector<int> events;  // picture numbers, and kLost
    cv::Mat frame;
    while (std::count(events.begin(), events.end(), kLost) < 2) {
        const Taken taken = camera.take(frame, 300ms);
        ASSERT_NE(taken, Taken::kEnded);
        if (taken == Taken::kNothing) continue;  // a reader slowed down by a busy machine
        events.push_back(taken == Taken::kLost ? kLost : pictureNumber(frame));
        std::this_thread::sleep_for(kSlowStep);  // meanwhile the camera is back
    }
    std::filesystem::remove(shortPath);
    const auto loss = std::find(events.begin(), events.end(), kLost);
    const std::vector<int> before(events.begin(), loss);
    const std::vector<int> after(loss + 1, events.end() - 1);
    EXPECT_TRUE(std::is_sorted(before.begin(), before.end()));
    ASSERT_FALSE(after.empty()) << "no picture of the camera that was back";
    EXPECT_TRUE(std::is_sorted(after.begin(), after.end()));
    EXPECT_LT(after.back(), kShortFrames) << "a picture from before the loss came after it";
}

TEST_F(LatestFrameFromFile, AReaderThatWaitsForItsCallerStopsWithIt) {
    // Nobody takes: the reader waits with a picture in hand, then its owner goes.
    LatestFrame camera(Handover::kEvery);
    ASSERT_TRUE(camera.start(opener()));
    std::this_thread::sleep_for(50ms);
}

TEST(LatestFrame, ACameraThatDoesNotOpenStartsNoReader) {
    LatestFrame camera(Handover::kNewest, [](cv::VideoCapture&) { return true; });
    EXPECT_FALSE(camera.start([](cv::VideoCapture&) { return false; }));
    cv::Mat frame;
    EXPECT_EQ(camera.take(frame, 20ms), Taken::kNothing);
}

TEST(LatestFrame, APictureAlreadyTakenIsNotTakenAgain) {
    rt_test::MjpegServer server([](int index) { return camera_test::codedPicture(index); });
    LatestFrame camera(Handover::kNewest);
    constexpr int kOpenMs = 5000;
    constexpr int kReadMs = 1000;  // also how long the stalled reader takes to stop
    ASSERT_TRUE(camera.start([&](cv::VideoCapture& capture) {
        return video::openNetworkStream(capture, settings::cameraStreamUrl(server.address()), kOpenMs, kReadMs);
    }));
    cv::Mat frame;
    ASSERT_EQ(camera.take(frame, kPatience), Taken::kPicture);
    server.stall(true);
    const int first = pictureNumber(frame);
    // Whatever was on its way when the camera stalled, then nothing: never the same picture.
    std::vector<int> numbers = {first};
    while (camera.take(frame, 300ms) == Taken::kPicture) numbers.push_back(pictureNumber(frame));
    for (size_t i = 1; i < numbers.size(); ++i) EXPECT_GT(numbers[i], numbers[i - 1]);
    EXPECT_EQ(camera.take(frame, 100ms), Taken::kNothing);
}

}  // namespace
