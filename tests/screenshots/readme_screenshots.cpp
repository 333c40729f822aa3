// Draws docs/robot-tracker.md's picture of each tracking method: robot_tracker on a
// virtual display against robot_sim, a selection dragged around the target
// where the method learns from one, and its windows side by side as the screen
// shows them. scripts/screenshots.sh runs it and makes the pictures small:
//   readme_screenshots OUTPUT_FOLDER [METHOD...]
// writes OUTPUT_FOLDER/<method>.png at full size (all methods when none is named).

#include "display.hpp"
#include "process.hpp"
#include "sim_process.hpp"

#include <opencv2/highgui.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <thread>

namespace {

using namespace std::chrono_literals;

const cv::Size kFrame(640, 480);
constexpr auto kStartup = 20s;
/// How long the method tracks before the picture is taken: long enough for its
/// windows to show it at work, short enough that the robot is still turning.
constexpr auto kTracking = 2500ms;
constexpr auto kRedraw = 300ms;  // for windows just moved to show their pictures again
constexpr int kGap = 8;  // pixels between two windows
const cv::Scalar kBackground(255, 255, 255);
// HighGUI's Qt windows: their grey, the height of the tool and status bars, the
// width a WINDOW_NORMAL window opens with, and the margin around a picture.
const cv::Scalar kWindowGrey(239, 239, 239);
constexpr int kBarHeight = 30;
constexpr int kNormalWindowWidth = 400;
constexpr int kNormalWindowGrowth = 220;
constexpr int kMargin = 10;
constexpr double kBallSelectionShare = 0.7;  // a drag inside the ball's outline
constexpr double kFlatAspect = 0.75;         // height over width of the poster and the patch

struct Method {
    const char* name;  // the picture's file name
    const char* choice;
    const char* scene;
    const char* heading;               // the target starts this far left of the middle
    const char* distance;              // and this far away, in metres
    std::vector<const char*> windows;  // as they stand side by side in the picture
    const char* dragWindow;            // nullptr: the method needs no selection
    int dragWindowFlags;
};

const Method kMethods[] = {
    {"color", "1", "ball", "12", "2", {"bgr", "color"}, nullptr, 0},
    {"histogram", "2", "ball", "12", "2", {"histogram"}, "histogram", cv::WINDOW_NORMAL},
    {"circle", "3", "ball", "12", "2", {"circle"}, nullptr, 0},
    {"hog", "4", "poster", "8", "1.3", {"bgr", "hog"}, "bgr", cv::WINDOW_AUTOSIZE},
    {"surf", "5", "poster", "8", "1.3", {"bgr", "surf"}, "bgr", cv::WINDOW_AUTOSIZE},
    {"phase", "6", "patch", "8", "1.3", {"bgr", "phase corr"}, "bgr", cv::WINDOW_AUTOSIZE},
};

// The rectangle a user drags around the target where the simulator last drew it.
cv::Rect selectionAround(const Method& method, const sim_test::LogLine& seen) {
    const double width = seen.number("size");
    const cv::Size2d size = std::string(method.scene) == "ball" ? cv::Size2d(width, width) * kBallSelectionShare
                                                                 : cv::Size2d(width, width * kFlatAspect);
    const cv::Point2d centre(kFrame.width / 2.0 + seen.number("offset"), kFrame.height / 2.0);
    return {cv::Point(centre - cv::Point2d(size) / 2), cv::Size(size)};
}

/// The windows' pictures side by side on a white ground, top-aligned.
cv::Mat sideBySide(const std::vector<cv::Mat>& windows) {
    int width = kGap * static_cast<int>(windows.size() - 1), height = 0;
    for (const cv::Mat& window : windows) {
        width += window.cols;
        height = std::max(height, window.rows);
    }
    cv::Mat picture(height, width, CV_8UC3, kBackground);
    int x = 0;
    for (const cv::Mat& window : windows) {
        window.copyTo(picture(cv::Rect(x, 0, window.cols, window.rows)));
        x += window.cols + kGap;
    }
    return picture;
}

/// The window's size without the width its toolbar alone asks for: a window
/// that fits its picture keeps the picture whole and just wide enough; one that
/// scales its picture (WINDOW_NORMAL, first shown small) grows to about 640 wide.
cv::Size compactSize(const rt_test::VirtualDisplay& display, const std::string& window) {
    const cv::Rect frame = display.geometry(window);
    const cv::Mat screen = display.screenshot();
    // The rows of the picture, below the tool bar and above any trackbar.
    const cv::Rect inside = cv::Rect(frame.x, frame.y + kBarHeight, frame.width, kFrame.height) &
                            cv::Rect(frame.x, frame.y, frame.width, frame.height - kBarHeight) &
                            cv::Rect({}, screen.size());
    if (inside.empty()) return frame.size();
    cv::Mat picture;  // what is not the window's own background
    cv::inRange(screen(inside), kWindowGrey - cv::Scalar::all(3), kWindowGrey + cv::Scalar::all(3), picture);
    cv::bitwise_not(picture, picture);
    const cv::Rect shown = cv::boundingRect(picture);
    if (frame.width <= kNormalWindowWidth) return {kFrame.width + 2 * kMargin, frame.height + kNormalWindowGrowth};
    return {std::min(frame.width, shown.width + 2 * kMargin), frame.height};
}

bool draw(const Method& method, const std::string& folder) {
    rt_test::VirtualDisplay display;
    if (!display.ok()) return std::cerr << "Xvfb did not start\n", false;
    // No sensor noise: the pictures stay small as PNG and show the same thing.
    sim_test::SimProcess sim({"--scene", method.scene, "--heading", method.heading, "--distance", method.distance,
                           "--noise", "0"});
    if (!sim.ready()) return std::cerr << "robot_sim did not start: " << sim.process().err() << "\n", false;

    rt_test::ProcessOptions options;
    options.env = display.env();
    const rt_test::Env simEnv = sim.trackerEnv();
    options.env.insert(options.env.end(), simEnv.begin(), simEnv.end());
    options.stdinData = std::string(method.choice) + "\n";
    rt_test::Process tracker(ROBOT_TRACKER, options);
    if (!tracker.waitForOutput("connected to", kStartup) || !sim.waitForLog("word", 1, kStartup))
        return std::cerr << "robot_tracker did not start: " << tracker.err() << "\n", false;

    if (method.dragWindow) {
        const auto id = display.findWindow(method.dragWindow, 5s);
        const auto map = id ? display.mapPicture(*id, method.dragWindowFlags, 0, kFrame) : std::nullopt;
        if (!map) return std::cerr << "picture of " << method.dragWindow << " not found\n", false;
        const cv::Rect selection = selectionAround(method, sim.logWith("word").back());
        display.drag(*map, selection.tl(), selection.br());
    }
    std::this_thread::sleep_for(kTracking);

    // Some windows open only once a selection is taken; now all of them are there.
    // They open on top of each other; on the screen they go one below the other.
    std::vector<std::string> ids;
    int y = 0;
    for (const char* title : method.windows) {
        const auto id = display.findWindow(title, 5s);
        if (!id) return std::cerr << "no window " << title << "\n", false;
        display.x("xdotool windowmove --sync " + *id + " 0 " + std::to_string(y) + " windowraise " + *id);
        std::this_thread::sleep_for(kRedraw);
        const cv::Size size = compactSize(display, *id);
        display.x("xdotool windowsize --sync " + *id + " " + std::to_string(size.width) + " " +
                  std::to_string(size.height));
        y += size.height + kGap;
        ids.push_back(*id);
    }
    display.x("xdotool mousemove --sync 0 " + std::to_string(y));  // the pointer off the pictures
    std::this_thread::sleep_for(kRedraw);

    const cv::Mat screen = display.screenshot();
    std::vector<cv::Mat> windows;
    for (const std::string& id : ids) windows.push_back(screen(display.geometry(id) & cv::Rect({}, screen.size())));
    tracker.signal(SIGTERM);
    tracker.wait(10s);

    const std::string file = folder + "/" + method.name + ".png";
    if (!cv::imwrite(file, sideBySide(windows))) return std::cerr << "cannot write " << file << "\n", false;
    std::cout << file << "\n";
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: readme_screenshots OUTPUT_FOLDER [METHOD...]\n";
        return 2;
    }
    const std::vector<std::string> wanted(argv + 2, argv + argc);
    bool ok = true;
    for (const Method& method : kMethods)
        if (wanted.empty() || std::find(wanted.begin(), wanted.end(), method.name) != wanted.end())
            ok = draw(method, argv[1]) && ok;
    return ok ? 0 : 1;
}
