#include "offline_camera.hpp"

#include <array>
#include <chrono>
#include <stdexcept>

namespace sim {
namespace {

const char* const kLoopback = "127.0.0.1";
// A parser that still waits for more has a request that stops short: it is
// closed after the short wait. (The client cannot end its side instead: the
// server writes no answer to a peer that has.)
// Ample for an answer that the server writes at once.
constexpr int kAnswerTimeoutMs = 5000;
constexpr std::size_t kReadChunk = 16 * 1024;

}  // namespace

OfflineCamera::OfflineCamera(FrameHub& hub, EventLog& log, std::chrono::milliseconds shortRequestWait) {
    installCameraRoutes(*this, hub, log);
    // One request per connection: the answer ends when the server closes.
    set_keep_alive_max_count(1);
    const auto wait = std::chrono::duration_cast<std::chrono::microseconds>(shortRequestWait);
    set_read_timeout(0, static_cast<time_t>(wait.count()));
}

OfflineCamera::~OfflineCamera() {
    if (!listener_.joinable()) return;
    stop();
    listener_.join();
}

void OfflineCamera::startListening() {
    port_ = bind_to_any_port(kLoopback);
    if (port_ < 0) throw std::runtime_error("the offline camera found no loopback port");
    listener_ = std::thread([this] { listen_after_bind(); });
    // Until it runs, stop() in the destructor would find nothing to stop.
    while (!is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string OfflineCamera::answer(std::string_view bytes) {
    // To a client that sends nothing the server writes nothing; it closes after
    // its keep-alive wait, which is not worth waiting for.
    if (bytes.empty()) return {};
    if (port_ < 0) startListening();
    const int client = net::connectTcp(kLoopback, port_);
    if (client < 0) throw std::runtime_error("the offline camera refused a connection");
    std::string output;
    if (net::sendAll(client, bytes.data(), bytes.size())) {
        std::array<char, kReadChunk> chunk{};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            if (net::waitReadable(client, kAnswerTimeoutMs) <= 0) break;
            const long got = net::receive(client, chunk.data(), chunk.size());
            if (got == net::kReceiveAgain) continue;
            if (got <= 0) break;
            output.append(chunk.data(), static_cast<std::size_t>(got));
        }
    }
    net::close(client);
    return output;
}

}  // namespace sim
