#pragma once
// Another web site for browser tests: fixed HTML pages served on a loopback
// address of its own, so that a page loaded from it has an origin of its own,
// as a site a user has open in another tab would.

#include <map>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace rt_test {

class OtherSite {
public:
    /// Serves each path's HTML at a fresh loopback address and a free port.
    explicit OtherSite(std::map<std::string, std::string> pages);
    ~OtherSite();
    OtherSite(const OtherSite&) = delete;
    OtherSite& operator=(const OtherSite&) = delete;

    bool running() const { return port_ > 0; }
    /// http://host:port + path.
    std::string url(const std::string& path) const;

private:
    std::string host_;
    int port_ = 0;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
};

}  // namespace rt_test
