// Any text in ROBOT_HOST: the parser names a TCP controller or a serial device
// that can be used as given, or says why not.

#include "robot_address.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr int kMaxPort = 65535;

[[noreturn]] void fail() { std::abort(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const settings::RobotAddress address = settings::parseRobotAddress(text);
    using Kind = settings::RobotAddress::Kind;
    if ((address.kind == Kind::Malformed) != !address.error.empty()) fail();
    switch (address.kind) {
        case Kind::Tcp:
            if (address.host.empty() || address.host.find(':') != std::string::npos) fail();
            if (address.port < 1 || address.port > kMaxPort) fail();
            break;
        case Kind::Serial:
            if (address.device.empty() || address.device.front() != '/' || address.device.back() == '/') fail();
            if (address.baud <= 0) fail();
            break;
        case Kind::Malformed: break;
    }
    return 0;
}
