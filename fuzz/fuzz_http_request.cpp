// Any bytes a viewer may send to the camera port, through the same request
// handling as the running simulator (its route table and httplib's parser),
// over a loopback connection of its own.

#include "offline_camera.hpp"

#include <chrono>
#include <cstdint>
#include <string_view>

namespace {

// The whole input is on the socket before the server reads it: a request that
// stops short is closed at once, so that such inputs keep the fuzzer's pace.
constexpr std::chrono::milliseconds kShortRequestWait{1};

struct Simulator {
    Simulator() {
        hub.publish({0xFF, 0xD8, 0xFF, 0xD9});
        hub.close();  // a stream request answers its header and ends at once
    }
    sim::FrameHub hub;
    sim::EventLog log;
    sim::OfflineCamera camera{hub, log, kShortRequestWait};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Simulator simulator;
    simulator.camera.answer(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
