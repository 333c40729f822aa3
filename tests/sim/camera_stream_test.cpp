// robot_sim's camera as its viewers meet it: OpenCV and ffprobe open the stream,
// other paths get 404, several viewers watch at once, and one that stops
// reading holds up nobody.

#include "sim_process.hpp"

#include <httplib.h>
#include <opencv2/videoio.hpp>

#include <set>
#include <sstream>
#include <thread>

namespace {

using namespace sim_test;

constexpr int kOpenTimeoutMs = 10000;
constexpr int kReadTimeoutMs = 5000;
const char* const kStreamRequest = "GET /mjpg/video.mjpg HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

bool openStream(cv::VideoCapture& capture, const std::string& url) {
    return capture.open(url, cv::CAP_FFMPEG,
                        {cv::CAP_PROP_OPEN_TIMEOUT_MSEC, kOpenTimeoutMs, cv::CAP_PROP_READ_TIMEOUT_MSEC, kReadTimeoutMs});
}

int framesServedTo(const SimProcess& sim, const std::string& viewer) {
    int count = 0;
    for (const LogLine& line : sim.logWith("frame")) count += line["viewer"] == viewer;
    return count;
}

// The simulator logs a frame after its last byte is sent, so a viewer may hold
// a frame before its line is written: waits until count are logged, false on timeout.
bool waitForFramesServed(const SimProcess& sim, const std::string& viewer, int count,
                         std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (framesServedTo(sim, viewer) < count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Waits until the viewer's socket is full: no frame served to it for a while.
bool waitUntilStalled(const SimProcess& sim, const std::string& viewer) {
    int last = -1;
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(300ms);
        const int now = framesServedTo(sim, viewer);
        if (now == last) return true;
        last = now;
    }
    return false;
}

TEST(CameraStream, OpensInVideoCaptureAtTheSizeSet) {
    struct Case {
        std::vector<std::string> args;
        cv::Size size;
    };
    const Case cases[] = {{{}, {640, 480}}, {{"--size", "320x240"}, {320, 240}}, {{"--size", "1280x720"}, {1280, 720}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        SimProcess sim(c.args);
        ASSERT_TRUE(sim.ready()) << sim.process().err();
        cv::VideoCapture capture;
        ASSERT_TRUE(openStream(capture, sim.streamUrl()));
        for (int i = 0; i < 5; ++i) {
            cv::Mat frame;
            ASSERT_TRUE(capture.read(frame));
            EXPECT_EQ(frame.size(), c.size);
            EXPECT_EQ(frame.type(), CV_8UC3);
        }
    }
}

// ffprobe reads the stream as Motion JPEG of the size set; the pictures' arrival
// times give the rate, which must be the one set and not, say, FFmpeg's default 25.
TEST(CameraStream, FfprobeSeesMotionJpegAtTheSizeAndRateSet) {
    SimProcess sim({"--size", "320x240", "--fps", "10"});
    ASSERT_TRUE(sim.ready()) << sim.process().err();
    const std::string stream = rt_test::commandOutput("timeout 20 ffprobe -v error -select_streams v -show_entries "
                                   "stream=codec_name,width,height -of default=nw=1 '" + sim.streamUrl() + "'");
    EXPECT_EQ(stream, "codec_name=mjpeg\nwidth=320\nheight=240\n");

    const std::string times = rt_test::commandOutput("timeout 20 ffprobe -v error -use_wallclock_as_timestamps 1 -read_intervals %+2 "
                                  "-show_entries packet=pts_time -of csv=p=0 '" + sim.streamUrl() + "'");
    std::istringstream lines(times);
    std::vector<double> arrivals;
    for (double t; lines >> t;) arrivals.push_back(t);
    ASSERT_GE(arrivals.size(), 5u) << times;
    const double period = (arrivals.back() - arrivals.front()) / double(arrivals.size() - 1);
    EXPECT_GT(period, 1.0 / 14) << "pictures come faster than 10 a second";
    EXPECT_LT(period, 1.0 / 6) << "pictures come far slower than 10 a second";
}

// Beside the stream only the page's own paths answer (see page_test.cpp).
TEST(CameraStream, OtherPathsAndMethodsGetNotFound) {
    SimProcess sim;
    ASSERT_TRUE(sim.ready()) << sim.process().err();
    httplib::Client client(sim.host(), sim.cameraPort());
    client.set_read_timeout(5);
    for (const char* path : {"/mjpg/video", "/mjpg/video.mjpgx", "/mjpg/video.mjpg/more", "/index.html",
                             "/MJPG/VIDEO.MJPG", "/%00"}) {
        SCOPED_TRACE(path);
        const auto response = client.Get(path);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 404);
        EXPECT_EQ(response->body, "404 Not Found\n");
    }
    const auto posted = client.Post("/mjpg/video.mjpg", "x", "text/plain");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 404);
}

// The raw stream: a multipart header, then parts of a JPEG each with its length.
TEST(CameraStream, PartsCarryTheirTypeAndLength) {
    SimProcess sim;
    ASSERT_TRUE(sim.ready()) << sim.process().err();
    TcpClient viewer(sim.host(), sim.cameraPort());
    ASSERT_TRUE(viewer.send(kStreamRequest));
    std::string bytes;
    for (int i = 0; i < 100 && bytes.size() < 100000; ++i) bytes += viewer.receive(65536, 1s);
    const auto headerEnd = bytes.find("\r\n\r\n");
    ASSERT_NE(headerEnd, std::string::npos);
    const std::string header = bytes.substr(0, headerEnd);
    EXPECT_EQ(header.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << header;
    EXPECT_NE(header.find("Content-Type: multipart/x-mixed-replace; boundary=robotsimframe"), std::string::npos);

    size_t at = headerEnd + 4;
    for (int part = 0; part < 2; ++part) {
        SCOPED_TRACE(part);
        const std::string start = "--robotsimframe\r\nContent-Type: image/jpeg\r\nContent-Length: ";
        ASSERT_EQ(bytes.compare(at, start.size(), start), 0);
        const size_t lengthEnd = bytes.find("\r\n\r\n", at);
        const size_t length = std::stoul(bytes.substr(at + start.size(), lengthEnd - at - start.size()));
        const size_t jpeg = lengthEnd + 4;
        ASSERT_GE(bytes.size(), jpeg + length + 2);
        EXPECT_EQ(bytes.substr(jpeg, 2), "\xff\xd8");                 // JPEG start of image
        EXPECT_EQ(bytes.substr(jpeg + length - 2, 4), "\xff\xd9\r\n");  // end of image, end of part
        at = jpeg + length + 2;
    }
}

TEST(CameraStream, TwoViewersWatchAtOnce) {
    SimProcess sim;
    ASSERT_TRUE(sim.ready()) << sim.process().err();
    cv::VideoCapture first, second;
    ASSERT_TRUE(openStream(first, sim.streamUrl()));
    ASSERT_TRUE(openStream(second, sim.streamUrl()));
    cv::Mat a, b;
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(first.read(a));
        ASSERT_TRUE(second.read(b));
    }
    EXPECT_EQ(a.size(), cv::Size(640, 480));
    EXPECT_EQ(b.size(), cv::Size(640, 480));
    std::set<std::string> viewers;
    for (const LogLine& line : sim.logWith("frame")) viewers.insert(line["viewer"]);
    EXPECT_EQ(viewers.size(), 2u);
}

// A viewer that asks for the stream and never reads fills its socket and then
// gets no more frames; the other viewer goes on getting every frame.
TEST(CameraStream, AViewerThatStopsReadingDoesNotSlowAnother) {
    SimProcess sim;
    ASSERT_TRUE(sim.ready()) << sim.process().err();
    TcpClient stalled(sim.host(), sim.cameraPort(), 4096);
    ASSERT_TRUE(stalled.send(kStreamRequest));
    ASSERT_TRUE(sim.waitForLog("joined", 1, 5s));
    const std::string stalledViewer = sim.logWith("joined").front()["viewer"];

    ASSERT_TRUE(waitUntilStalled(sim, stalledViewer));
    const int stalledBefore = framesServedTo(sim, stalledViewer);
    cv::VideoCapture reader;
    ASSERT_TRUE(openStream(reader, sim.streamUrl()));
    constexpr int kFrames = 50;  // two seconds of pictures
    cv::Mat frame;
    for (int i = 0; i < kFrames; ++i) ASSERT_TRUE(reader.read(frame)) << "frame " << i;
    const int stalledAfter = framesServedTo(sim, stalledViewer);

    EXPECT_LE(stalledAfter - stalledBefore, 1) << "the stalled viewer kept taking frames";
    const std::string readerViewer = sim.logWith("joined").back()["viewer"];
    EXPECT_TRUE(waitForFramesServed(sim, readerViewer, kFrames, 5s))
        << "frames logged for the reader: " << framesServedTo(sim, readerViewer);
}

// Reads one whole part of the stream from viewer, the bytes so far kept in buffer.
bool readPart(TcpClient& viewer, std::string& buffer) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    const auto fill = [&](size_t size) {
        while (buffer.size() < size && std::chrono::steady_clock::now() < deadline) buffer += viewer.receive(65536, 100ms);
        return buffer.size() >= size;
    };
    size_t headEnd;
    while ((headEnd = buffer.find("\r\n\r\n", buffer.find("Content-Length: "))) == std::string::npos)
        if (!fill(buffer.size() + 1)) return false;
    const size_t lengthAt = buffer.find("Content-Length: ") + 16;
    const size_t partEnd = headEnd + 4 + std::stoul(buffer.substr(lengthAt, headEnd - lengthAt)) + 2;
    if (!fill(partEnd)) return false;
    buffer.erase(0, partEnd);
    return true;
}

// A viewer that takes five frames a second from a 25 frame stream: the frames it
// misses are dropped, not queued for it (a queue would hold some 50 after 3 s).
TEST(CameraStream, ASlowViewerGetsRecentFramesNotABacklog) {
    SimProcess sim;
    ASSERT_TRUE(sim.ready()) << sim.process().err();
    TcpClient viewer(sim.host(), sim.cameraPort());
    ASSERT_TRUE(viewer.send(kStreamRequest));
    std::string buffer;
    constexpr int kPartsRead = 15;
    for (int i = 0; i < kPartsRead; ++i) {
        ASSERT_TRUE(readPart(viewer, buffer)) << "part " << i;
        std::this_thread::sleep_for(200ms);
    }
    ASSERT_TRUE(sim.waitForLog("frame", 1, 1s));
    const int handedOver = framesServedTo(sim, sim.logWith("joined").front()["viewer"]);
    EXPECT_LT(handedOver - kPartsRead, 20) << "frames waiting for the slow viewer: " << handedOver - kPartsRead;
}

}  // namespace
