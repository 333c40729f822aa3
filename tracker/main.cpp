// robot_tracker: steers a mobile robot towards a target seen by a network camera.
//
// Start it, pick a tracking method from the menu, and the robot turns (and for
// some methods drives) towards the target: one command word per camera frame.
// Esc in any of its windows, Ctrl+C or SIGTERM stops the robot and ends it.
//
// Settings (environment): CAMERA_ADDRESS (host or host:port of the MJPEG camera,
// an http://, https:// or rtsp:// URL, or a local camera index; default
// 127.0.0.1:8080) and ROBOT_HOST (robot controller, default 127.0.0.1, port 4001).

#include "robot_link.hpp"
#include "settings.hpp"
#include "trackers.hpp"
#include "video_source.hpp"

#include <opencv2/highgui.hpp>
#include <opencv2/videoio.hpp>

#include <chrono>
#include <csignal>
#include <iostream>
#include <string>

namespace {

constexpr int kEscKey = 27;
constexpr int kKeyWaitMs = 10;
constexpr int kExitFailure = -1;
// A camera that stops delivering must stop the robot within a second.
constexpr int kReadTimeoutMs = 500;
// A camera gets this long to answer at start, then as long again for its first picture.
constexpr std::chrono::seconds kFirstFrameWait{10};
constexpr int kFirstOpenTimeoutMs = 10000;
// While the stream is lost, each try to reopen it is kept short, so that with the
// pause after it a stop word goes out and Esc is seen at least once a second (an
// RTSP camera that answers but sends nothing holds a try some 50 ms beyond it).
constexpr int kReopenTimeoutMs = 750;
constexpr int kRetryPauseMs = 100;

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int /*signal*/) { stopRequested = 1; }

// Ctrl+C and SIGTERM end the loop the way Esc does, so the robot gets its stop word.
void installStopHandlers() {
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int readChoice() {
    for (const TrackerMethodEntry& method : trackerMethods) std::cout << method.menuLine << std::endl;
    std::cout << "your selection: " << std::flush;
    int choice = 0;
    if (!(std::cin >> choice)) choice = 0;  // not a number: no tracker
    return choice;
}

bool waitFirstFrame(cv::VideoCapture& camera, cv::Mat& frame) {
    const auto deadline = std::chrono::steady_clock::now() + kFirstFrameWait;
    while (frame.empty() && std::chrono::steady_clock::now() < deadline) camera.read(frame);
    return !frame.empty();
}

// One pass of the loop while the stream delivers nothing: the robot must not keep
// driving on a dead camera, so it gets the stop word, and the stream is reopened.
// Returns the key pressed meanwhile.
int handleLostStream(cv::VideoCapture& camera, const settings::CameraAddress& address, RobotLink& link,
                     bool& lost) {
    if (!lost) std::cout << "camera stream lost: robot stopped, reconnecting" << std::endl;
    lost = true;
    sendStop(link);
    camera.release();
    if (video::openCamera(camera, address, kReopenTimeoutMs, kReadTimeoutMs)) return -1;
    return cv::waitKey(kRetryPauseMs);  // nothing answers: do not spin
}

void runFrameLoop(cv::VideoCapture& camera, const settings::CameraAddress& address,
                  const TrackerMethodEntry* method, RobotLink& link) {
    cv::Mat frame;
    int steer = kStop;
    bool lost = false;
    installStopHandlers();
    while (!stopRequested) {
        if (!camera.isOpened() || !camera.read(frame) || frame.empty()) {
            if (handleLostStream(camera, address, link, lost) == kEscKey) break;
        } else {
            if (lost) std::cout << "camera stream is back" << std::endl;
            lost = false;
            if (method != nullptr) method->track(frame, steer);
            sendSteer(link, steer);
        }
        if (cv::waitKey(kKeyWaitMs) == kEscKey) break;
    }
}

}  // namespace

int main() {
    video::quietVideoLibraries();
    video::configureStreamCapture();
    const settings::Settings config = settings::fromEnvironment();
    if (config.camera.kind == settings::CameraKind::kInvalid) {
        std::cerr << config.camera.error << std::endl;
        return kExitFailure;
    }

    const TrackerMethodEntry* method = findTrackerMethod(readChoice());
    if (method != nullptr) method->setup();

    cv::VideoCapture camera;
    if (!video::openCamera(camera, config.camera, kFirstOpenTimeoutMs, kReadTimeoutMs)) {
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
    runFrameLoop(camera, config.camera, method, link);
    sendStop(link);
    closeRobot(link);
    return 0;
}
