// robot_sim's camera: how many frames a second it can render, encode and serve
// (in process, as fast as it goes), and what the real program costs at its
// normal 25 frames a second, held to one processor core.

#include "camera_server.hpp"
#include "event_log.hpp"
#include "frame_hub.hpp"
#include "renderer.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const char* const kHost = "127.0.0.1";
const std::string kPartStart = std::string("--") + sim::kStreamBoundary;
constexpr int kJpegQuality = 85;
constexpr auto kMeasureTime = 5s;
constexpr auto kSettleTime = 1s;  // viewers connected, before measuring

int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, kHost, &address.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A viewer on a thread of its own that reads the stream and counts the parts.
class Viewer {
public:
    explicit Viewer(int port) : thread_([this, port] { run(port); }) {}
    ~Viewer() {
        stop_ = true;
        thread_.join();
    }
    int frames() const { return frames_; }

private:
    void run(int port) {
        int fd = -1;
        for (int attempt = 0; fd < 0 && attempt < 100 && !stop_; ++attempt) {
            fd = connectTo(port);
            if (fd < 0) std::this_thread::sleep_for(50ms);
        }
        if (fd < 0) return;
        const std::string request = std::string("GET ") + sim::kStreamPath + " HTTP/1.1\r\nHost: " + kHost + "\r\n\r\n";
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        std::vector<char> buffer(1 << 16);
        std::string carry;  // the end of the last read: a boundary may be cut in two
        while (!stop_) {
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) continue;
            const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
            if (n <= 0) break;
            const std::string data = carry + std::string(buffer.data(), size_t(n));
            for (size_t at = data.find(kPartStart); at != std::string::npos; at = data.find(kPartStart, at + 1))
                ++frames_;
            carry = data.substr(data.size() - std::min(data.size(), kPartStart.size() - 1));
        }
        ::close(fd);
    }

    std::atomic<bool> stop_{false};
    std::atomic<int> frames_{0};
    std::thread thread_;
};

std::vector<std::unique_ptr<Viewer>> startViewers(int count, int port) {
    std::vector<std::unique_ptr<Viewer>> viewers;
    for (int i = 0; i < count; ++i) viewers.push_back(std::make_unique<Viewer>(port));
    return viewers;
}

int fewestFrames(const std::vector<std::unique_ptr<Viewer>>& viewers) {
    int fewest = viewers.front()->frames();
    for (const auto& viewer : viewers) fewest = std::min(fewest, viewer->frames());
    return fewest;
}

std::string sizeLabel(const benchmark::State& state) {
    return std::to_string(state.range(0)) + "x" + std::to_string(state.range(1)) + ", " +
           std::to_string(state.range(2)) + (state.range(2) == 1 ? " viewer" : " viewers");
}

// In process and unpaced: render, encode and publish a frame, then wait until
// every viewer has it. Frames per second is the most the camera can serve.
void BM_FramesServed(benchmark::State& state) {
    sim::RenderOptions options;
    options.camera.size = cv::Size(int(state.range(0)), int(state.range(1)));
    sim::Renderer renderer(options);
    sim::FrameHub hub;
    sim::EventLog log;
    sim::CameraServer camera(hub, log);
    std::string error;
    if (!camera.start(kHost, 0, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const auto viewers = startViewers(int(state.range(2)), camera.port());
    while (hub.viewers() < int(state.range(2))) std::this_thread::sleep_for(10ms);

    const auto targets = sim::sceneTargets(sim::SceneKind::Ball, 2.0);
    const std::vector<int> jpegParameters = {cv::IMWRITE_JPEG_QUALITY, kJpegQuality};
    cv::Mat picture;
    double heading = 20;
    int published = fewestFrames(viewers);
    for (auto _ : state) {
        heading -= 0.2;  // a turning robot, so each frame differs
        renderer.render({{0, 0}, heading}, targets, picture);
        std::vector<unsigned char> jpeg;
        cv::imencode(".jpg", picture, jpeg, jpegParameters);
        hub.publish(std::move(jpeg));
        ++published;
        const auto deadline = Clock::now() + 2s;
        while (fewestFrames(viewers) < published && Clock::now() < deadline) std::this_thread::yield();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(sizeLabel(state));
    camera.stop();
}
BENCHMARK(BM_FramesServed)
    ->Args({640, 480, 1})->Args({640, 480, 4})->Args({1280, 720, 1})->Args({1280, 720, 4})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// Processor time (user + system) the process has used so far, in seconds.
double cpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));  // after the command name
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15) ticks += std::stod(field);  // utime, stime
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

// robot_sim on the first core only, started the way a user starts it.
pid_t startSimulatorOnOneCore(int port, const cv::Size& size) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    ::sched_setaffinity(0, sizeof(one), &one);
    const int quiet = ::open("/dev/null", O_WRONLY);  // its start and stop lines stay out of the report
    ::dup2(quiet, STDOUT_FILENO);
    const std::string sizeText = std::to_string(size.width) + "x" + std::to_string(size.height);
    const std::string portText = std::to_string(port);
    const std::string controllerPort = std::to_string(port + 1);
    ::execl(ROBOT_SIM, ROBOT_SIM, "--host", kHost, "--camera-port", portText.c_str(), "--controller-port",
            controllerPort.c_str(), "--size", sizeText.c_str(), "--fps", "25", static_cast<char*>(nullptr));
    ::_exit(127);
}

int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, kHost, &address.sin_addr);
    socklen_t length = sizeof(address);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// The real program at 25 frames a second on one core: the share of that core it
// uses, and the frames a second its slowest viewer gets (25 when it keeps up).
void BM_CpuAt25Fps(benchmark::State& state) {
    const cv::Size size(int(state.range(0)), int(state.range(1)));
    const int port = freePort();
    const pid_t simulator = startSimulatorOnOneCore(port, size);
    double cpuShare = 0, viewerFps = 0;
    for (auto _ : state) {
        const auto viewers = startViewers(int(state.range(2)), port);
        std::this_thread::sleep_for(kSettleTime);
        const double cpuBefore = cpuSeconds(simulator);
        const int framesBefore = fewestFrames(viewers);
        const auto start = Clock::now();
        std::this_thread::sleep_for(kMeasureTime);
        const std::chrono::duration<double> elapsed = Clock::now() - start;
        cpuShare = (cpuSeconds(simulator) - cpuBefore) / elapsed.count();
        viewerFps = (fewestFrames(viewers) - framesBefore) / elapsed.count();
        state.SetIterationTime(elapsed.count());
    }
    ::kill(simulator, SIGTERM);
    ::waitpid(simulator, nullptr, 0);
    state.counters["cpu_percent"] = 100 * cpuShare;
    state.counters["viewer_fps"] = viewerFps;
    state.SetLabel(sizeLabel(state) + ", one core");
}
BENCHMARK(BM_CpuAt25Fps)
    ->Args({640, 480, 1})->Args({640, 480, 4})->Args({1280, 720, 1})->Args({1280, 720, 4})
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
