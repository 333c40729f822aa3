/*
 * Runs httplib's blocking listen loop on the caller's thread; the loop holds server by reference,
 * so stopServing must join before server is destroyed.
 */
#include "serve.hpp"

#include <chrono>

namespace web {
namespace {

using namespace std::chrono_literals;

constexpr auto kStartWait = 5s;
constexpr auto kStartPoll = 1ms;

}  // namespace

int serveInThread(httplib::Server& server, std::thread& thread, const std::string& host, int port) {
    const int bound = port == 0 ? server.bind_to_any_port(host) : (server.bind_to_port(host, port) ? port : -1);
    if (bound <= 0) return -1;
    thread = std::thread([&server] { server.listen_after_bind(); });
    // stop() only ends a server that already runs: wait for it.
    const auto deadline = std::chrono::steady_clock::now() + kStartWait;
    while (!server.is_running() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(kStartPoll);
    // Also reached when the 5 s wait runs out, with the server perhaps not yet running.
    return bound;
}

void stopServing(httplib::Server& server, std::thread& thread) {
    server.stop();
    // After a failed bind or an earlier stop there is nothing to join.
    if (thread.joinable()) thread.join();
}

}  // namespace web
