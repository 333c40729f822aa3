#include "stop_request.hpp"

#include <pthread.h>

#include <csignal>

namespace stop_request {
namespace {

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int /*signal*/) { stopRequested = 1; }

// What a user or a service manager sends to end a program; SIGHUP and SIGQUIT
// are kept off the helper threads as well, where they would only cut a read short.
constexpr int kHandled[] = {SIGINT, SIGTERM};
constexpr int kBlocked[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

}  // namespace

void install() {
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    for (const int signal : kHandled) sigaction(signal, &action, nullptr);
}

bool requested() { return stopRequested != 0; }

void blockForThisThread(bool block) {
    sigset_t stops;
    sigemptyset(&stops);
    for (const int signal : kBlocked) sigaddset(&stops, signal);
    pthread_sigmask(block ? SIG_BLOCK : SIG_UNBLOCK, &stops, nullptr);
}

void ignoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace stop_request
