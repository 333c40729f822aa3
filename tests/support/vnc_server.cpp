#include "vnc_server.hpp"

#include "loopback.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

namespace rt_test {
namespace {

const char* const kGeometry = "1600x1200";
const char* const kDepth = "24";
constexpr auto kStart = std::chrono::seconds(10);

// vncpasswd -f turns the password on its input into the obfuscated file Xvnc reads.
bool writePasswordFile(const std::string& password, const std::string& file) {
    FILE* pipe = ::popen(("vncpasswd -f > '" + file + "'").c_str(), "w");
    if (pipe == nullptr) return false;
    std::fputs((password + "\n").c_str(), pipe);
    return ::pclose(pipe) == 0;
}

}  // namespace

VncServer::VncServer(const std::string& password) {
    std::string pattern = (std::filesystem::temp_directory_path() / "rt_vnc_XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) {
        error_ = "mkdtemp failed";
        return;
    }
    folder_ = name.data();
    const std::string passwordFile = folder_ + "/passwd";
    if (!writePasswordFile(password, passwordFile)) {
        error_ = "vncpasswd -f failed (tigervnc-tools)";
        return;
    }
    port_ = freePort(host_);
    ProcessOptions options;
    options.args = {"-displayfd", "1", "-geometry", kGeometry, "-depth", kDepth, "-localhost", "-rfbport",
                    std::to_string(port_), "-SecurityTypes", "VncAuth", "-rfbauth", passwordFile,
                    "-nolisten", "tcp", "-noreset"};
    server_ = std::make_unique<Process>("/usr/bin/Xvnc", options);
    if (!server_->waitForOutput("\n", kStart) || !server_->waitForError("Listening for VNC connections", kStart)) {
        error_ = "Xvnc did not start (tigervnc-standalone-server): " + server_->err();
        return;
    }
    std::string number = server_->out();
    number.erase(number.find_last_not_of("\r\n") + 1);
    display_ = ":" + number;
}

VncServer::~VncServer() {
    server_.reset();
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
}

Env VncServer::env() const {
    // Qt wants a private runtime folder, as a desktop session gives every user.
    const std::string runtime = "/tmp/rt-xdg-" + std::to_string(::getuid());
    ::mkdir(runtime.c_str(), 0700);
    return {{"DISPLAY", display_}, {"QT_QPA_PLATFORM", "xcb"}, {"XDG_RUNTIME_DIR", runtime}};
}

}  // namespace rt_test
