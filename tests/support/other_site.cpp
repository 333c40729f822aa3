/*
 * Serves a fixed set of HTML pages from an httplib server on its own thread. The constructor binds
 * first and starts the thread only if that worked; the destructor stops the server before it joins
 * the thread.
 */
#include "other_site.hpp"

#include "loopback.hpp"

#include <httplib.h>

#include <chrono>

namespace rt_test {

OtherSite::OtherSite(std::map<std::string, std::string> pages)
    : host_(uniqueLoopbackAddress()), server_(std::make_unique<httplib::Server>()) {
    // Each handler keeps its own copy of the page, because pages is gone once the constructor
    // returns.
    for (const auto& [path, html] : pages)
        server_->Get(path, [html = html](const httplib::Request&, httplib::Response& response) {
            response.set_content(html, "text/html; charset=utf-8");
        });
    port_ = server_->bind_to_any_port(host_);
    // Without a port no thread starts and running() stays false.
    if (port_ <= 0) return;
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Bounds the wait for the accept loop to five seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!server_->is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

OtherSite::~OtherSite() {
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

std::string OtherSite::url(const std::string& path) const {
    return "http://" + host_ + ":" + std::to_string(port_) + path;
}

}  // namespace rt_test
