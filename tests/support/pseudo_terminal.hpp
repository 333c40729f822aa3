#pragma once
// A serial robot stand-in for tests: a pseudo-terminal whose master the test holds
// and records, while the program under test opens the slave path as its device.

#include <termios.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace rt_test {

class PseudoTerminal {
public:
    /// Opens a pair. The slave starts in the mode a terminal has at login (echo,
    /// lines, carriage return turned into line feed on output), so only a program
    /// that sets it raw gets its bytes through unchanged. With readBytes false the
    /// master never reads, like a board that has hung.
    explicit PseudoTerminal(bool readBytes = true);
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool ok() const { return master_ >= 0 && slave_ >= 0; }
    /// The device the program opens, /dev/pts/N.
    const std::string& slavePath() const { return slavePath_; }
    std::string bytes() const;
    size_t size() const;
    bool waitForBytes(size_t n, std::chrono::milliseconds timeout);
    /// The slave's mode as the program left it (the fixture keeps the slave open too).
    termios mode() const;
    /// Writes into the slave's output until the pair holds no more, as a program
    /// that has sent far more than a hung board took; returns the bytes written.
    size_t fill();
    /// From now on the master reads (and records) what the program sent.
    void startReading() { readBytes_ = true; }
    /// Closes both ends the fixture holds: the device has gone, as a pulled cable.
    void close();

private:
    void run();

    std::atomic<bool> readBytes_;
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::string bytes_;
    std::thread thread_;
};

/// A device path of the test's own (a symbolic link in a fresh folder) that the
/// test points at one pseudo-terminal after another: how a USB board that is
/// pulled and plugged in again comes back under the same name.
class DevicePath {
public:
    DevicePath();
    ~DevicePath();
    DevicePath(const DevicePath&) = delete;
    DevicePath& operator=(const DevicePath&) = delete;

    const std::string& path() const { return path_; }
    void pointAt(const PseudoTerminal& terminal);
    /// No device at the path any more.
    void remove();

private:
    std::string folder_;
    std::string path_;
};

}  // namespace rt_test
