#pragma once
// A VNC screen for tests, started as docs/headless.md starts one for a robot with no
// monitor: TigerVNC's Xvnc, a password file made with vncpasswd -f, VNC
// authentication only, listening on loopback only, and no window manager.

#include "process.hpp"

#include <memory>
#include <string>

namespace rt_test {

class VncServer {
public:
    /// Starts Xvnc on a free display and a free port of 127.0.0.1, asking for password.
    explicit VncServer(const std::string& password);
    ~VncServer();  ///< stops the server and removes the password file
    VncServer(const VncServer&) = delete;
    VncServer& operator=(const VncServer&) = delete;

    /// False when Xvnc did not start (error() says why).
    bool ok() const { return !display_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& display() const { return display_; }
    const std::string& host() const { return host_; }
    int port() const { return port_; }
    /// DISPLAY and the Qt platform for a program that should open its windows here.
    Env env() const;

private:
    std::string folder_;  // holds the password file
    std::string host_ = "127.0.0.1";
    int port_ = 0;
    std::unique_ptr<Process> server_;
    std::string display_;
    std::string error_;
};

}  // namespace rt_test
