// camera_tool: tries out the cameras of the robot set-up. A menu of four
// modes, one of which runs once:
//   1. camera only              show the local camera (runs until stopped)
//   2. wifi camera only         show the network camera's MJPEG stream
//   3. camera and video save    show the local camera and record it to record.avi
//   4. video load               play record.avi back
// Esc ends modes 2 to 4; mode 4 also ends at the end of the file. Ctrl+C (and
// SIGTERM; on Windows Ctrl+Break or closing the console) ends any mode the way
// Esc does, so a recording is closed whole. With no display it runs without
// windows and serves its page instead, where Esc ends a mode as in a window
// (see docs/headless.md); PAGE_ADDRESS says where (host:port or off).
// CAMERA_DEVICE names the local camera (a device index, a file or a URL),
// CAMERA_ADDRESS the network camera (host:port, an http://, https:// or rtsp://
// URL, a local camera index, a GStreamer pipeline ending in appsink, or libcamera
// for the Pi's camera module). The program always ends with 0.

#include "console_key.hpp"
#include "display.hpp"
#include "gui.hpp"
#include "latest_frame.hpp"
#include "program_page.hpp"
#include "settings.hpp"
#include "stop_request.hpp"
#include "video_source.hpp"

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <chrono>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const kRecordingFile = "record.avi";
const char* const kCameraWindow = "camera";
const char* const kWifiCameraWindow = "wifi camera";
const char* const kVideoWindow = "video";

constexpr double kRecordingFps = 25.0;
constexpr bool kRecordInColour = true;
constexpr int kKeyWaitMs = 10;
constexpr int kEscKey = 27;

/// How long a source that opened may take to deliver its first picture.
constexpr auto kFirstFrameTimeout = std::chrono::seconds(10);
/// Pause between empty reads during that wait, so a silent source costs no CPU.
constexpr auto kEmptyReadPause = std::chrono::milliseconds(10);
/// The longest a live view waits for a picture before it looks at the keys again.
constexpr auto kPictureWait = std::chrono::milliseconds(100);
/// Bounds one connect and one read of the network stream like the first-frame
/// wait (FFmpeg's own default is 30 s).
constexpr int kStreamTimeoutMs =
    static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(kFirstFrameTimeout).count());

enum MenuChoice { kViewCamera = 1, kViewWifiCamera, kRecordCamera, kPlayRecording };

}  // namespace

// Where the cameras are: set from the settings in main, before any mode runs.
std::string cameraDevice;               // device index, file or URL
settings::CameraAddress networkCamera;  // CAMERA_ADDRESS, parsed

namespace {

/// Opens the local camera: a device index, or a file or URL standing in for
/// one; false, after "Camera not found", when it does not open.
bool openLocalCamera(cv::VideoCapture& capture) {
    int index = 0;
    const bool opened =
        settings::deviceIndex(cameraDevice, index) ? capture.open(index) : capture.open(cameraDevice);
    if (!opened) std::cout << "Camera not found\n";
    return opened;
}

/// Opens the network camera's stream with connect and read bounded in time.
bool openStream(cv::VideoCapture& capture) {
    return video::openCamera(capture, networkCamera, kStreamTimeoutMs, kStreamTimeoutMs);
}

bool openRecording(cv::VideoCapture& capture) {
    return capture.open(kRecordingFile);
}

/// Opens record.avi for Motion JPEG frames of the given size.
bool openRecorder(cv::VideoWriter& writer, const cv::Size& frameSize) {
    return writer.open(kRecordingFile, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), kRecordingFps, frameSize,
                       kRecordInColour);
}

void printResolution(const cv::Mat& frame) {
    std::cout << "video resolution: " << frame.cols << " x " << frame.rows << std::endl;
}

bool escPressed() { return gui::waitKey(kKeyWaitMs) == kEscKey; }

void reportNoPicture() { std::cout << "no picture from the video source" << std::endl; }

/// Shows the camera's pictures in window until it stops sending (one line on
/// the console), the user asks the program to end or, with escEnds, until Esc;
/// every picture shown also goes to recorder when there is one.
void showLive(video::LatestFrame& camera, cv::Mat& frame, const char* window, bool escEnds,
              cv::VideoWriter* recorder = nullptr) {
    while (!stop_request::requested()) {
        const video::Taken taken = camera.take(frame, kPictureWait);
        if (taken == video::Taken::kEnded) {
            std::cout << "the video source stopped sending pictures" << std::endl;
            return;
        }
        if (taken == video::Taken::kPicture) {
            gui::imshow(window, frame);
            if (recorder != nullptr) *recorder << frame;
        }
        if (gui::waitKey(kKeyWaitMs) == kEscKey && escEnds) return;
    }
}

}  // namespace

/// Reads until frame holds a picture; false, after one line on the console,
/// when none has come within kFirstFrameTimeout.
bool waitFirstFrame(cv::VideoCapture& capture, cv::Mat& frame) {
    const auto deadline = std::chrono::steady_clock::now() + kFirstFrameTimeout;
    while (frame.empty()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            reportNoPicture();
            return false;
        }
        capture >> frame;
        if (frame.empty()) std::this_thread::sleep_for(kEmptyReadPause);
    }
    return true;
}

/// The same wait for a camera read on a thread of its own.
bool waitFirstFrame(video::LatestFrame& camera, cv::Mat& frame) {
    const auto deadline = std::chrono::steady_clock::now() + kFirstFrameTimeout;
    for (auto now = std::chrono::steady_clock::now(); now < deadline; now = std::chrono::steady_clock::now()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        const video::Taken taken = camera.take(frame, left);
        if (taken == video::Taken::kPicture) return true;
        if (taken == video::Taken::kEnded) break;
    }
    reportNoPicture();
    return false;
}

// The views show the newest picture: a view that falls behind its camera shows
// the past. The recording takes every picture the camera gives, in order; the
// reader still decodes the next one while the last is shown and written.

/// Menu entry 1: shows the local camera until the program is stopped or the
/// camera stops delivering; keys are ignored.
int viewCamera() {
    video::LatestFrame camera(video::Handover::kNewest);
    if (!camera.start(openLocalCamera)) return -1;
    cv::Mat frame;
    if (!waitFirstFrame(camera, frame)) return -1;
    printResolution(frame);
    showLive(camera, frame, kCameraWindow, /*escEnds=*/false);
    return 0;
}

/// Menu entry 2: shows the network camera's stream until Esc.
int viewWifiCamera() {
    if (networkCamera.kind == settings::CameraKind::kInvalid) {
        std::cerr << networkCamera.error << std::endl;
        return -1;
    }
    video::LatestFrame camera(video::Handover::kNewest);
    if (!camera.start(openStream)) {
        const std::string why = video::whyNotOpened(networkCamera);
        if (!why.empty()) std::cerr << why << std::endl;
        std::cout << "Error opening video stream or file" << std::endl;
        waitConsoleKey();
        return -1;
    }
    cv::Mat frame;
    if (!waitFirstFrame(camera, frame)) return -1;
    printResolution(frame);
    showLive(camera, frame, kWifiCameraWindow, /*escEnds=*/true);
    return 0;
}

/// Menu entry 3: shows the local camera and records every frame it gives to
/// record.avi until Esc.
int recordCamera() {
    video::LatestFrame camera(video::Handover::kEvery);
    if (!camera.start(openLocalCamera)) return -1;
    cv::Mat frame;
    if (!waitFirstFrame(camera, frame)) return -1;
    cv::VideoWriter writer;
    // Frames shown but written nowhere would pass for a recording: stop first.
    if (!openRecorder(writer, frame.size())) {
        std::cerr << "Cannot write " << kRecordingFile << " in the working directory" << std::endl;
        return -1;
    }
    showLive(camera, frame, kCameraWindow, /*escEnds=*/true, &writer);
    writer.release();
    return 0;
}

/// Menu entry 4: plays record.avi back until its end or Esc.
int playRecording() {
    cv::VideoCapture capture;
    if (!openRecording(capture)) {
        std::cout << "File not found\n";
        return -1;
    }
    cv::Mat frame;
    if (!waitFirstFrame(capture, frame)) return -1;
    printResolution(frame);
    while (!stop_request::requested()) {
        capture >> frame;
        if (frame.empty()) break;
        gui::imshow(kVideoWindow, frame);
        if (escPressed()) break;
    }
    return 0;
}

int main() {
    video::quietVideoLibraries();
    video::configureStreamCapture();
    const settings::Settings config = settings::fromEnvironment();
    cameraDevice = config.cameraDevice;
    networkCamera = config.camera;

    std::cout << "1. camera only" << std::endl
              << "2. wifi camera only" << std::endl
              << "3. camera and video save" << std::endl
              << "4. video load" << std::endl
              << "your selection: ";
    int choice = 0;
    std::cin >> choice;  // input that is no number leaves 0: nothing runs

    gui::setWindowsShown(display::windowsAvailable(config.display));
    const bool modeRuns = choice >= kViewCamera && choice <= kPlayRecording;
    // Bad settings never end camera_tool: a malformed PAGE_ADDRESS is said and the page left out.
    if (modeRuns && config.page.kind == settings::PageAddress::Kind::kInvalid)
        std::cerr << config.page.error << std::endl;
    const std::unique_ptr<web::PageServer> page =
        modeRuns ? web::startProgramPage(config.page, gui::windowsShown(), "camera_tool", std::cerr) : nullptr;
    if (modeRuns && !gui::windowsShown()) {
        if (page)
            std::cerr << display::kNoWindowsNotice << "; " << display::kPageHint << "; Ctrl+C ends it too" << std::endl;
        else
            std::cerr << display::kNoWindowsNotice << "; Ctrl+C ends it; " << display::kWatchHint << std::endl;
    }
    if (page) {
        gui::setPage(page.get());
        web::printPageLine(*page, std::cerr);
    }
    stop_request::install();

    switch (choice) {
    case kViewCamera: viewCamera(); break;
    case kViewWifiCamera: viewWifiCamera(); break;
    case kRecordCamera: recordCamera(); break;
    case kPlayRecording: playRecording(); break;
    default: break;
    }
    gui::setPage(nullptr);
    return 0;
}
