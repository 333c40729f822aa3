#include "sim_process.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace sim_test {

bool standsStill(const std::vector<LogLine>& words, size_t since) {
    if (words.size() < since + kRestWords) return false;
    for (size_t i = words.size() - kRestWords; i < words.size(); ++i)
        if (words[i]["word"] != "pz") return false;
    return true;
}

std::string wordLetters(const std::vector<LogLine>& words, size_t since) {
    std::string letters;
    for (size_t i = since; i < words.size(); ++i) letters += words[i]["word"].substr(1);
    return letters;
}

namespace {

LogLine parseLine(const std::string& text) {
    LogLine line;
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        const auto equals = word.find('=');
        const std::string key = word.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : word.substr(equals + 1);
        if (key == "t")
            line.t = std::stod(value);
        else
            line.fields[key] = value;
    }
    return line;
}

}  // namespace

std::vector<LogLine> readLog(const std::string& path) {
    std::ifstream file(path);
    std::vector<LogLine> lines;
    for (std::string text; std::getline(file, text);)
        if (!text.empty()) lines.push_back(parseLine(text));
    return lines;
}

SimProcess::SimProcess(std::vector<std::string> args, rt_test::Env env)
    : host_(rt_test::uniqueLoopbackAddress()), cameraPort_(rt_test::freePort(host_)) {
    logPath_ = ::testing::TempDir() + "robot_sim_" + host_ + ".log";
    rt_test::ProcessOptions options;
    options.args = {"--host", host_, "--camera-port", std::to_string(cameraPort_), "--log", logPath_};
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.env = std::move(env);
    process_ = std::make_unique<rt_test::Process>(ROBOT_SIM, options);
    ready_ = process_->waitForOutput("controller: ", kStartup);
}

SimProcess::~SimProcess() {
    process_.reset();
    std::remove(logPath_.c_str());
}

std::string SimProcess::streamUrl(const std::string& path) const {
    return "http://" + host_ + ":" + std::to_string(cameraPort_) + path;
}

rt_test::Env SimProcess::trackerEnv() const {
    return {{"CAMERA_ADDRESS", host_ + ":" + std::to_string(cameraPort_)}, {"ROBOT_HOST", host_}};
}

rt_test::ProcessOptions SimProcess::offscreenTrackerOptions(const std::string& choice) const {
    rt_test::ProcessOptions options;
    options.env = trackerEnv();
    options.env.push_back({"QT_QPA_PLATFORM", "offscreen"});
    options.stdinData = choice + "\n";
    return options;
}

std::vector<LogLine> SimProcess::log() const { return readLog(logPath_); }

std::vector<LogLine> SimProcess::logWith(const std::string& key) const {
    std::vector<LogLine> lines;
    for (LogLine& line : log())
        if (line.has(key)) lines.push_back(std::move(line));
    return lines;
}

bool SimProcess::waitForLog(const std::string& key, size_t count, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (logWith(key).size() < count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

TcpClient::TcpClient(const std::string& host, int port, int receiveBuffer) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBuffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) close();
}

TcpClient::~TcpClient() { close(); }

bool TcpClient::send(const std::string& bytes) {
    return connected() && ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
}

std::string TcpClient::receive(size_t max, std::chrono::milliseconds timeout) {
    std::string bytes(max, '\0');
    pollfd ready{fd_, POLLIN, 0};
    if (!connected() || ::poll(&ready, 1, int(timeout.count())) <= 0) return "";
    const ssize_t n = ::recv(fd_, bytes.data(), max, 0);
    bytes.resize(n > 0 ? size_t(n) : 0);
    return bytes;
}

std::string TcpClient::receiveAll(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string bytes;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready{fd_, POLLIN, 0};
        if (!connected() || ::poll(&ready, 1, 50) < 0) break;
        if (ready.revents == 0) continue;
        char chunk[4096];
        const ssize_t n = ::recv(fd_, chunk, sizeof(chunk), 0);
        if (n <= 0) break;
        bytes.append(chunk, size_t(n));
    }
    return bytes;
}

void TcpClient::reset() {
    if (!connected()) return;
    const linger abort{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort));
    close();
}

void TcpClient::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace sim_test
