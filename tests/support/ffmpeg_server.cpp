/*
 * Runs FFmpeg as a one-viewer HTTP camera and learns that it is ready from the kernel's socket
 * table. The constructor picks a free port, describes the test picture as a lavfi source and hands
 * both to a Process, which owns the running program. Waiting has to come before stop(), because
 * stop() destroys that Process.
 */
#include "ffmpeg_server.hpp"

#include "loopback.hpp"

#include <arpa/inet.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace rt_test {
namespace {

const char* const kTcpTable = "/proc/net/tcp";
const char* const kListenState = "0A";
constexpr auto kPollStep = std::chrono::milliseconds(20);

// The kernel's table of TCP sockets shows a listener without touching it.
bool listensOn(const std::string& host, int port) {
    in_addr address{};
    ::inet_pton(AF_INET, host.c_str(), &address);
    std::ostringstream wanted;
    wanted << std::uppercase << std::hex;
    wanted.width(8);
    wanted.fill('0');
    wanted << address.s_addr << ':';
    wanted.width(4);
    wanted << port;
    std::ifstream table(kTcpTable);
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (local == wanted.str() && state == kListenState) return true;
    }
    return false;
}

}  // namespace

// port_ is computed from host_, so host_ must stay declared before it in the class.
FfmpegMjpegServer::FfmpegMjpegServer(std::string path, int frames, cv::Size size, int fps, std::string host)
    : host_(std::move(host)), port_(freePort(host_)), path_(std::move(path)) {
    // At 320x240 the square is 64 pixels wide and high, with its corner at x=32, y=80.
    const std::string picture = "color=c=0x282828:size=" + std::to_string(size.width) + "x" +
                                std::to_string(size.height) + ":rate=" + std::to_string(fps) +
                                ",drawbox=x=" + std::to_string(size.width / 10) + ":y=" + std::to_string(size.height / 3) +
                                ":w=" + std::to_string(size.width / 5) + ":h=" + std::to_string(size.width / 5) +
                                ":color=0xFFC800@1:t=fill";
    ProcessOptions options;
    // Without -re FFmpeg would produce the pictures as fast as it can instead of at fps.
    options.args = {"-hide_banner", "-nostdin", "-loglevel", "error", "-re", "-f", "lavfi", "-i", picture,
                    "-frames:v", std::to_string(frames), "-q:v", "3", "-f", "mpjpeg", "-listen", "1", url()};
    options.closeStdin = true;
    ffmpeg_ = std::make_unique<Process>(RT_FFMPEG, options);
}

FfmpegMjpegServer::~FfmpegMjpegServer() = default;

bool FfmpegMjpegServer::waitUntilListening(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!listensOn(host_, port_)) {
        // Checked after the table, so a zero timeout still looks once; an FFmpeg that has ended
        // stops the wait early.
        if (std::chrono::steady_clock::now() >= deadline || !ffmpeg_->running()) return false;
        std::this_thread::sleep_for(kPollStep);
    }
    return true;
}

std::string FfmpegMjpegServer::url() const { return "http://" + host_ + ":" + std::to_string(port_) + path_; }

void FfmpegMjpegServer::stop() { ffmpeg_.reset(); }

// Empty after stop(), since the messages go with the Process.
std::string FfmpegMjpegServer::log() const { return ffmpeg_ ? ffmpeg_->err() : ""; }

}  // namespace rt_test
