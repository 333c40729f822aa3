#pragma once
// robot_sim's command line.

#include "world.hpp"

#include <opencv2/core.hpp>

#include <cstdint>
#include <string>

namespace sim {

struct SimOptions {
    std::string host = "127.0.0.1";  ///< both servers bind here
    int cameraPort = 8080;           ///< 0: any free port, printed at start
    int controllerPort = 4001;
    cv::Size size{640, 480};
    double fps = 25.0;
    bool fpsGiven = false;   ///< --fps was on the command line (it then overrides a video's own rate)
    int jpegQuality = 85;
    SceneKind scene = SceneKind::Ball;
    double heading = 20.0;   ///< degrees clockwise from facing the target
    double distance = 2.0;   ///< metres to the target
    Steps steps;
    double noise = 2.0;      ///< grey levels
    double fieldOfView = 60.0;
    std::uint64_t seed = 1;
    std::string logPath;     ///< empty: no log
    bool window = false;
    std::string videoPath;   ///< empty: render the room; else serve this file as the camera
};

enum class ParseResult { Run, Help, Error };

/// Reads argv into options; on Error, error says what was wrong.
ParseResult parseOptions(int argc, char** argv, SimOptions& options, std::string* error);

/// The --help text.
std::string usageText();

}  // namespace sim
