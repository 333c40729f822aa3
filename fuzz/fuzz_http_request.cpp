// Any bytes a viewer may send to the camera port, through the same request
// handling as the running simulator (its route table and httplib's parser),
// without a socket.

#include "offline_camera.hpp"

#include <cstdint>
#include <string_view>

namespace {

struct Simulator {
    Simulator() {
        hub.publish({0xFF, 0xD8, 0xFF, 0xD9});
        hub.close();  // a stream request answers its header and ends at once
    }
    sim::FrameHub hub;
    sim::EventLog log;
    sim::OfflineCamera camera{hub, log};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Simulator simulator;
    simulator.camera.answer(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
