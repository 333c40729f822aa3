// Any bytes a browser or another site may send to the page's routes (the page's
// files, /state.json, /control with its token, Origin and Host checks, bodies of
// any length), through the running simulator's route table and httplib's parser,
// over a loopback connection of its own. A request that moves the room must have carried the run's token.

#include "offline_camera.hpp"
#include "page_routes.hpp"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

// The whole input is on the socket before the server reads it: a request that
// stops short is closed at once, so that such inputs keep the fuzzer's pace.
constexpr std::chrono::milliseconds kShortRequestWait{1};

// The seeds in corpus/page_routes carry this token, so the fuzzer starts from controls that pass.
const std::string kToken = "0123456789abcdef0123456789abcdef";
constexpr double kStartDistance = 2.0;
constexpr double kStartHeading = 20.0;

[[noreturn]] void fail() { std::abort(); }

struct Simulator {
    Simulator() { hub.close(); }  // a stream request answers its header and ends at once
    sim::FrameHub hub;
    sim::EventLog log;
    sim::SimState state{sim::World(sim::sceneTargets(sim::SceneKind::Ball, kStartDistance), {{0, 0}, kStartHeading}, {}),
                        sim::CameraModel{}};
    sim::OfflineCamera camera{hub, log, kShortRequestWait};
    bool routed = [this] {
        sim::installPageRoutes(camera, state, log, kToken);
        return true;
    }();
};

struct Room {
    sim::Pose pose;
    std::vector<sim::Target> targets;
    bool operator==(const Room& other) const {
        if (pose.position != other.pose.position || pose.heading != other.pose.heading) return false;
        if (targets.size() != other.targets.size()) return false;
        for (std::size_t i = 0; i < targets.size(); ++i)
            if (targets[i].position != other.targets[i].position) return false;
        return true;
    }
};

Room roomOf(const sim::SimState& state) {
    Room room;
    state.view(room.pose, room.targets);
    return room;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Simulator simulator;
    const std::string_view request(reinterpret_cast<const char*>(data), size);
    const Room before = roomOf(simulator.state);
    const std::string answer = simulator.camera.answer(request);
    if (!answer.empty() && answer.rfind("HTTP/1.1 ", 0) != 0) fail();
    // Only a control from the page moves the room, and only the page knows the token.
    if (!(roomOf(simulator.state) == before) && request.find(kToken) == std::string_view::npos) fail();
    return 0;
}
