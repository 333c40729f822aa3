/*
 * Accepts TCP clients on a background thread and gathers what they send in one string that tests
 * can read or wait on. Only run() appends to bytes_, under mutex_, and it notifies changed_ after
 * each append or accept so that the waits look again. The client descriptor, stop flag and
 * connection count are atomics because the test's thread uses them too. listen() starts the thread
 * and stop() joins it, so restart() is one after the other, with bytes_ left alone.
 */
#include "tcp_listener.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>

namespace rt_test {
namespace {
// Bounds how long run() takes to notice stopping_ or a dropped client when no traffic wakes it.
constexpr int kPollMs = 20;
constexpr int kSmallReceiveBuffer = 4096;
constexpr size_t kReadChunk = 4096;
}  // namespace

RecordingListener::RecordingListener(std::string host, int port, bool readBytes)
    : host_(std::move(host)), port_(port), readBytes_(readBytes) {
    // The result is dropped: a caller learns of a failure from listening().
    listen();
}

RecordingListener::~RecordingListener() { stop(); }

bool RecordingListener::listen() {
    // Not inherited by the program under test, which would keep listening for us after stop().
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Lets restart() bind the same port while closed connections from before still linger in
    // TIME_WAIT.
    const int on = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    if (!readBytes_) {
        // Inherited by accepted sockets: a hung controller's buffer fills soon.
        ::setsockopt(listenFd_, SOL_SOCKET, SO_RCVBUF, &kSmallReceiveBuffer, sizeof(kSmallReceiveBuffer));
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port_));
    ::inet_pton(AF_INET, host_.c_str(), &address.sin_addr);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listenFd_, 4) != 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    // stop() left this true; run() would leave its loop at once if it were not cleared before the
    // thread starts.
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
    return true;
}

void RecordingListener::stop() {
    stopping_ = true;
    // The thread polls listenFd_, so it must end before that descriptor is closed. A second
    // stop(), as from the destructor, finds nothing to join.
    if (thread_.joinable()) thread_.join();
    // Listening ends first: a client that sees its connection close finds nobody to reconnect to.
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
    closeClient();
}

bool RecordingListener::restart() {
    stop();
    return listen();
}

void RecordingListener::run() {
    char buffer[kReadChunk];
    while (!stopping_) {
        const int client = clientFd_;
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {client, POLLIN, 0}};
        // With readBytes_ false the client is not polled at all: its bytes pile up in the kernel,
        // and its hang-up goes unnoticed until closeClient().
        const int count = (client >= 0 && readBytes_) ? 2 : 1;
        if (::poll(fds, static_cast<nfds_t>(count), kPollMs) <= 0) continue;
        if ((fds[0].revents & POLLIN) && client < 0) {
            clientFd_ = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            ++connections_;
            changed_.notify_all();
        }
        if (count == 2 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t n = ::recv(client, buffer, sizeof(buffer), 0);
            // Zero is the peer's orderly close, a negative result an error; both free the slot for
            // the next client.
            if (n <= 0) {
                closeClient();
                continue;
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                bytes_.append(buffer, static_cast<size_t>(n));
            }
            changed_.notify_all();
        }
    }
}

void RecordingListener::closeClient() {
    // The exchange gives the descriptor to one caller only, so run() and a test that close
    // together close it once.
    const int client = clientFd_.exchange(-1);
    if (client >= 0) ::close(client);
}

std::string RecordingListener::bytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
}

size_t RecordingListener::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_.size();
}

bool RecordingListener::waitForBytes(size_t n, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return bytes_.size() >= n; });
}

bool RecordingListener::waitForSuffix(const std::string& suffix, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        // The size test comes first, since the unsigned subtraction would wrap on fewer bytes than
        // the suffix has.
        return bytes_.size() >= suffix.size() && bytes_.compare(bytes_.size() - suffix.size(), suffix.size(), suffix) == 0;
    });
}

bool RecordingListener::waitForConnection(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return connections_ > 0; });
}

std::string describeWords(const std::string& bytes) {
    std::map<std::string, int> counts;
    // Counts by the first two characters and leaves out the third. The 8 bytes "pz\rpz\rab" give
    // "8 bytes: pzx2 (not whole words)".
    for (size_t i = 0; i + 3 <= bytes.size(); i += 3) ++counts[bytes.substr(i, 2)];
    std::string text = std::to_string(bytes.size()) + " bytes:";
    for (const auto& [word, n] : counts) text += " " + word + "x" + std::to_string(n);
    if (bytes.size() % 3 != 0) text += " (not whole words)";
    return text;
}

}  // namespace rt_test
