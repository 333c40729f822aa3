// robot_tracker's page in real headless Chromium, driven through its DevTools
// protocol as a user drives it: with no display at all (no DISPLAY,
// WAYLAND_DISPLAY or QT_QPA_PLATFORM), robot_sim as the camera and the robot.
// A mouse drag at a desktop's size and a finger's drag at a phone's size select
// the ball and the robot turns towards it; a slider moves the hue tracker's
// range and its mask changes on every page open; Esc and the End button end the
// program with the stop word; a tab closed mid-drag leaves no drag open.

#include "chromium.hpp"
#include "display.hpp"
#include "loopback.hpp"
#include "process.hpp"
#include "sim_process.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>

namespace {

using namespace sim_test;
using nlohmann::json;
using Screen = rt_test::DevToolsBrowser::Screen;

const std::vector<std::string> kNoScreen = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
const std::string kNotice =
    "no display (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM unset): running without windows; its windows are on "
    "its page (the page: line below): drag, slide and press keys there, Esc or End ends it; Ctrl+C ends it too\n";
const std::string kMenu =
    "1. color\n2. color histogram\n3. regular shape (Hough Transform)\n4. irregular shape (HOG Detector)\n"
    "5. feature detector (SURF Detector)\n6. phase correlation (FFT)\nyour selection: ";
constexpr auto kStartup = 20s;
constexpr auto kSettle = 20s;
constexpr int kInsetPercent = 15;  // of the ball's box, on each side: the selection holds its hue alone
constexpr int kDragSteps = 6;
const Screen kDesktop{1280, 900, false};
const Screen kPhone{390, 844, true};

// The picture a window shows on the page, as the page holds it: the box of its
// pixels near rgb (or all of them with none), where the picture sits in the
// viewport and its natural size.
const char* const kLook =
    R"((() => {
  const img = document.querySelector('figure[data-window="WINDOW"] img');
  if (!img || !(Number(img.dataset.shown) > 0)) return null;
  const c = document.createElement("canvas");
  c.width = img.naturalWidth; c.height = img.naturalHeight;
  const g = c.getContext("2d");
  g.drawImage(img, 0, 0);
  const d = g.getImageData(0, 0, c.width, c.height).data;
  const want = [RGB];
  let x0 = 1e9, y0 = 1e9, x1 = -1, y1 = -1, n = 0, bright = 0;
  for (let y = 0; y < c.height; ++y) for (let x = 0; x < c.width; ++x) {
    const i = (y * c.width + x) * 4;
    if (d[i] > 128) ++bright;
    if (Math.abs(d[i] - want[0]) < 40 && Math.abs(d[i + 1] - want[1]) < 40 && Math.abs(d[i + 2] - want[2]) < 40) {
      ++n; x0 = Math.min(x0, x); y0 = Math.min(y0, y); x1 = Math.max(x1, x); y1 = Math.max(y1, y);
    }
  }
  const box = img.getBoundingClientRect();
  return { n, x0, y0, x1, y1, bright: bright / (c.width * c.height), left: box.left, top: box.top,
           width: box.width, height: box.height, naturalWidth: c.width, naturalHeight: c.height };
})())";

std::string lookAt(std::string text, const std::string& window, const std::string& rgb) {
    text = std::regex_replace(text, std::regex("WINDOW"), window);
    return std::regex_replace(text, std::regex("RGB"), rgb);
}

struct Point {
    double x, y;
};

class TrackerPage : public ::testing::Test {
protected:
    void SetUp() override {
        const auto executable = rt_test::findChromium();
        ASSERT_TRUE(executable) << "chromium not found: scripts/install-deps.sh installs it, or set RT_CHROMIUM";
        executable_ = *executable;
        sim_ = std::make_unique<SimProcess>(std::vector<std::string>{"--scene", "ball", "--heading", "20"});
        ASSERT_TRUE(sim_->ready()) << sim_->process().err();
    }

    /// robot_tracker with no display (or on screen, when given), its page on a
    /// loopback address of its own; the page's URL.
    std::string startTracker(const std::string& choice, const rt_test::VirtualDisplay* screen = nullptr) {
        const std::string host = rt_test::uniqueLoopbackAddress();
        rt_test::ProcessOptions options;
        options.unsetEnv = kNoScreen;
        options.env = sim_->trackerEnv();
        if (screen != nullptr) {
            const rt_test::Env env = screen->env();
            options.env.insert(options.env.end(), env.begin(), env.end());
        }
        options.env.push_back({"PAGE_ADDRESS", host + ":" + std::to_string(rt_test::freePort(host))});
        options.stdinData = choice + "\n";
        tracker_ = std::make_unique<rt_test::Process>(ROBOT_TRACKER, options);
        // The whole line: it may come in pieces.
        const std::regex line("page: (http://[^ \n]+)\n");
        const auto deadline = std::chrono::steady_clock::now() + kStartup;
        while (std::chrono::steady_clock::now() < deadline) {
            std::smatch found;
            const std::string err = tracker_->err();
            if (std::regex_search(err, found, line)) return found[1].str();
            std::this_thread::sleep_for(20ms);
        }
        return {};
    }

    /// The ball's box on the histogram window's picture, once it shows.
    json findBall(rt_test::DevToolsBrowser& browser, const std::string& tab) {
        const std::string look = lookAt(kLook, "histogram", "255, 215, 20");
        json seen;
        const auto deadline = std::chrono::steady_clock::now() + kStartup;
        while (std::chrono::steady_clock::now() < deadline) {
            seen = browser.evaluate(tab, look);
            if (seen.is_object() && seen["n"].get<int>() > 100) return seen;
            std::this_thread::sleep_for(200ms);
        }
        return nullptr;
    }

    /// A point of the picture (its own pixels) where the page shows it.
    static Point onPage(const json& seen, double x, double y) {
        return {seen["left"].get<double>() + x * seen["width"].get<double>() / seen["naturalWidth"].get<double>(),
                seen["top"].get<double>() + y * seen["height"].get<double>() / seen["naturalHeight"].get<double>()};
    }
    static std::pair<Point, Point> insetDrag(const json& ball) {
        const double w = ball["x1"].get<double>() - ball["x0"].get<double>();
        const double h = ball["y1"].get<double>() - ball["y0"].get<double>();
        return {onPage(ball, ball["x0"].get<double>() + w * kInsetPercent / 100,
                       ball["y0"].get<double>() + h * kInsetPercent / 100),
                onPage(ball, ball["x1"].get<double>() - w * kInsetPercent / 100,
                       ball["y1"].get<double>() - h * kInsetPercent / 100)};
    }

    /// True once the robot has turned left since word number since.
    bool turnsLeft(size_t since) {
        const auto deadline = std::chrono::steady_clock::now() + kSettle;
        while (std::chrono::steady_clock::now() < deadline) {
            if (wordLetters(sim_->logWith("word"), since).find('l') != std::string::npos) return true;
            std::this_thread::sleep_for(200ms);
        }
        return false;
    }

    std::string executable_;
    std::unique_ptr<SimProcess> sim_;
    std::unique_ptr<rt_test::Process> tracker_;
};

// The histogram method learns the ball from a drag on its window, a mouse's at
// a desktop's size, a finger's on a phone's (where the page scales the picture down).
TEST_F(TrackerPage, ADragWithAMouseOrAFingerMakesTheRobotTurnTowardsTheBall) {
    for (const bool phone : {false, true}) {
        SCOPED_TRACE(phone ? "finger, phone size" : "mouse, desktop size");
        const size_t start = sim_->logWith("word").size();
        const std::string url = startTracker("2");
        ASSERT_FALSE(url.empty()) << tracker_->err();
        rt_test::DevToolsBrowser browser(executable_);
        const std::string tab = browser.open(url, phone ? kPhone : kDesktop);
        ASSERT_FALSE(tab.empty()) << browser.errors();
        const json ball = findBall(browser, tab);
        ASSERT_TRUE(ball.is_object()) << "the histogram window does not show on the page";
        if (phone) {
            EXPECT_LT(ball["width"].get<double>(), ball["naturalWidth"].get<double>()) << "scaled to fit";
        }

        ASSERT_TRUE(sim_->waitForLog("word", start + 1, kStartup));
        const size_t before = sim_->logWith("word").size();
        EXPECT_EQ(wordLetters(sim_->logWith("word"), start).find_first_not_of('z'), std::string::npos)
            << "stopped until then";
        const auto [from, to] = insetDrag(ball);
        if (phone) {
            browser.touch(tab, "touchStart", from.x, from.y);
            for (int i = 1; i <= kDragSteps; ++i)
                browser.touch(tab, "touchMove", from.x + (to.x - from.x) * i / kDragSteps,
                              from.y + (to.y - from.y) * i / kDragSteps);
            browser.touch(tab, "touchEnd", to.x, to.y);
        } else {
            browser.mouse(tab, "mousePressed", from.x, from.y);
            for (int i = 1; i <= kDragSteps; ++i)
                browser.mouse(tab, "mouseMoved", from.x + (to.x - from.x) * i / kDragSteps,
                              from.y + (to.y - from.y) * i / kDragSteps);
            browser.mouse(tab, "mouseReleased", to.x, to.y);
        }
        EXPECT_TRUE(turnsLeft(before)) << wordLetters(sim_->logWith("word"), before);
        const std::string lastWord = R"(document.querySelector('[data-status="last word"]').textContent)";
        EXPECT_TRUE(browser.waitUntil(tab, lastWord + " === \"pl\"", 10s))
            << "the page shows the words sent";
        EXPECT_TRUE(browser.waitUntil(
            tab, R"(/^connected/.test(document.querySelector('[data-status="robot link"]').textContent))", 5s));
        // Kept as a test artefact: the page while it tracks (docs/ shows one).
        std::filesystem::create_directories(RT_ARTEFACT_DIR);
        EXPECT_TRUE(browser.screenshot(tab, std::string(RT_ARTEFACT_DIR) + "/robot_tracker_page" +
                                                (phone ? "_phone" : "") + ".png"));
        tracker_->terminate();
        EXPECT_EQ(tracker_->wait(10s), 0) << tracker_->err();
    }
}

// A tab closed in the middle of a drag: the program gets the release at the
// last point, takes the selection and steers; it is never left inside a drag.
TEST_F(TrackerPage, ATabClosedMidDragLeavesNoDragOpen) {
    const std::string url = startTracker("2");
    ASSERT_FALSE(url.empty()) << tracker_->err();
    rt_test::DevToolsBrowser browser(executable_);
    const std::string tab = browser.open(url, kDesktop);
    const json ball = findBall(browser, tab);
    ASSERT_TRUE(ball.is_object()) << browser.errors();
    const size_t before = sim_->logWith("word").size();
    const auto [from, to] = insetDrag(ball);
    browser.mouse(tab, "mousePressed", from.x, from.y);
    for (int i = 1; i <= kDragSteps; ++i)
        browser.mouse(tab, "mouseMoved", from.x + (to.x - from.x) * i / kDragSteps,
                      from.y + (to.y - from.y) * i / kDragSteps);
    ASSERT_TRUE(browser.waitUntil(tab, R"(document.querySelector("img.picture").dataset.dragging === "true")", 5s));
    std::this_thread::sleep_for(500ms);  // the moves have reached the program
    browser.close(tab);
    EXPECT_TRUE(turnsLeft(before)) << wordLetters(sim_->logWith("word"), before);
}

// The hue tracker's "max hue" moved to 0 on one page: its range holds no hue,
// so the mask becomes the whole picture; the other page open shows the slider
// moved, and both keep showing pictures. With no display, and with the
// windows open on a screen too (the page then moves the window's trackbar).
TEST_F(TrackerPage, ASliderMovedOnOnePageChangesTheMaskAndShowsOnTheOther) {
    for (const bool onScreen : {false, true}) {
        SCOPED_TRACE(onScreen ? "windows on a screen too" : "no display");
        std::optional<rt_test::VirtualDisplay> screen;
        if (onScreen) {
            screen.emplace();
            ASSERT_TRUE(screen->ok()) << "Xvfb did not start";
        }
        const std::string url = startTracker("1", screen ? &*screen : nullptr);
        ASSERT_FALSE(url.empty()) << tracker_->err();
        rt_test::DevToolsBrowser browser(executable_);
        const std::string first = browser.open(url, kDesktop);
        const std::string second = browser.open(url, kPhone);
        const std::string look = lookAt(kLook, "color", "255, 255, 255");
        for (const std::string& tab : {first, second})
            ASSERT_TRUE(browser.waitUntil(tab, look + " !== null", kStartup)) << "the mask does not show";
        const json before = browser.evaluate(first, look);
        EXPECT_LT(before["bright"].get<double>(), 0.2) << "the ball alone";
        const std::string slider = R"(document.querySelector('input[aria-label="max hue"]'))";
        ASSERT_EQ(browser.evaluate(first, slider + ".value"), "34");
        ASSERT_EQ(browser.evaluate(first, slider + ".max"), "180");

        const std::string middleLeft =
            "(() => { const r = " + slider +
            ".getBoundingClientRect(); return {x: r.left, y: r.top + r.height / 2}; })()";
        const json box = browser.evaluate(first, middleLeft);
        ASSERT_TRUE(box.is_object());
        browser.mouse(first, "mousePressed", box["x"].get<double>(), box["y"].get<double>());
        browser.mouse(first, "mouseReleased", box["x"].get<double>(), box["y"].get<double>());

        EXPECT_TRUE(browser.waitUntil(first, look + ".bright > 0.8", 10s)) << browser.evaluate(first, look).dump();
        EXPECT_TRUE(browser.waitUntil(second, slider + ".value === \"0\"", 10s)) << "the other page shows the change";
        EXPECT_TRUE(browser.waitUntil(second, look + ".bright > 0.8", 10s)) << "and the new mask";
        const std::string shown = R"(Number(document.querySelector('figure[data-window="bgr"] img').dataset.shown))";
        const json a = browser.evaluate(first, shown), b = browser.evaluate(second, shown);
        EXPECT_TRUE(browser.waitUntil(first, shown + " > " + a.dump(), 5s)) << "pictures keep coming to both pages";
        EXPECT_TRUE(browser.waitUntil(second, shown + " > " + b.dump(), 5s));
        tracker_->terminate();
        EXPECT_EQ(tracker_->wait(10s), 0) << tracker_->err();
    }
}

// Esc typed on the page, or its End button, ends the program as Esc in a
// window does: the stop word last, exit 0, the console texts as ever.
TEST_F(TrackerPage, EscOrTheEndButtonEndsTheProgramWithTheStopWord) {
    for (const bool button : {false, true}) {
        SCOPED_TRACE(button ? "End button" : "Esc");
        const std::string url = startTracker("1");
        ASSERT_FALSE(url.empty()) << tracker_->err();
        rt_test::DevToolsBrowser browser(executable_);
        const std::string tab = browser.open(url, kDesktop);
        ASSERT_TRUE(browser.waitUntil(tab, "Number(document.body.dataset.page) > 0", kStartup)) << browser.errors();
        ASSERT_TRUE(sim_->waitForLog("word", 1, kStartup));
        if (button) {
            const json end = browser.evaluate(
                tab, R"((() => { const r = document.getElementById("end").getBoundingClientRect();
                             return {x: r.left + r.width / 2, y: r.top + r.height / 2}; })())");
            browser.mouse(tab, "mousePressed", end["x"].get<double>(), end["y"].get<double>());
            browser.mouse(tab, "mouseReleased", end["x"].get<double>(), end["y"].get<double>());
        } else {
            browser.key(tab, "Escape", 27);
        }
        ASSERT_EQ(tracker_->wait(10s), 0) << tracker_->err();
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(sim_->logWith("word").back()["word"], "pz");
        EXPECT_EQ(tracker_->out().rfind(kMenu + "video resolution: 640 x 480\nconnected to ", 0), 0u)
            << tracker_->out();
        // The no-screen line points at the page; the page line is the only place the token appears.
        const std::string err = tracker_->err();
        EXPECT_EQ(err.rfind(kNotice + "page: http://", 0), 0u) << err;
        const std::string token = url.substr(url.find("token=") + 6);
        EXPECT_EQ(token.size(), 32u);
        EXPECT_EQ(err.find(token), err.rfind(token));
        EXPECT_EQ(tracker_->out().find(token), std::string::npos);
    }
}

// With PAGE_ADDRESS unset and no display the page goes to 127.0.0.1:8090 (or,
// where another program has that port, one line says so); a taken port costs
// the page only: the robot still steers.
TEST_F(TrackerPage, ByDefaultOnLoopbackAndATakenPortLeavesTheRobotSteering) {
    for (const bool taken : {false, true}) {
        SCOPED_TRACE(taken ? "a taken port" : "the default");
        rt_test::ProcessOptions options;
        options.unsetEnv = kNoScreen;
        options.unsetEnv.push_back("PAGE_ADDRESS");
        options.env = sim_->trackerEnv();
        if (taken) options.env.push_back({"PAGE_ADDRESS", sim_->host() + ":" + std::to_string(sim_->cameraPort())});
        options.stdinData = "1\n";
        const size_t before = sim_->logWith("word").size();
        rt_test::Process tracker(ROBOT_TRACKER, options);
        ASSERT_TRUE(sim_->waitForLog("word", before + kRestWords, kStartup)) << tracker.err();
        tracker.terminate();
        ASSERT_EQ(tracker.wait(10s), 0) << tracker.err();
        const std::string err = tracker.err();
        const std::regex served("page: http://127\\.0\\.0\\.1:8090/\\?token=[0-9a-f]{32}\n");
        const std::regex refused("page: cannot listen on ([0-9.]+):([0-9]+) \\([^\n]*\\); running on without the "
                                 "page\nno display [^\n]*see docs/headless.md to watch it over VNC\n");
        if (taken) {
            EXPECT_TRUE(std::regex_match(err, refused)) << err;
        } else {
            const bool pointsAtThePage =
                err.rfind(kNotice, 0) == 0 && std::regex_match(err.substr(kNotice.size()), served);
            EXPECT_TRUE(pointsAtThePage || std::regex_match(err, refused)) << err;
        }
    }
}

// A PAGE_ADDRESS that is no address ends the program at once with one line, as
// a malformed camera or robot address does; nothing is served, no menu shown.
TEST_F(TrackerPage, AMalformedPageAddressIsOneLineAndExitMinusOne) {
    rt_test::ProcessOptions options;
    options.unsetEnv = kNoScreen;
    options.env = sim_->trackerEnv();
    options.env.push_back({"PAGE_ADDRESS", "8090"});
    options.stdinData = "1\n";
    rt_test::Process tracker(ROBOT_TRACKER, options);
    ASSERT_EQ(tracker.wait(10s), 255);
    EXPECT_EQ(tracker.err(), "PAGE_ADDRESS=8090: expected host:port (such as 127.0.0.1:8090 or 0.0.0.0:8090) or off\n");
    EXPECT_EQ(tracker.out(), "");
}

// camera_tool gets the same page through gui.*: its network camera's window,
// live, with no display, and Esc on the page ends the view with exit 0.
TEST_F(TrackerPage, CameraToolShowsItsWindowOnThePageAndEscEndsIt) {
    const std::string host = rt_test::uniqueLoopbackAddress();
    rt_test::ProcessOptions options;
    options.unsetEnv = kNoScreen;
    options.env = {{"CAMERA_ADDRESS", sim_->host() + ":" + std::to_string(sim_->cameraPort())},
                   {"PAGE_ADDRESS", host + ":" + std::to_string(rt_test::freePort(host))}};
    options.stdinData = "2\n";
    tracker_ = std::make_unique<rt_test::Process>(CAMERA_TOOL, options);
    const std::regex line("page: (http://[^ \n]+)\n");
    std::smatch found;
    std::string err;
    const auto deadline = std::chrono::steady_clock::now() + kStartup;
    while (!std::regex_search(err = tracker_->err(), found, line) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_FALSE(found.empty()) << err;
    rt_test::DevToolsBrowser browser(executable_);
    const std::string tab = browser.open(found[1].str(), kDesktop);
    const std::string shown =
        R"(Number(document.querySelector('figure[data-window="wifi camera"] img')?.dataset.shown))";
    ASSERT_TRUE(browser.waitUntil(tab, shown + " > 0", kStartup)) << browser.errors();
    ASSERT_TRUE(browser.waitUntil(tab, shown + " > 5", 5s)) << "the picture is live";
    browser.key(tab, "Escape", 27);
    EXPECT_EQ(tracker_->wait(10s), 0) << tracker_->err();
    EXPECT_NE(tracker_->out().find("video resolution: 640 x 480"), std::string::npos) << tracker_->out();
}

}  // namespace
