#pragma once
// The simulated robot controller: a TCP server that reads command words and
// answers nothing. One client at a time; the next is accepted when it leaves,
// or when it has been silent a while and another is waiting.

#include "command_words.hpp"
#include "event_log.hpp"
#include "sim_socket.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace sim {

/// What the server tells of, each called on its thread; any may be empty.
struct ControllerEvents {
    std::function<void(Word)> word;  ///< every word received, in order
    std::function<void(bool connected, const std::string& peer)> connection;
    std::function<void(std::uint64_t bytes)> garbage;  ///< bytes just skipped that formed no word
};

class ControllerServer {
public:
    ControllerServer(ControllerEvents events, EventLog& log);
    ~ControllerServer();
    ControllerServer(const ControllerServer&) = delete;
    ControllerServer& operator=(const ControllerServer&) = delete;

    /// Binds host:port and serves on a thread of its own; false with a reason otherwise.
    bool start(const std::string& host, int port, std::string* error);
    /// Ends the connection, if any, and stops listening; returns within a fraction of a second.
    void stop();

private:
    void run();
    void serveClient(int client);
    bool clientWaiting() const;

    net::SocketLibrary sockets_;
    ControllerEvents events_;
    EventLog& log_;
    int listenFd_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace sim
