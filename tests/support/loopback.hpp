#pragma once
// Loopback addresses for tests: every 127.x.y.z reaches this machine, so each
// test gets a robot-controller listener of its own on port 4001.

#include <string>

namespace rt_test {

/// A 127.x.y.z address no other test in this process has had, spread by process
/// id so that tests running in parallel (ctest -j) do not meet either.
std::string uniqueLoopbackAddress();

/// A TCP port on host that was free a moment ago.
int freePort(const std::string& host);

/// host:port on a fresh loopback address where nothing listens: a camera or
/// controller that refuses every connection.
std::string deadLoopbackAddress();

}  // namespace rt_test
