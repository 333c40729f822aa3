#include "stop_request.hpp"

#include <windows.h>

#include <atomic>

namespace stop_request {
namespace {

std::atomic<bool> stopRequested{false};

// Windows ends the process as soon as the handler returns from a close, log-off
// or shut-down event, and at the latest after about five seconds: the handler
// holds it that long, so the main loop can send its stop word or close its file
// (the process ends the moment main returns, this thread with it).
constexpr DWORD kCloseGraceMs = 4500;

BOOL WINAPI onConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: stopRequested = true; return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        stopRequested = true;
        ::Sleep(kCloseGraceMs);
        return TRUE;
    default: return FALSE;
    }
}

}  // namespace

void install() { ::SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

bool requested() { return stopRequested; }

void blockForThisThread(bool /*block*/) {}

void ignoreBrokenPipes() {}

}  // namespace stop_request
