#include "offline_camera.hpp"

#include <algorithm>
#include <cstring>

namespace sim {
namespace {

// Reads from one string, writes to another; never blocks.
class MemoryStream : public httplib::Stream {
public:
    explicit MemoryStream(std::string_view input) : input_(input) {}

    bool is_readable() const override { return true; }
    bool is_writable() const override { return true; }
    ssize_t read(char* ptr, size_t size) override {
        const size_t n = std::min(size, input_.size() - position_);
        std::memcpy(ptr, input_.data() + position_, n);
        position_ += n;
        return ssize_t(n);
    }
    ssize_t write(const char* ptr, size_t size) override {
        output_.append(ptr, size);
        return ssize_t(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = "127.0.0.1";
        port = 0;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override { get_remote_ip_and_port(ip, port); }
    socket_t socket() const override { return INVALID_SOCKET; }

    const std::string& output() const { return output_; }

private:
    std::string_view input_;
    size_t position_ = 0;
    std::string output_;
};

}  // namespace

std::string OfflineCamera::answer(std::string_view bytes) {
    MemoryStream stream(bytes);
    bool closed = false;
    process_request(stream, /*close_connection=*/true, closed, nullptr);
    return stream.output();
}

}  // namespace sim
