#pragma once
// A program's own page: every window the program opens (gui.*), with its newest
// picture, its trackbars as sliders, and mouse drags and keys sent back, served
// to browsers on one HTTP port. The page's files (web/page/) are built into the
// program.
//
// Safe by default: every request carries the run's token (given once in the
// URL, then kept by the browser as an HttpOnly, SameSite=Strict cookie) or gets
// 403; the Host must name the address served (also localhost or 127.0.0.1 when
// that is loopback), against DNS rebinding; input must come from the page's own
// origin. Bodies, pages and queued input are bounded, and the frame loop never
// waits on a browser: a picture is copied only while a page is open, encoded
// only when a page asks for it, and only the newest is kept.
//
// The state (windows, trackbars, the program's status lines) goes to each page
// as Server-Sent Events, which also say when a window has a newer picture; the
// page then fetches that window's newest JPEG. So a page holds one connection
// open whatever the number of windows, within the browser's six per host.

#include "input_queue.hpp"

#include <httplib.h>

#include <opencv2/core.hpp>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace web {

/// Pages open at once; one more gets 503.
inline constexpr int kMaxPages = 8;
/// The largest input body; input is a few dozen bytes.
inline constexpr std::size_t kMaxInputBytes = 4 * 1024;

class PageServer : public gui::Page {
public:
    /// title: the program's name, shown on the page.
    explicit PageServer(std::string title);
    ~PageServer() override;
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    /// Binds host:port (port 0: any free one) and serves on threads of its own;
    /// false, with a one-line reason in error, when it cannot.
    bool start(const std::string& host, int port, std::string* error);
    void stop();
    int port() const { return port_; }
    const std::string& host() const { return host_; }
    /// The address to open, with the token: the one place it is given.
    std::string url() const;
    /// True when host is a loopback address (127.x.y.z, localhost, ::1).
    static bool isLoopback(const std::string& host);

    /// The program's status lines (name, value), shown under the windows.
    void setStatus(const std::vector<std::pair<std::string, std::string>>& lines);
    /// Pages open now.
    int pages() const;

    // gui::Page
    void windowOpened(const std::string& window) override;
    void picture(const std::string& window, const cv::Mat& picture) override;
    void trackbar(const std::string& window, const std::string& name, int maximum, int position) override;
    void takeEvents(std::vector<gui::PageEvent>& events, std::chrono::steady_clock::time_point until) override;

private:
    struct Slider {
        std::string name;
        int maximum = 0;
        int position = 0;
    };
    struct Window {
        cv::Mat newest;               // the last picture given, copied while pages are open
        std::uint64_t sequence = 0;   // of newest
        std::vector<unsigned char> jpeg;
        std::uint64_t jpegSequence = 0;
        std::vector<Slider> sliders;
    };
    struct Drag {
        std::string window;
        int x = 0, y = 0;
    };

    void installRoutes();
    std::string stateJson(int page) const;  // with mutex_ held
    bool hostAllowed(const std::string& host) const;
    bool tokenGiven(const httplib::Request& request) const;
    void serveIndex(const httplib::Request& request, httplib::Response& response);
    void serveEvents(httplib::Response& response);
    void servePicture(const httplib::Request& request, httplib::Response& response);
    void serveInput(const httplib::Request& request, httplib::Response& response);
    void pageLeft(int page);
    void changed();  // with mutex_ held: one more version, pages woken

    const std::string title_;
    const std::string token_;
    std::string host_;
    int port_ = 0;
    httplib::Server server_;
    std::thread thread_;
    InputQueue input_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t version_ = 0;
    bool stopping_ = false;
    std::vector<std::string> order_;  // windows in the order opened
    std::map<std::string, Window> windows_;
    std::vector<std::pair<std::string, std::string>> status_;
    std::map<int, std::optional<Drag>> pages_;  // each open page and its drag under way
    int lastPage_ = 0;
};

}  // namespace web
