#pragma once
// A robot controller stand-in for tests: accepts one connection at a time on
// host:port and records every byte it is sent.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace rt_test {

class RecordingListener {
public:
    /// Listens on host:port; with readBytes false it accepts but never reads,
    /// like a controller that has hung (its receive buffer is kept small).
    explicit RecordingListener(std::string host, int port = 4001, bool readBytes = true);
    ~RecordingListener();
    RecordingListener(const RecordingListener&) = delete;
    RecordingListener& operator=(const RecordingListener&) = delete;

    bool listening() const { return listenFd_ >= 0; }
    const std::string& host() const { return host_; }
    std::string bytes() const;
    size_t size() const;
    int connections() const { return connections_; }
    /// True once at least n bytes have arrived.
    bool waitForBytes(size_t n, std::chrono::milliseconds timeout);
    /// True once the received bytes end with suffix.
    bool waitForSuffix(const std::string& suffix, std::chrono::milliseconds timeout);
    bool waitForConnection(std::chrono::milliseconds timeout);
    /// Closes the current connection, as a controller that drops its client.
    void closeClient();
    /// Closes the connection and stops listening, as a controller that is switched off.
    void stop();
    /// Listens again on the same address, as the controller back on; the bytes
    /// received so far are kept.
    bool restart();

private:
    bool listen();
    void run();

    std::string host_;
    int port_;
    bool readBytes_;
    int listenFd_ = -1;
    std::atomic<int> clientFd_{-1};
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::string bytes_;
    std::thread thread_;
};

/// The bytes split into three-byte words, for messages in failed assertions.
std::string describeWords(const std::string& bytes);

}  // namespace rt_test
