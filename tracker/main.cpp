// robot_tracker: steers a mobile robot towards a target seen by a network camera.
//
// Start it, pick a tracking method from the menu, and the robot turns (and for
// some methods drives) towards the target: one command word per camera frame.
// Esc in any of its windows, Ctrl+C or SIGTERM (on Windows also Ctrl+Break or
// closing the console) stops the robot and ends it.
// With no display it runs without windows (see docs/headless.md).
//
// Settings (environment): CAMERA_ADDRESS (host or host:port of the MJPEG camera,
// an http://, https:// or rtsp:// URL, or a local camera index; default
// 127.0.0.1:8080), ROBOT_HOST (robot controller, default 127.0.0.1, port 4001)
// and HOG_SEARCH (the HOG method's search: exact, the default, or cells).

#include "display.hpp"
#include "frame_memory.hpp"
#include "gui.hpp"
#include "latest_frame.hpp"
#include "robot_link.hpp"
#include "selection.hpp"
#include "settings.hpp"
#include "stop_request.hpp"
#include "trackers.hpp"
#include "video_source.hpp"

#include <opencv2/videoio.hpp>

#include <chrono>
#include <iostream>
#include <string>
#include <thread>

namespace {

constexpr int kEscKey = 27;
constexpr int kKeyWaitMs = 10;
constexpr int kExitFailure = -1;
// A camera silent this long has ended or hung: its stream is opened again. A slow
// one (a camera board at full size, a network camera in low light, a picture a
// second) is only waited for, the robot stopped meanwhile.
constexpr int kReadTimeoutMs = 3000;
// A camera gets this long to answer at start, then as long again for its first picture.
constexpr std::chrono::seconds kFirstFrameWait{10};
constexpr int kFirstOpenTimeoutMs = 10000;
// While the stream is lost, each try to reopen it is kept short, so that a camera
// that is back is soon seen and the program ends soon after Esc (the reader
// finishes the try under way first).
constexpr int kReopenTimeoutMs = 750;
// The longest the loop waits for a picture before it stops the robot (again):
// a camera that stops delivering must stop the robot within a second.
constexpr std::chrono::milliseconds kStopWordPeriod{500};

// With no screen there are no windows and no Esc: one line on standard error
// says so, and how to watch; a method that learns from a dragged rectangle gets
// none, so the robot is held at stop until the program ends.
void reportNoWindows(const TrackerMethodEntry* method) {
    std::cerr << display::kNoWindowsNotice;
    if (method != nullptr && method->needsSelection)
        std::cerr << "; this method needs a target dragged in its window, so the robot stays stopped";
    std::cerr << "; Ctrl+C ends it; " << display::kWatchHint << std::endl;
}

int readChoice() {
    for (const TrackerMethodEntry& method : trackerMethods) std::cout << method.menuLine << std::endl;
    std::cout << "your selection: " << std::flush;
    int choice = 0;
    if (!(std::cin >> choice)) choice = 0;  // not a number: no tracker
    return choice;
}

// Waits for the camera's first picture, which only gives the resolution.
bool waitFirstFrame(video::LatestFrame& camera, cv::Mat& frame) {
    const auto deadline = std::chrono::steady_clock::now() + kFirstFrameWait;
    for (auto now = std::chrono::steady_clock::now(); now < deadline; now = std::chrono::steady_clock::now()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        if (camera.take(frame, left) == video::Taken::kPicture) return true;
    }
    return false;
}

// Each pass works on the newest picture the camera has sent, one the loop has
// not worked on before; pictures that came while the step ran are gone. While
// none comes the robot gets the stop word, about twice a second; a stream that
// ended, failed or stayed silent for kReadTimeoutMs is lost, and the reader opens
// it again. stepDelay (tests only) makes every step that much slower.
void runFrameLoop(video::LatestFrame& camera, const TrackerMethodEntry* method, RobotLink& link,
                  std::chrono::milliseconds stepDelay) {
    cv::Mat frame;
    int steer = kStop;
    bool lost = false;
    // Ctrl+C and its kin end the loop the way Esc does, so the robot gets its stop word.
    stop_request::install();
    while (!stop_request::requested()) {
        const video::Taken taken = camera.take(frame, kStopWordPeriod);
        if (taken == video::Taken::kPicture) {
            if (lost) std::cout << "camera stream is back" << std::endl;
            lost = false;
            if (method != nullptr) method->track(frame, steer);
            if (stepDelay.count() > 0) std::this_thread::sleep_for(stepDelay);
            sendSteer(link, steer);
        } else {
            // kNothing is a slow camera, still live: only the stop word.
            if (taken != video::Taken::kNothing && !lost) {
                std::cout << "camera stream lost: robot stopped, reconnecting" << std::endl;
                lost = true;
            }
            sendStop(link);
        }
        if (gui::waitKey(kKeyWaitMs) == kEscKey) break;
    }
}

}  // namespace

int main() {
    frame_memory::keepFreedBuffers();  // before any thread starts, so every arena gets it
    video::quietVideoLibraries();
    video::configureStreamCapture();
    const settings::Settings config = settings::fromEnvironment();
    if (config.camera.kind == settings::CameraKind::kInvalid) {
        std::cerr << config.camera.error << std::endl;
        return kExitFailure;
    }
    if (config.robot.kind == settings::RobotAddress::Kind::Malformed) {
        std::cerr << config.robot.error << std::endl;
        return kExitFailure;
    }
    if (!config.hogSearchError.empty()) {
        std::cerr << config.hogSearchError << std::endl;
        return kExitFailure;
    }
    hogSearch = config.hogSearch;

    const TrackerMethodEntry* method = findTrackerMethod(readChoice());
    gui::setWindowsShown(display::windowsAvailable(config.display));
    if (!gui::windowsShown()) reportNoWindows(method);
    if (method != nullptr) method->setup();

    const settings::CameraAddress& address = config.camera;
    video::LatestFrame camera(video::Handover::kNewest, [&address](cv::VideoCapture& capture) {
        return video::openCamera(capture, address, kReopenTimeoutMs, kReadTimeoutMs);
    });
    if (!camera.start([&address](cv::VideoCapture& capture) {
            return video::openCamera(capture, address, kFirstOpenTimeoutMs, kReadTimeoutMs);
        })) {
        std::cout << "Error opening video stream or file" << std::endl;
        return kExitFailure;
    }
    cv::Mat first;
    if (!waitFirstFrame(camera, first)) {
        std::cout << "no picture from the camera within " << kFirstFrameWait.count() << " s" << std::endl;
        return kExitFailure;
    }
    std::cout << "video resolution: " << first.cols << " x " << first.rows << std::endl;

    RobotLink link;
    if (connectRobot(link, config.robot) < 0) {
        std::cout << "Error opening robot controll" << std::endl;
        closeRobot(link);
        return kExitFailure;
    }
    runFrameLoop(camera, method, link, std::chrono::milliseconds(config.testStepDelayMs));
    sendStop(link);
    closeRobot(link);
    return 0;
}
