#pragma once
// What the demos' assertion reports look like, for death tests.

#include <gtest/gtest.h>

#include <string>

namespace demos_test {

/// A regular expression for the standard assertion report of a check in a demo's
/// source file main.cpp whose condition text holds message. The report is the C
/// library's own; on Windows it is matched with GoogleTest's simple regular
/// expressions, which have no brackets.
inline std::string assertionReport(const std::string& message) {
#ifdef _WIN32
    // "Assertion failed: COND, file PATH, line N"
    return "Assertion failed: .*&& \"" + message + "\", file .*main\\.cpp, line \\d+";
#else
    // "PATH:N: FUNCTION: Assertion `COND' failed."
    return "main\\.cpp:[0-9]+: .*Assertion `.*&& \"" + message + "\"' failed";
#endif
}

/// Death tests fork; the library may have started worker threads by then. The
/// thread-safe style runs the test binary anew, which under a user-mode
/// emulator (a cross build's tests) the system cannot start: there the child
/// goes on from the fork.
inline void useThreadsafeDeathTests() {
#ifdef RT_TESTS_UNDER_EMULATOR
    GTEST_FLAG_SET(death_test_style, "fast");
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
#endif
}

}  // namespace demos_test
