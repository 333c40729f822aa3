// Plain POSIX sockets: one listener and one client at a time need no more, and
// the Debian HTTP library offers no raw TCP server.
#include "controller_server.hpp"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace sim {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPollMs = 100;  // how soon stop() is noticed
constexpr int kBacklog = 4;
constexpr std::size_t kReceiveChunk = 4096;
// A client silent this long gives way to one that is waiting.
constexpr auto kSilentTakeover = std::chrono::seconds(2);

std::string peerName(int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    std::array<char, NI_MAXHOST> host{};
    std::array<char, NI_MAXSERV> service{};
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::getnameinfo(reinterpret_cast<sockaddr*>(&address), length, host.data(), host.size(), service.data(),
                      service.size(), NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return "unknown";
    return std::string(host.data()) + ":" + service.data();
}

int listenOn(const std::string& host, int port, std::string* error) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string where = host + ":" + std::to_string(port);
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || found == nullptr) {
        if (error) *error = "cannot listen for the controller on " + where + ": unknown address";
        return -1;
    }
    const int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
    const int yes = 1;
    const bool ok = fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes)) == 0 &&
                    ::bind(fd, found->ai_addr, found->ai_addrlen) == 0 && ::listen(fd, kBacklog) == 0;
    const int reason = errno;
    ::freeaddrinfo(found);
    if (ok) return fd;
    if (fd >= 0) ::close(fd);
    if (error) *error = "cannot listen for the controller on " + where + ": " + std::strerror(reason);
    return -1;
}

}  // namespace

ControllerServer::ControllerServer(ControllerEvents events, EventLog& log) : events_(std::move(events)), log_(log) {}

ControllerServer::~ControllerServer() { stop(); }

bool ControllerServer::start(const std::string& host, int port, std::string* error) {
    listenFd_ = listenOn(host, port, error);
    if (listenFd_ < 0) return false;
    thread_ = std::thread([this] { run(); });
    return true;
}

void ControllerServer::stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
}

void ControllerServer::run() {
    while (!stopping_) {
        pollfd waiting{listenFd_, POLLIN, 0};
        if (::poll(&waiting, 1, kPollMs) <= 0) continue;
        const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            // A client that left before it was accepted is nothing; anything else
            // (out of descriptors) would repeat at once, so wait a little.
            if (errno != ECONNABORTED && errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
            continue;
        }
        serveClient(client);
        ::close(client);
    }
}

bool ControllerServer::clientWaiting() const {
    pollfd waiting{listenFd_, POLLIN, 0};
    return ::poll(&waiting, 1, 0) > 0;
}

void ControllerServer::serveClient(int client) {
    const std::string peer = peerName(client);
    log_.write("controller=connected peer=" + peer);
    if (events_.connection) events_.connection(true, peer);
    WordDecoder decoder;
    std::uint64_t words = 0;
    std::string reason = "closed";
    auto lastHeard = Clock::now();
    std::array<char, kReceiveChunk> buffer{};
    while (!stopping_) {
        pollfd ready{client, POLLIN, 0};
        const int events = ::poll(&ready, 1, kPollMs);
        if (events < 0) continue;  // a signal: look at stopping_ again
        if (events == 0) {
            if (Clock::now() - lastHeard > kSilentTakeover && clientWaiting()) {
                reason = "silent-takeover";
                break;
            }
            continue;
        }
        const ssize_t n = ::recv(client, buffer.data(), buffer.size(), 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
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
