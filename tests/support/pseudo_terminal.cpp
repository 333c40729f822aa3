#include "pseudo_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

namespace rt_test {
namespace {
constexpr int kPollMs = 20;
constexpr size_t kReadChunk = 4096;
constexpr size_t kFillChunk = 1024;

// What a terminal looks like before anyone configures it, plus OCRNL so that
// a word's carriage return would arrive as a line feed.
void makeCooked(int fd) {
    termios mode{};
    ::tcgetattr(fd, &mode);
    mode.c_lflag |= ICANON | ECHO | ISIG;
    mode.c_oflag |= OPOST | ONLCR | OCRNL;
    mode.c_iflag |= ICRNL;
    ::tcsetattr(fd, TCSANOW, &mode);
}
}  // namespace

PseudoTerminal::PseudoTerminal(bool readBytes) : readBytes_(readBytes) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) return;
    const char* name = ::ptsname(master_);
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 || name == nullptr) return;
    slavePath_ = name;
    slave_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave_ < 0) return;
    makeCooked(slave_);
    thread_ = std::thread([this] { run(); });
}

PseudoTerminal::~PseudoTerminal() { close(); }

void PseudoTerminal::run() {
    char buffer[kReadChunk];
    while (!stopping_) {
        if (!readBytes_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
            continue;
        }
        pollfd fd{master_, POLLIN, 0};
        if (::poll(&fd, 1, kPollMs) <= 0 || !(fd.revents & POLLIN)) continue;
        const ssize_t n = ::read(master_, buffer, sizeof(buffer));
        if (n <= 0) continue;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            bytes_.append(buffer, static_cast<size_t>(n));
        }
        changed_.notify_all();
    }
}

void PseudoTerminal::close() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
    slave_ = master_ = -1;
}

std::string PseudoTerminal::bytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
}

size_t PseudoTerminal::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_.size();
}

bool PseudoTerminal::waitForBytes(size_t n, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return bytes_.size() >= n; });
}

termios PseudoTerminal::mode() const {
    termios mode{};
    ::tcgetattr(slave_, &mode);
    return mode;
}

size_t PseudoTerminal::fill() {
    const std::string chunk(kFillChunk, 'x');
    size_t total = 0;
    for (;;) {
        const ssize_t n = ::write(slave_, chunk.data(), chunk.size());
        if (n <= 0) break;
        total += static_cast<size_t>(n);
    }
    return total;
}

DevicePath::DevicePath() {
    char folder[] = "/tmp/rt-device-XXXXXX";
    if (::mkdtemp(folder) != nullptr) folder_ = folder;
    path_ = folder_ + "/ttyROBOT";
}

DevicePath::~DevicePath() {
    remove();
    if (!folder_.empty()) ::rmdir(folder_.c_str());
}

void DevicePath::pointAt(const PseudoTerminal& terminal) {
    const std::string next = path_ + ".next";
    ::unlink(next.c_str());
    // Renamed into place, so the path never names nothing on the way.
    if (::symlink(terminal.slavePath().c_str(), next.c_str()) == 0) ::rename(next.c_str(), path_.c_str());
}

void DevicePath::remove() { ::unlink(path_.c_str()); }

}  // namespace rt_test
