#pragma once
// robot_sim as a process for tests: started on a loopback address of its own
// with a log file, and the means to read that log and to talk to its ports.

#include "loopback.hpp"
#include "process.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sim_test {

using namespace std::chrono_literals;

inline constexpr auto kStartup = 10s;

/// One line of the simulator's log: its time and its key=value fields (a word
/// without "=" is a key with an empty value).
struct LogLine {
    double t = 0;
    std::map<std::string, std::string> fields;
    bool has(const std::string& key) const { return fields.count(key) != 0; }
    const std::string& operator[](const std::string& key) const { return fields.at(key); }
    double number(const std::string& key) const { return std::stod(fields.at(key)); }
};

/// A simulator log (--log FILE) as written so far.
std::vector<LogLine> readLog(const std::string& path);

/// Stop words in a row, about a second at 25 a second, that count as a robot at rest.
inline constexpr size_t kRestWords = 25;

/// True when the word log, counted from since, ends in kRestWords stop words.
bool standsStill(const std::vector<LogLine>& words, size_t since = 0);

/// The command letters of the words from since on ("llllzz..."), for reports.
std::string wordLetters(const std::vector<LogLine>& words, size_t since = 0);

class SimProcess {
public:
    /// Starts robot_sim on a fresh loopback address and a free camera port, with
    /// the log on; waits until both servers listen. Check ready() before use.
    explicit SimProcess(std::vector<std::string> args = {}, rt_test::Env env = {});
    ~SimProcess();  ///< stops the program and removes its log
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool ready() const { return ready_; }
    rt_test::Process& process() { return *process_; }
    const std::string& host() const { return host_; }
    int cameraPort() const { return cameraPort_; }
    int controllerPort() const { return 4001; }
    std::string streamUrl(const std::string& path = "/mjpg/video.mjpg") const;
    /// CAMERA_ADDRESS and ROBOT_HOST that point robot_tracker at this simulator.
    rt_test::Env trackerEnv() const;
    /// robot_tracker's options against this simulator: trackerEnv(), its windows
    /// drawn off screen, and choice typed at its menu.
    rt_test::ProcessOptions offscreenTrackerOptions(const std::string& choice) const;

    /// The log as written so far.
    std::vector<LogLine> log() const;
    /// The log lines that have key, as written so far.
    std::vector<LogLine> logWith(const std::string& key) const;
    /// Waits until at least count lines with key are in the log; false on timeout.
    bool waitForLog(const std::string& key, size_t count, std::chrono::milliseconds timeout) const;

private:
    std::string host_;
    int cameraPort_ = 0;
    std::string logPath_;
    std::unique_ptr<rt_test::Process> process_;
    bool ready_ = false;
};

/// A plain TCP client for poking at the simulator's ports.
class TcpClient {
public:
    /// Connects to host:port; receiveBuffer > 0 shrinks the receive buffer first
    /// (a client that stops reading then stalls the sender soon).
    TcpClient(const std::string& host, int port, int receiveBuffer = 0);
    ~TcpClient();
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    bool connected() const { return fd_ >= 0; }
    bool send(const std::string& bytes);
    /// Up to max bytes that arrive within timeout.
    std::string receive(size_t max, std::chrono::milliseconds timeout);
    /// Bytes until the connection closes or timeout passes.
    std::string receiveAll(std::chrono::milliseconds timeout);
    /// Closes with a reset instead of an orderly end, as a crashed peer does.
    void reset();
    void close();

private:
    int fd_ = -1;
};

}  // namespace sim_test
