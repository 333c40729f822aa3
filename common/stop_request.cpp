#include "stop_request.hpp"

#include <csignal>

namespace stop_request {
namespace {

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int /*signal*/) { stopRequested = 1; }

}  // namespace

// ---------------------------------------------------------------------------
// Platform: Windows has only signal(); POSIX systems have sigaction, whose
// handler stays installed after the first signal.
// ---------------------------------------------------------------------------
#ifdef _WIN32

void install() {
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
}

#else

void install() {
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

#endif
// ---------------------------------------------------------------------------

bool requested() { return stopRequested != 0; }

}  // namespace stop_request
