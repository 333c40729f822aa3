#pragma once
// What pages' users do, handed from the server's threads to the main thread,
// which takes it inside gui::waitKey. Bounded: a page that sends faster than
// the program takes gets refused, never a queue that grows; a run of pointer
// moves in one window keeps only its newest (as a busy window system does), so
// a drag's press and release are never what is lost.

#include "gui.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

namespace web {

class InputQueue {
public:
    static constexpr std::size_t kDefaultCapacity = 256;
    explicit InputQueue(std::size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

    /// Adds event, or merges a pointer move into the move before it; false
    /// (nothing added) when the queue is full.
    bool push(const gui::PageEvent& event);
    /// Moves everything queued into events, oldest first; waits until something
    /// is there or until passes.
    void take(std::vector<gui::PageEvent>& events, std::chrono::steady_clock::time_point until);
    std::size_t size() const;

private:
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<gui::PageEvent> events_;
};

}  // namespace web
