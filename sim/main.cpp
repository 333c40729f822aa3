// robot_sim: a simulated network camera and robot controller, so that the whole
// system runs on one machine. The camera picture is rendered from the robot's
// pose; every command word the controller receives turns or moves the robot.
// Ctrl+C or SIGTERM ends it. See --help for the options.

#include "camera_server.hpp"
#include "controller_server.hpp"
#include "event_log.hpp"
#include "frame_hub.hpp"
#include "options.hpp"
#include "renderer.hpp"
#include "world.hpp"

#include <opencv2/highgui.hpp>
#include <opencv2/imgcodecs.hpp>

#include <pthread.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kExitBadUsage = 2;
constexpr int kExitCannotStart = 1;
const char* const kWindowName = "robot_sim";
constexpr int kWindowKeyWaitMs = 1;

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int /*signal*/) { stopRequested = 1; }

void installSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A viewer that vanishes mid-frame must cost a failed write, not the process.
    std::signal(SIGPIPE, SIG_IGN);
}

// Ctrl+C and SIGTERM go to the render loop alone: the servers' threads, started
// while they are blocked, keep them blocked and are never interrupted by them.
void blockStopSignals(bool block) {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(block ? SIG_BLOCK : SIG_UNBLOCK, &stops, nullptr);
}

// The world as both servers' threads see it.
struct SharedWorld {
    std::mutex mutex;
    sim::World world;
};

std::string describeWord(sim::Word word, const sim::World& world, const sim::CameraModel& camera) {
    const sim::Pose& pose = world.pose();
    const sim::Appearance seen = sim::appearance(world.targets().front(), pose, camera);
    std::ostringstream line;
    line.setf(std::ios::fixed);
    line.precision(3);
    line << "word=" << sim::wordName(word) << " x=" << pose.position.x << " y=" << pose.position.y
         << " heading=" << pose.heading;
    line.precision(2);
    line << " offset=" << seen.offset << " size=" << seen.size.width << " visible=" << seen.visible(camera);
    return line.str();
}

void renderLoop(const sim::SimOptions& options, SharedWorld& shared, sim::Renderer& renderer, sim::FrameHub& hub) {
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / options.fps));
    const std::vector<int> jpegParameters = {cv::IMWRITE_JPEG_QUALITY, options.jpegQuality};
    const std::vector<sim::Target> targets = shared.world.targets();  // they never move
    cv::Mat picture;
    auto next = Clock::now();
    while (!stopRequested) {
        // Nobody watching: nothing to draw, but the robot still moves on every word.
        if (hub.viewers() > 0 || options.window) {
            sim::Pose pose;
            {
                const std::lock_guard<std::mutex> lock(shared.mutex);
                pose = shared.world.pose();
            }
            renderer.render(pose, targets, picture);
            std::vector<unsigned char> jpeg;
            cv::imencode(".jpg", picture, jpeg, jpegParameters);
            hub.publish(std::move(jpeg));
            if (options.window) {
                cv::imshow(kWindowName, picture);
                cv::waitKey(kWindowKeyWaitMs);
            }
        }
        next += period;
        const auto now = Clock::now();
        if (next < now) next = now;  // fell behind: carry on from now, never in a burst
        std::this_thread::sleep_until(next);
    }
}

sim::RenderOptions renderOptionsFor(const sim::SimOptions& options) {
    sim::RenderOptions render;
    render.camera.size = options.size;
    render.camera.fieldOfView = options.fieldOfView;
    render.noiseSigma = options.noise;
    render.wallTexture = sim::wallTextureFor(options.scene);
    render.seed = options.seed;
    return render;
}

}  // namespace

int main(int argc, char** argv) {
    sim::SimOptions options;
    std::string error;
    switch (sim::parseOptions(argc, argv, options, &error)) {
        case sim::ParseResult::Help: std::cout << sim::usageText(); return 0;
        case sim::ParseResult::Error:
            std::cerr << "robot_sim: " << error << "\nTry 'robot_sim --help'." << std::endl;
            return kExitBadUsage;
        case sim::ParseResult::Run: break;
    }

    sim::EventLog log;
    if (!options.logPath.empty() && !log.open(options.logPath, &error)) {
        std::cerr << "robot_sim: " << error << std::endl;
        return kExitCannotStart;
    }
    installSignalHandlers();

    const sim::Pose start{{0, 0}, options.heading};
    SharedWorld shared{{}, sim::World(sim::sceneTargets(options.scene, options.distance), start, options.steps)};
    sim::Renderer renderer(renderOptionsFor(options));
    sim::FrameHub hub;
    sim::CameraServer camera(hub, log);
    sim::ControllerServer controller(
        [&](sim::Word word) {
            const std::lock_guard<std::mutex> lock(shared.mutex);
            shared.world.apply(word);
            if (log.enabled()) log.write(describeWord(word, shared.world, renderer.camera()));
        },
        log);

    blockStopSignals(true);
    const bool started = camera.start(options.host, options.cameraPort, &error) &&
                         controller.start(options.host, options.controllerPort, &error);
    blockStopSignals(false);
    if (!started) {
        std::cerr << "robot_sim: " << error << std::endl;
        return kExitCannotStart;
    }
    std::cout << "camera: http://" << options.host << ":" << camera.port() << sim::kStreamPath << std::endl;
    std::cout << "controller: " << options.host << ":" << options.controllerPort << std::endl;

    renderLoop(options, shared, renderer, hub);

    controller.stop();
    camera.stop();
    std::cout << "robot_sim: stopped" << std::endl;
    return 0;
}
