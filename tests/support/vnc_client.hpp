#pragma once
// A real VNC client for tests (libvncclient): connects with a password, keeps a
// copy of the remote screen, and sends the pointer and keys a user's viewer
// would send.

#include <opencv2/core.hpp>

#include <chrono>
#include <cstdint>
#include <string>

struct _rfbClient;

namespace rt_test {

class VncClient {
public:
    /// Connects to host:port and answers VNC authentication with password.
    VncClient(const std::string& host, int port, const std::string& password);
    ~VncClient();
    VncClient(const VncClient&) = delete;
    VncClient& operator=(const VncClient&) = delete;

    /// False when the connection or the authentication failed; error() then
    /// holds what the library said.
    bool ok() const { return client_ != nullptr; }
    const std::string& error() const { return error_; }

    /// Takes in the server's screen updates for span.
    void update(std::chrono::milliseconds span);
    /// The screen as last updated, BGR.
    cv::Mat screen() const;

    /// Moves the pointer to at, with the left button held or not.
    void pointer(cv::Point at, bool leftDown);
    /// Presses the left button at from, moves in steps to to and releases there.
    void drag(cv::Point from, cv::Point to);
    /// Presses and releases the key (an X keysym, as RFB key events carry).
    void key(std::uint32_t keysym);

private:
    _rfbClient* client_ = nullptr;
    std::string password_;
    std::string error_;
};

}  // namespace rt_test
