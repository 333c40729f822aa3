/*
 * Writes timestamped event lines to standard output or a file, and drops them while nothing is
 * open. Times count from construction, not from open.
 */
#include "event_log.hpp"

#include "printable_text.hpp"

#include <cerrno>
#include <cstring>

namespace sim {

void EventLog::FileCloser::operator()(std::FILE* file) const { std::fclose(file); }

EventLog::EventLog() : start_(std::chrono::steady_clock::now()) {}

bool EventLog::open(const std::string& path, std::string* error) {
    if (path == "-") {
        file_ = stdout;
        return true;
    }
    // Only a file opened here is owned. Standard output is merely pointed to by file_, so
    // destruction never closes it.
    owned_.reset(std::fopen(path.c_str(), "w"));
    if (!owned_) {
        if (error) *error = "cannot write the log " + text::printable(path) + ": " + std::strerror(errno);
        return false;
    }
    file_ = owned_.get();
    return true;
}

double EventLog::seconds() const {
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
    return elapsed.count();
}

void EventLog::write(const std::string& fields) {
    if (file_ == nullptr) return;
    // Taken before the lock, so waiting for another thread's line does not shift the time.
    const double t = seconds();
    const std::lock_guard<std::mutex> lock(mutex_);
    std::fprintf(file_, "t=%.3f %s\n", t, fields.c_str());
    std::fflush(file_);
}

}  // namespace sim
