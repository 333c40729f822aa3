/*
 * Gives a test its own X server and works on it from outside with command-line tools: xdotool for
 * windows, keys and mouse, ffmpeg for pictures. The constructor starts the server and learns its
 * display number; the other methods put the resulting name into their commands, so ok() should be
 * checked first. Mouse methods take picture coordinates and need a PictureMap, which mapPicture()
 * gets by measuring a coloured probe window laid out like the real one.
 */
#include "display.hpp"

#include "process.hpp"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <thread>

namespace rt_test {
namespace {

const char* const kScreenSize = "1600x1200x24";
constexpr auto kPoll = std::chrono::milliseconds(50);
constexpr auto kXvfbStart = std::chrono::seconds(10);
constexpr auto kProbeWindowWait = std::chrono::seconds(10);
constexpr int kDragSteps = 8;
// Magenta, which reads the same in BGR and RGB order.
const cv::Scalar kProbeColour(255, 0, 255);

}  // namespace

// Adding half a scaled pixel aims at the middle of the picture pixel, not its edge. With origin
// (100, 50) and scale 2, picture pixel (10, 20) becomes (121, 91).
cv::Point PictureMap::toScreen(cv::Point picture) const {
    return {origin.x + static_cast<int>(picture.x * scaleX + scaleX / 2),
            origin.y + static_cast<int>(picture.y * scaleY + scaleY / 2)};
}

VirtualDisplay::VirtualDisplay() {
    ProcessOptions options;
    // With -displayfd the server picks a free number itself and writes it to descriptor 1, its
    // standard output. -noreset keeps it from resetting whenever its last client leaves, which
    // each short xdotool run could otherwise cause.
    options.args = {"-displayfd", "1", "-screen", "0", kScreenSize, "-nolisten", "tcp", "-noreset"};
    server_ = std::make_unique<Process>("/usr/bin/Xvfb", options);
    // The newline shows that the number is complete: "99" and a newline become ":99". After a
    // timeout name_ stays empty, which ok() reports.
    if (server_->waitForOutput("\n", kXvfbStart)) {
        std::string number = server_->out();
        number.erase(number.find_last_not_of("\r\n") + 1);
        name_ = ":" + number;
    }
}

VirtualDisplay::~VirtualDisplay() = default;

Env VirtualDisplay::env() const {
    // Qt wants a private runtime folder, as a desktop session gives every user.
    const std::string runtime = "/tmp/rt-xdg-" + std::to_string(::getuid());
    ::mkdir(runtime.c_str(), 0700);
    return {{"DISPLAY", name_}, {"QT_QPA_PLATFORM", "xcb"}, {"XDG_RUNTIME_DIR", runtime}};
}

// The text is a shell command line, and the DISPLAY prefix reaches only its first command, so pass
// a single one. Error messages are discarded; a failure shows only as missing output.
std::string VirtualDisplay::x(const std::string& command) const {
    return commandOutput("DISPLAY=" + name_ + " " + command + " 2>/dev/null");
}

std::optional<std::string> VirtualDisplay::findWindow(const std::string& title,
                                                      std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        // xdotool takes the name as a regular expression; the anchors make it match the whole
        // title, and special characters in title keep their meaning.
        std::istringstream ids(x("xdotool search --onlyvisible --name '^" + title + "$'"));
        std::string id;
        // The first id is taken if several windows match; no output means no window yet, so the
        // search is repeated.
        if (ids >> id) return id;
        std::this_thread::sleep_for(kPoll);
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

cv::Rect VirtualDisplay::geometry(const std::string& window) const {
    std::istringstream lines(x("xdotool getwindowgeometry --shell " + window));
    // Filled from lines such as WIDTH=640. If xdotool prints none, the result is an empty
    // rectangle at (0, 0).
    cv::Rect rect;
    std::string line;
    while (std::getline(lines, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        const int value = std::atoi(line.c_str() + eq + 1);
        if (key == "X") rect.x = value;
        if (key == "Y") rect.y = value;
        if (key == "WIDTH") rect.width = value;
        if (key == "HEIGHT") rect.height = value;
    }
    return rect;
}

void VirtualDisplay::key(const std::string& window, const std::string& keysym) const {
    // The key goes to whichever window has the focus, so --sync must first wait until the focus
    // has really moved.
    x("xdotool windowfocus --sync " + window + " key " + keysym);
}

bool VirtualDisplay::close(const std::string& window) const {
#ifdef RT_CLOSE_WINDOW
    ProcessOptions options;
    options.args = {window};
    options.env = {{"DISPLAY", name_}};
    Process closer(RT_CLOSE_WINDOW, options);
    // A timeout gives an empty optional, which is not equal to 0. True means that the message was
    // sent, not that the window has gone.
    return closer.wait(std::chrono::seconds(5)) == 0;
#else
    (void)window;
    return false;  // built without libx11-dev
#endif
}

cv::Mat VirtualDisplay::screenshot() const {
    // Process id and display number, without its colon, keep the files of parallel tests and
    // displays apart.
    const std::string file = "/tmp/rt_screen_" + std::to_string(::getpid()) + name_.substr(1) + ".png";
    commandOutput("ffmpeg -loglevel quiet -f x11grab -i " + name_ + " -frames:v 1 -y " + file + " </dev/null");
    // If ffmpeg wrote nothing, imread returns an empty picture, which callers have to check for.
    cv::Mat picture = cv::imread(file, cv::IMREAD_COLOR);
    std::remove(file.c_str());
    return picture;
}

std::optional<PictureMap> VirtualDisplay::mapPicture(const std::string& window, int flags, int trackbars,
                                                      cv::Size picture) const {
    const std::string probeTitle = "rt probe " + std::to_string(::getpid());
    ProcessOptions options;
    options.args = {probeTitle, std::to_string(flags), std::to_string(trackbars), std::to_string(picture.width),
                    std::to_string(picture.height)};
    options.env = env();
    Process probe(RT_HIGHGUI_PROBE, options);
    const auto probeWindow = findWindow(probeTitle, kProbeWindowWait);
    if (!probeWindow) return std::nullopt;
    std::optional<PictureMap> map;
    // The window may still be laying itself out: look until the picture has settled.
    for (int attempt = 0; attempt < 20 && !map; ++attempt) {
        // Twenty tries with this pause allow at least four seconds before the method gives up with
        // nullopt.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const cv::Mat screen = screenshot();
        if (screen.empty()) continue;
        cv::Mat magenta;
        cv::inRange(screen, kProbeColour - cv::Scalar(8, 8, 8), kProbeColour + cv::Scalar(8, 8, 8), magenta);
        const cv::Rect found = cv::boundingRect(magenta);
        // Too little magenta means the probe is not fully drawn. A quarter of the area still
        // admits a picture shown at half size: 640 by 480 needs a box of 76800 pixels.
        if (found.area() < picture.area() / 4) continue;
        const cv::Rect probeRect = geometry(*probeWindow);
        const cv::Rect target = geometry(window);
        PictureMap m;
        // The picture's offset inside the probe is carried over to the real window, which holds
        // only if both are laid out alike. Magenta at (212, 148) in a probe at (200, 100) puts the
        // picture of a window at (500, 300) at (512, 348).
        m.origin = target.tl() + (found.tl() - probeRect.tl());
        m.scaleX = static_cast<double>(found.width) / picture.width;
        m.scaleY = static_cast<double>(found.height) / picture.height;
        map = m;
    }
    return map;
}

void VirtualDisplay::drag(const PictureMap& map, cv::Point from, cv::Point to) const {
    const cv::Point start = map.toScreen(from);
    // The whole drag is a single xdotool run, with pauses that give the program time to handle
    // each event.
    std::string command = "xdotool mousemove --sync " + std::to_string(start.x) + " " + std::to_string(start.y) +
                          " sleep 0.1 mousedown 1";
    for (int step = 1; step <= kDragSteps; ++step) {
        // Multiplying before the integer division makes the last step land exactly on to. For a
        // distance of 20, step 1 moves 2 and step 8 moves 20; dividing first would end at 16.
        const cv::Point p = map.toScreen(from + (to - from) * step / kDragSteps);
        command += " sleep 0.05 mousemove --sync " + std::to_string(p.x) + " " + std::to_string(p.y);
    }
    x(command + " sleep 0.1 mouseup 1");
}

void VirtualDisplay::dragToScreen(const PictureMap& map, cv::Point from, cv::Point screenTo) const {
    const cv::Point start = map.toScreen(from);
    // Only the start is mapped from picture coordinates; screenTo is used as it is and is reached
    // in one move.
    x("xdotool mousemove --sync " + std::to_string(start.x) + " " + std::to_string(start.y) +
      " sleep 0.1 mousedown 1 sleep 0.05 mousemove --sync " + std::to_string(screenTo.x) + " " +
      std::to_string(screenTo.y) + " sleep 0.1 mouseup 1");
}

void VirtualDisplay::click(const PictureMap& map, cv::Point at) const {
    const cv::Point p = map.toScreen(at);
    x("xdotool mousemove --sync " + std::to_string(p.x) + " " + std::to_string(p.y) + " sleep 0.1 click 1");
}

}  // namespace rt_test
