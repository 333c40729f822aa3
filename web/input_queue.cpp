/*
 * Collects page events under a lock until take() empties the queue in one go, folding runs of
 * pointer moves together.
 */
#include "input_queue.hpp"

#include <opencv2/highgui.hpp>

namespace web {
namespace {

bool isMove(const gui::PageEvent& event) {
    return event.kind == gui::PageEvent::Kind::kMouse && event.mouseEvent == cv::EVENT_MOUSEMOVE;
}

}  // namespace

bool InputQueue::push(const gui::PageEvent& event) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Only the last queued event may be replaced, which keeps the order: down, move, move
        // becomes down, move, but a move after an up stays separate. Merging needs no room, so it
        // works on a full queue too.
        if (isMove(event) && !events_.empty() && isMove(events_.back()) && events_.back().window == event.window &&
            events_.back().flags == event.flags) {
            events_.back() = event;
        } else {
            if (events_.size() >= capacity_) return false;
            events_.push_back(event);
        }
    }
    arrived_.notify_one();
    return true;
}

void InputQueue::take(std::vector<gui::PageEvent>& events, std::chrono::steady_clock::time_point until) {
    std::unique_lock<std::mutex> lock(mutex_);
    // On timeout the queue is empty and events stays unchanged.
    arrived_.wait_until(lock, until, [this] { return !events_.empty(); });
    for (gui::PageEvent& event : events_) events.push_back(std::move(event));
    events_.clear();
}

std::size_t InputQueue::size() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return events_.size();
}

}  // namespace web
