// Any bytes a viewer may send to the camera port, through the same request
// handling as the running simulator (the route table and httplib's parser),
// without a socket.

#include "camera_server.hpp"

#include <cstdint>
#include <string>

namespace {

// A connection whose peer sent data and reads at most a little of the answer.
class FuzzedStream : public httplib::Stream {
public:
    FuzzedStream(const std::uint8_t* data, std::size_t size)
        : input_(reinterpret_cast<const char*>(data), size) {}

    bool is_readable() const override { return true; }
    bool is_writable() const override { return written_ < kAnswerLimit; }
    ssize_t read(char* ptr, std::size_t size) override {
        const std::size_t n = std::min(size, input_.size() - position_);
        std::copy_n(input_.data() + position_, n, ptr);
        position_ += n;
        return static_cast<ssize_t>(n);
    }
    ssize_t write(const char*, std::size_t size) override {
        written_ += size;
        return static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = "127.0.0.1";
        port = 40000;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = "127.0.0.1";
        port = 8080;
    }
    socket_t socket() const override { return INVALID_SOCKET; }

private:
    static constexpr std::size_t kAnswerLimit = 1 << 16;
    std::string input_;
    std::size_t position_ = 0;
    std::size_t written_ = 0;
};

// process_request is the server's per-connection step, protected in httplib.
class FuzzableServer : public httplib::Server {
public:
    void serve(httplib::Stream& stream) {
        bool closed = false;
        process_request(stream, /*close_connection=*/true, closed, nullptr);
    }
};

struct Simulator {
    Simulator() {
        hub.publish({0xFF, 0xD8, 0xFF, 0xD9});  // a frame to stream, then the hub closes
        hub.close();
        sim::installCameraRoutes(server, hub, log);
    }
    sim::FrameHub hub;
    sim::EventLog log;
    FuzzableServer server;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Simulator simulator;
    FuzzedStream stream(data, size);
    simulator.server.serve(stream);
    return 0;
}
