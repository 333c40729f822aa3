// robot_tracker: steers a mobile robot towards a target seen by a network camera.
//
// Start it, pick a tracking method from the menu, and the robot turns (and for
// some methods drives) towards the target: one command word per camera frame.
// Esc in any of its windows, Ctrl+C or SIGTERM (on Windows also Ctrl+Break or
// closing the console) stops the robot and ends it.
// With no display it runs without windows and serves its page instead: every
// window, drag, slider and key in a browser (see docs/headless.md).
//
// Settings (environment): CAMERA_ADDRESS (host or host:port of the MJPEG camera,
// an http://, https:// or rtsp:// URL, a local camera index, a GStreamer pipeline
// ending in appsink, or libcamera for the Pi's camera module; default
// 127.0.0.1:8080), ROBOT_HOST (robot controller, default 127.0.0.1, port 4001),
// PAGE_ADDRESS (host:port of the page, or off; with no display 127.0.0.1:8090)
// and HOG_SEARCH (the HOG method's search: exact, the default, or cells).

#include "display.hpp"
#include "frame_memory.hpp"
#include "gui.hpp"
#include "latest_frame.hpp"
#include "program_page.hpp"
#include "robot_link.hpp"
#include "selection.hpp"
#include "settings.hpp"
#include "stop_request.hpp"
#include "trackers.hpp"
#include "video_source.hpp"

#include <opencv2/videoio.hpp>

#include <chrono>
#include <deque>
#include <iostream>
#include <memory>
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

// How often the page's status lines are brought up to date.
constexpr std::chrono::milliseconds kStatusPeriod{250};
constexpr std::chrono::seconds kWordRateSpan{1};
const char* const kWordNames[] = {"pz", "pf", "pb", "pl", "pr"};

// With no screen there are no windows: one line on standard error says so, and
// where to watch. Without the page there is no Esc either, and a method that
// learns from a dragged rectangle gets none, so the robot is held at stop.
void reportNoWindows(const TrackerMethodEntry* method, bool pageServed) {
    std::cerr << display::kNoWindowsNotice;
    if (pageServed) {
        std::cerr << "; " << display::kPageHint << "; Ctrl+C ends it too" << std::endl;
        return;
    }
    if (method != nullptr && method->needsSelection)
        std::cerr << "; this method needs a target dragged in its window, so the robot stays stopped";
    std::cerr << "; Ctrl+C ends it; " << display::kWatchHint << std::endl;
}

// The last word sent, words a second and the link's state, for the page.
class WordWatch {
public:
    void sent(int steer, const RobotLink& link, web::PageServer* page) {
        if (page == nullptr) return;
        const auto now = std::chrono::steady_clock::now();
        times_.push_back(now);
        while (!times_.empty() && now - times_.front() > kWordRateSpan) times_.pop_front();
        last_ = steer >= 0 && steer < static_cast<int>(std::size(kWordNames)) ? kWordNames[steer] : kWordNames[0];
        if (now < nextUpdate_) return;
        nextUpdate_ = now + kStatusPeriod;
        const char* state = link.state == RobotLink::State::Up     ? "connected"
                            : link.state == RobotLink::State::Lost ? "reconnecting"
                                                                   : "closed";
        page->setStatus({{"last word", last_},
                         {"words per second", std::to_string(times_.size())},
                         {"robot link", std::string(state) + " (" + link.name + ")"}});
    }

private:
    std::deque<std::chrono::steady_clock::time_point> times_;
    std::chrono::steady_clock::time_point nextUpdate_{};
    std::string last_;
};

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
                  std::chrono::milliseconds stepDelay, web::PageServer* page) {
    cv::Mat frame;
    int steer = kStop;
    bool lost = false;
    WordWatch words;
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
            words.sent(steer, link, page);
        } else {
            // kNothing is a slow camera, still live: only the stop word.
            if (taken != video::Taken::kNothing && !lost) {
                std::cout << "camera stream lost: robot stopped, reconnecting" << std::endl;
                lost = true;
            }
            sendStop(link);
            words.sent(kStop, link, page);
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
    if (config.page.kind == settings::PageAddress::Kind::kInvalid) {
        std::cerr << config.page.error << std::endl;
        return kExitFailure;
    }
    if (!config.hogSearchError.empty()) {
        std::cerr << config.hogSearchError << std::endl;
        return kExitFailure;
    }
    hogSearch = config.hogSearch;

    const TrackerMethodEntry* method = findTrackerMethod(readChoice());
    gui::setWindowsShown(display::windowsAvailable(config.display));
    const std::unique_ptr<web::PageServer> page =
        web::startProgramPage(config.page, gui::windowsShown(), "robot_tracker", std::cerr);
    // The no-screen line comes first and points at the page line after it.
    if (!gui::windowsShown()) reportNoWindows(method, page != nullptr);
    if (page) {
        gui::setPage(page.get());
        web::printPageLine(*page, std::cerr);
    }
    if (method != nullptr) method->setup();

    const settings::CameraAddress& address = config.camera;
    video::LatestFrame camera(video::Handover::kNewest, [&address](cv::VideoCapture& capture) {
        return video::openCamera(capture, address, kReopenTimeoutMs, kReadTimeoutMs);
    });
    if (!camera.start([&address](cv::VideoCapture& capture) {
            return video::openCamera(capture, address, kFirstOpenTimeoutMs, kReadTimeoutMs);
        })) {
        const std::string why = video::whyNotOpened(address);
        if (!why.empty()) std::cerr << why << std::endl;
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
    runFrameLoop(camera, method, link, std::chrono::milliseconds(config.testStepDelayMs), page.get());
    sendStop(link);
    closeRobot(link);
    gui::setPage(nullptr);
    return 0;
}
