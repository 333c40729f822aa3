// robot_sim: a simulated network camera and robot controller, so that the whole
// system runs on one machine. The camera picture is rendered from the robot's
// pose; every command word the controller receives turns or moves the robot.
// With --video the picture comes from a video file instead and nothing moves.
// Ctrl+C or SIGTERM ends it. See --help for the options.

#include "camera_server.hpp"
#include "controller_server.hpp"
#include "event_log.hpp"
#include "frame_hub.hpp"
#include "memory_arenas.hpp"
#include "options.hpp"
#include "page_routes.hpp"
#include "printable_text.hpp"
#include "recording.hpp"
#include "renderer.hpp"
#include "sim_state.hpp"
#include "stop_request.hpp"
#include "video_source.hpp"
#include "world.hpp"

#include <opencv2/highgui.hpp>
#include <opencv2/imgcodecs.hpp>

#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <optional>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kExitBadUsage = 2;
constexpr int kExitCannotStart = 1;
const char* const kWindowName = "robot_sim";
constexpr int kWindowKeyWaitMs = 1;

void installSignalHandlers() {
    stop_request::install();
    // A viewer that vanishes mid-frame must cost a failed write, not the process.
    stop_request::ignoreBrokenPipes();
}

// Makes the next camera picture into its argument.
using PictureSource = std::function<void(cv::Mat&)>;

// Paces the camera: each period notes the state for the page's plot and, while
// someone watches, makes, encodes and publishes a picture.
void serveLoop(double fps, const sim::SimOptions& options, sim::FrameHub& hub, const PictureSource& nextPicture,
               sim::SimState& state, const sim::EventLog& log) {
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
    const std::vector<int> jpegParameters = {cv::IMWRITE_JPEG_QUALITY, options.jpegQuality};
    cv::Mat picture;
    auto next = Clock::now();
    while (!stop_request::requested()) {
        state.sample(log.seconds());
        // Nobody watching: nothing to draw (a video holds still), but the robot still moves on every word.
        if (hub.viewers() > 0 || options.window) {
            nextPicture(picture);
            if (!picture.empty()) {
                std::vector<unsigned char> jpeg;
                cv::imencode(".jpg", picture, jpeg, jpegParameters);
                hub.publish(std::move(jpeg));
            }
            if (options.window && !picture.empty()) {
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
    render.busyWall = sim::busyWallFor(options.scene);
    render.seed = options.seed;
    return render;
}

}  // namespace

int main(int argc, char** argv) {
    sim::shareOneMemoryArena();  // before any thread starts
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
    // A file FFmpeg cannot read gets the program's own one line, not OpenCV's warnings too.
    video::quietVideoLibraries();
    sim::Recording recording;
    const bool fromVideo = !options.videoPath.empty();
    if (fromVideo && !recording.open(options.videoPath, &error)) {
        std::cerr << "robot_sim: " << error << std::endl;
        return kExitCannotStart;
    }
    double fps = options.fps;
    if (fromVideo && !options.fpsGiven) {
        if (recording.fps() > 0)
            fps = recording.fps();
        else
            std::cerr << "robot_sim: " << text::printable(options.videoPath) << " gives no frame rate; serving " << fps
                      << " frames a second (--fps sets another)" << std::endl;
    }
    installSignalHandlers();

    // A recording has neither room nor renderer: the words move nothing.
    const sim::RenderOptions renderOptions = renderOptionsFor(options);
    std::optional<sim::World> world;
    std::optional<sim::Renderer> renderer;
    if (!fromVideo) {
        world.emplace(sim::sceneTargets(options.scene, options.distance), sim::Pose{{0, 0}, options.heading},
                      options.steps);
        renderer.emplace(renderOptions);
    }
    sim::SimState state(std::move(world), renderOptions.camera);
    sim::FrameHub hub;
    sim::CameraServer camera(hub, log);
    sim::installPageRoutes(camera.http(), state, log, sim::newControlToken());
    sim::ControllerEvents events;
    events.word = [&](sim::Word word) {
        const std::string fields = state.applyWord(word, log.seconds());
        log.write(fields);
    };
    events.connection = [&](bool connected, const std::string& peer) { state.controllerConnected(connected, peer); };
    events.garbage = [&](std::uint64_t bytes) { state.garbageSkipped(bytes); };
    sim::ControllerServer controller(std::move(events), log);

    // Ctrl+C and SIGTERM go to the render loop alone: the servers' threads, started
    // while they are blocked, keep them blocked and are never interrupted by them.
    stop_request::blockForThisThread(true);
    const bool started = camera.start(options.host, options.cameraPort, &error) &&
                         controller.start(options.host, options.controllerPort, &error);
    stop_request::blockForThisThread(false);
    if (!started) {
        std::cerr << "robot_sim: " << error << std::endl;
        return kExitCannotStart;
    }
    if (fromVideo)
        std::cout << "video: " << text::printable(options.videoPath) << " " << recording.size().width << "x"
                  << recording.size().height << " at " << fps << " frames a second" << std::endl;
    const std::string host = text::printable(options.host);
    std::cout << "page: http://" << host << ":" << camera.port() << "/" << std::endl;
    std::cout << "camera: http://" << host << ":" << camera.port() << sim::kStreamPath << std::endl;
    std::cout << "controller: " << host << ":" << options.controllerPort << std::endl;

    std::vector<sim::Target> targets;
    const PictureSource drawRoom = [&](cv::Mat& picture) {
        sim::Pose pose;
        state.view(pose, targets);
        renderer->render(pose, targets, picture);
    };
    const PictureSource playVideo = [&](cv::Mat& picture) { recording.next(picture); };
    serveLoop(fps, options, hub, fromVideo ? playVideo : drawRoom, state, log);

    controller.stop();
    camera.stop();
    std::cout << "robot_sim: stopped" << std::endl;
    return 0;
}
