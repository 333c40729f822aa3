#pragma once
// The simulator's log for tests and for watching a closed loop: one line per
// event, "t=SECONDS" first, then key=value fields. Safe to call from any thread;
// every line is flushed as it is written, so a reader sees it at once.

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace sim {

class EventLog {
public:
    EventLog();

    /// Starts writing to path ("-" is standard output); false with a reason otherwise.
    bool open(const std::string& path, std::string* error);
    bool enabled() const { return file_ != nullptr; }

    /// Writes "t=<seconds since start> " + fields and a line end; nothing when not open.
    void write(const std::string& fields);

    /// Seconds since start: the clock of every line's "t=".
    double seconds() const;

private:
    struct FileCloser {
        void operator()(std::FILE* file) const;
    };

    std::chrono::steady_clock::time_point start_;
    std::mutex mutex_;
    std::unique_ptr<std::FILE, FileCloser> owned_;
    std::FILE* file_ = nullptr;
};

}  // namespace sim
