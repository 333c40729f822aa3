#pragma once
// How a test starts a program this project built. On the build machine that is
// the program itself; for another platform it is the program under that
// platform's emulator (qemu-user for ARM, Wine for Windows), named by the
// environment the test runs in, so every process test runs unchanged there.

#include <string>
#include <vector>

namespace rt_test {

/// The argument vector that starts executable with args: the words of
/// RT_TEST_LAUNCHER (split at spaces) first when it is set and executable lies
/// under RT_TEST_LAUNCH_ROOT (the build folder when that is unset); host tools
/// such as ffprobe or Xvfb always start as they are.
std::vector<std::string> launchCommand(const std::string& executable, const std::vector<std::string>& args);

}  // namespace rt_test
