// One listener and one client at a time need no more than plain sockets
// (sim_socket_*.cpp), and the Debian HTTP library offers no raw TCP server.
#include "controller_server.hpp"

#include "printable_text.hpp"

#include <array>
#include <chrono>

namespace sim {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPollMs = 100;  // how soon stop() is noticed
constexpr std::size_t kReceiveChunk = 4096;
// A client silent this long gives way to one that is waiting.
constexpr auto kSilentTakeover = std::chrono::seconds(2);

}  // namespace

ControllerServer::ControllerServer(ControllerEvents events, EventLog& log) : events_(std::move(events)), log_(log) {}

ControllerServer::~ControllerServer() { stop(); }

bool ControllerServer::start(const std::string& host, int port, std::string* error) {
    std::string reason;
    listenFd_ = net::listenTcp(host, port, &reason);
    if (listenFd_ < 0) {
        if (error)
            *error = "cannot listen for the controller on " + text::printable(host) + ":" + std::to_string(port) + ": " +
                     reason;
        return false;
    }
    thread_ = std::thread([this] { run(); });
    return true;
}

void ControllerServer::stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    if (listenFd_ >= 0) net::close(listenFd_);
    listenFd_ = -1;
}

void ControllerServer::run() {
    while (!stopping_) {
        if (net::waitReadable(listenFd_, kPollMs) <= 0) continue;
        bool transient = false;
        const int client = net::acceptClient(listenFd_, &transient);
        if (client < 0) {
            // A client that left before it was accepted is nothing; anything else
            // (out of descriptors) would repeat at once, so wait a little.
            if (!transient) std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
            continue;
        }
        serveClient(client);
        net::close(client);
    }
}

bool ControllerServer::clientWaiting() const {
    return net::waitReadable(listenFd_, 0) > 0;
}

void ControllerServer::serveClient(int client) {
    const std::string peer = net::peerName(client);
    log_.write("controller=connected peer=" + peer);
    if (events_.connection) events_.connection(true, peer);
    WordDecoder decoder;
    std::uint64_t words = 0;
    std::string reason = "closed";
    auto lastHeard = Clock::now();
    std::array<char, kReceiveChunk> buffer{};
    while (!stopping_) {
        const int events = net::waitReadable(client, kPollMs);
        if (events < 0) continue;  // a signal: look at stopping_ again
        if (events == 0) {
            if (Clock::now() - lastHeard > kSilentTakeover && clientWaiting()) {
                reason = "silent-takeover";
                break;
            }
            continue;
        }
        const long n = net::receive(client, buffer.data(), buffer.size());
        if (n == net::kReceiveAgain) continue;
        if (n <= 0) {
            if (n < 0) reason = "reset";
            break;
        }
        lastHeard = Clock::now();
        const std::uint64_t garbageBefore = decoder.garbageBytes();
        for (const Word word : decoder.feed(std::string_view(buffer.data(), std::size_t(n)))) {
            ++words;
            if (events_.word) events_.word(word);
        }
        if (decoder.garbageBytes() != garbageBefore && events_.garbage)
            events_.garbage(decoder.garbageBytes() - garbageBefore);
        if (decoder.garbageBytes() != garbageBefore)
            log_.write("garbage=" + std::to_string(decoder.garbageBytes() - garbageBefore) +
                       " total=" + std::to_string(decoder.garbageBytes()));
    }
    if (stopping_) reason = "stopping";
    if (events_.connection) events_.connection(false, peer);
    log_.write("controller=closed reason=" + reason + " words=" + std::to_string(words) +
               " garbage=" + std::to_string(decoder.garbageBytes()));
}

}  // namespace sim
