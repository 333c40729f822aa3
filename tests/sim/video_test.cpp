// robot_sim --video: a video file as the camera. Files made here of numbered
// pictures show which frame the stream serves, at what rate, and that it
// starts again after the last; files it cannot read end it before it listens.

#include "chromium.hpp"
#include "coded_video.hpp"
#include "page_client.hpp"
#include "sim_process.hpp"

#include <opencv2/videoio.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace {

using namespace sim_test;
using Clock = std::chrono::steady_clock;

constexpr int kFramesInFile = 12;

// A name of this process's own: the same test run from another build at the same
// time must not write, read or remove this one's video.
std::string tempPath(const std::string& name) {
    return ::testing::TempDir() + "robot_sim_video_" + std::to_string(::getpid()) + "_" + name;
}

// kFramesInFile numbered pictures at fps, in the container and codec given.
bool writeNumberedVideo(const std::string& path, int fourcc, double fps, int frames = kFramesInFile) {
    cv::VideoWriter writer(path, cv::CAP_FFMPEG, fourcc, fps, camera_test::kPictureSize, true);
    if (!writer.isOpened()) return false;
    for (int i = 0; i < frames; ++i) writer << camera_test::codedPicture(i);
    return true;
}

struct Played {
    std::vector<int> numbers;
    double period = 0;  ///< seconds between frames, measured after the first few
};

// Reads count frames of the stream; the period is timed over all but the first
// five, which may include the time to open it.
Played play(const SimProcess& sim, int count) {
    constexpr int kSettle = 5;
    Played played;
    cv::VideoCapture capture;
    if (!capture.open(sim.streamUrl(), cv::CAP_FFMPEG,
                      {cv::CAP_PROP_OPEN_TIMEOUT_MSEC, 10000, cv::CAP_PROP_READ_TIMEOUT_MSEC, 5000}))
        return played;
    Clock::time_point timed;
    cv::Mat frame;
    for (int i = 0; i < count && capture.read(frame); ++i) {
        if (i == kSettle) timed = Clock::now();
        played.numbers.push_back(camera_test::pictureNumber(frame));
    }
    const std::chrono::duration<double> took = Clock::now() - timed;
    if (int(played.numbers.size()) == count) played.period = took.count() / (count - 1 - kSettle);
    return played;
}

// Every file is served frame after frame at its own rate (or the one --fps
// sets) and from the first frame again after the last.
TEST(VideoFile, ServedAtItsRateFromTheStartAgainAtItsEnd) {
    struct Case {
        const char* name;
        int fourcc;
        double fileFps;
        std::vector<std::string> args;
        double servedFps;
    };
    const Case cases[] = {
        {"record.avi", cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 10, {}, 10},
        {"fast.avi", cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 20, {}, 20},
        {"phone.mp4", cv::VideoWriter::fourcc('m', 'p', '4', 'v'), 15, {}, 15},
        {"slowed.avi", cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 20, {"--fps", "8"}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tempPath(c.name);
        ASSERT_TRUE(writeNumberedVideo(path, c.fourcc, c.fileFps));
        std::vector<std::string> args = {"--video", path};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SimProcess sim(args);
        ASSERT_TRUE(sim.ready()) << sim.process().err();
        EXPECT_EQ(sim.process().err(), "");

        const int count = 2 * kFramesInFile + 6;
        const Played played = play(sim, count);
        ASSERT_EQ(played.numbers.size(), size_t(count));
        // A viewer that falls behind a period on a busy machine is handed the newest
        // picture, skipping one: the log's picture sequence numbers say where. Each
        // picture the simulator made is the file's next frame, the first after the last.
        // (The last frame's line may be missing: it is written once the part's closing
        // bytes are, which can fail when the viewer has left.)
        ASSERT_TRUE(sim.waitForLog("frame", count - 1, 5s)) << "frames the viewer had are not in the log";
        const std::vector<LogLine> served = sim.logWith("frame");
        int wraps = 0;
        for (size_t i = 1; i < played.numbers.size(); ++i) {
            const long made = i < served.size() ? std::stol(served[i]["frame"]) - std::stol(served[i - 1]["frame"]) : 1;
            ASSERT_GE(made, 1) << "frame " << i << " of the stream was served before";
            ASSERT_EQ(played.numbers[i], (played.numbers[i - 1] + made) % kFramesInFile)
                << "frame " << i << " of the stream does not follow the one before (" << made - 1
                << " pictures skipped)";
            wraps += played.numbers[i] < played.numbers[i - 1];
        }
        EXPECT_GE(wraps, 2);
        EXPECT_GT(played.period, 0.75 / c.servedFps) << "frames come faster than the rate";
        EXPECT_LT(played.period, 1.4 / c.servedFps) << "frames come slower than the rate";
        std::remove(path.c_str());
    }
}

// Words are taken and logged as with the room, but nothing moves: the log has
// the word alone, and the file plays on as before.
TEST(VideoFile, WordsAreLoggedAndMoveNothing) {
    const std::string path = tempPath("words.avi");
    ASSERT_TRUE(writeNumberedVideo(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25));
    SimProcess sim({"--video", path});
    ASSERT_TRUE(sim.ready()) << sim.process().err();
    EXPECT_NE(sim.process().out().find("video: " + path + " 96x64 at 25 frames a second\n"), std::string::npos);
    TcpClient controller(sim.host(), sim.controllerPort());
    ASSERT_TRUE(controller.send("pl\rpr\rxpf\rpb\rpz\r"));
    ASSERT_TRUE(sim.waitForLog("word", 5, 5s));
    const std::vector<LogLine> words = sim.logWith("word");
    const char* expected[] = {"pl", "pr", "pf", "pb", "pz"};
    ASSERT_EQ(words.size(), std::size(expected));
    for (size_t i = 0; i < words.size(); ++i) {
        EXPECT_EQ(words[i]["word"], expected[i]);
        EXPECT_EQ(words[i].fields.size(), 1u) << "a recording has no pose to log";
    }
    const Played played = play(sim, kFramesInFile + 2);
    ASSERT_EQ(played.numbers.size(), size_t(kFramesInFile + 2));
    for (size_t i = 1; i < played.numbers.size(); ++i)
        EXPECT_EQ(played.numbers[i], (played.numbers[i - 1] + 1) % kFramesInFile);
    std::remove(path.c_str());
}

// A file that cannot be read ends it with status 1 and a one-line reason before
// either port listens.
TEST(VideoFile, AFileItCannotReadEndsItBeforeItListens) {
    const std::string garbage = tempPath("garbage.avi");
    std::ofstream(garbage) << std::string(4096, 'x');
    const std::string noFrames = tempPath("empty.avi");
    ASSERT_TRUE(writeNumberedVideo(noFrames, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25, 0));
    const std::string missing = tempPath("missing.avi");
    const std::string folder = ::testing::TempDir();
    struct Case {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {missing, "No such file or directory"},
        {garbage, "not a video file FFmpeg can decode"},
        {noFrames, "it holds no frame"},
        {folder, "it is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        rt_test::ProcessOptions options;
        options.args = {"--video", c.path, "--host", rt_test::uniqueLoopbackAddress(), "--camera-port", "0"};
        rt_test::Process sim(ROBOT_SIM, options);
        EXPECT_EQ(sim.wait(10s), 1);
        EXPECT_EQ(sim.err(), "robot_sim: cannot read the video " + c.path + ": " + c.reason + "\n");
        EXPECT_EQ(sim.out(), "") << "it told of ports it listens on";
    }
    std::remove(garbage.c_str());
    std::remove(noFrames.c_str());
}

// The page of a recording: the picture and the words, no room, no controls.
TEST(VideoFile, ThePageShowsTheRecordingAndTheWordsWithoutARoom) {
    const std::string path = tempPath("page.avi");
    ASSERT_TRUE(writeNumberedVideo(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25));
    SimProcess sim({"--video", path});
    ASSERT_TRUE(sim.ready()) << sim.process().err();
    TcpClient controller(sim.host(), sim.controllerPort());
    ASSERT_TRUE(controller.send("pl\rpl\rpr\r"));
    ASSERT_TRUE(sim.waitForLog("word", 3, 5s));

    const nlohmann::json state = pageState(sim);
    EXPECT_EQ(state["source"], "video");
    EXPECT_EQ(state["words"]["total"], 3);
    EXPECT_EQ(state["words"]["counts"]["pl"], 2);
    EXPECT_EQ(state["controller"]["connected"], true);
    EXPECT_FALSE(state.contains("pose"));
    const std::string self = "http://" + sim.host() + ":" + std::to_string(sim.cameraPort());
    EXPECT_EQ(postControl(sim, "reset", {{"Origin", self}, {"X-Control-Token", pageToken(sim)}}), 409);

    const auto chromium = rt_test::findChromium();
    ASSERT_TRUE(chromium) << "chromium not found: scripts/install-deps.sh installs it, or set RT_CHROMIUM";
    const rt_test::HeadlessChromium browser(*chromium);
    const std::string dom = browser.dumpDom(sim.streamUrl("/"));
    EXPECT_NE(dom.find("<body data-source=\"video\""), std::string::npos) << browser.lastErrors();
    EXPECT_NE(dom.find("class=\"video\""), std::string::npos) << "the room's panels are not hidden";
    EXPECT_NE(dom.find("id=\"words\" data-total=\"3\""), std::string::npos);
    EXPECT_NE(dom.find(">recording<"), std::string::npos);
    std::remove(path.c_str());
}

}  // namespace
