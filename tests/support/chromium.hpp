#pragma once
// Debian's Chromium, headless, as the browser of page tests: it loads a page,
// runs its scripts for a stretch of virtual time, and hands back the rendered
// DOM or a screenshot. Every run has a fresh profile folder (removed after),
// is bounded in time and is killed with everything it started.

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace rt_test {

/// The browser to use: RT_CHROMIUM when set, else "chromium" found on PATH.
std::optional<std::string> findChromium();

class HeadlessChromium {
public:
    /// budget: the virtual time the page's scripts run before the result is taken.
    explicit HeadlessChromium(std::string executable, std::chrono::milliseconds budget = std::chrono::seconds(2));

    /// The page's DOM after the budget, serialised; empty when the browser failed.
    std::string dumpDom(const std::string& url) const;
    /// A PNG of the page at width x height pixels after the budget; false when none was written.
    bool screenshot(const std::string& url, const std::string& pngPath, int width, int height) const;

    /// What the browser printed on standard error in its last run, for reports.
    const std::string& lastErrors() const { return lastErrors_; }

private:
    std::string run(const std::vector<std::string>& extraArgs, const std::string& url) const;

    std::string executable_;
    std::chrono::milliseconds budget_;
    mutable std::string lastErrors_;
};

class Process;

/// Headless Chromium driven through its DevTools protocol, over the pipe the
/// browser offers for it (--remote-debugging-pipe: no port, nothing on any
/// network), for tests that press, drag, touch and type as a user does. Each
/// tab is a session; pointer positions are CSS pixels of its viewport.
class DevToolsBrowser {
public:
    explicit DevToolsBrowser(const std::string& executable);
    ~DevToolsBrowser();  ///< ends the browser and everything it started
    DevToolsBrowser(const DevToolsBrowser&) = delete;
    DevToolsBrowser& operator=(const DevToolsBrowser&) = delete;

    /// A viewport: a desktop's, or a phone's with touch.
    struct Screen {
        int width = 1280;
        int height = 900;
        bool phone = false;  ///< mobile layout, device scale 2, touch events
    };
    /// A new tab showing url; its session, or "" when the browser failed.
    std::string open(const std::string& url, Screen screen);
    /// Closes the tab, as a user closing it does.
    void close(const std::string& session);

    /// One protocol command; its result, or null after an error or timeout.
    nlohmann::json call(const std::string& method, const nlohmann::json& params, const std::string& session = "",
                        std::chrono::milliseconds timeout = std::chrono::seconds(10));
    /// The value of a JavaScript expression in the tab (promises awaited); null on an error.
    nlohmann::json evaluate(const std::string& session, const std::string& expression);
    /// Evaluates until the expression is true; false when it is not within timeout.
    bool waitUntil(const std::string& session, const std::string& expression, std::chrono::milliseconds timeout);

    /// The left mouse button: pressed, moved with it held, released, at x, y.
    void mouse(const std::string& session, const std::string& type, double x, double y);
    /// One finger: "touchStart", "touchMove", "touchEnd" at x, y.
    void touch(const std::string& session, const std::string& type, double x, double y);
    /// A key pressed and released (key as the DOM names it, code its key code).
    void key(const std::string& session, const std::string& key, int code);

    /// A PNG of the tab's viewport into path; false when none was written.
    bool screenshot(const std::string& session, const std::string& path);

    /// What the browser has printed on standard error, for reports.
    std::string errors() const;

private:
    void readReplies();

    std::unique_ptr<Process> process_;
    int toBrowser_ = -1;
    int fromBrowser_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable replied_;
    std::map<int, nlohmann::json> replies_;
    std::map<std::string, std::string> targets_;  // session -> target
    int nextId_ = 0;
    std::string profile_;
};

}  // namespace rt_test
