#include "settings.hpp"

#include <cstdlib>

namespace settings {
namespace {

std::string envOr(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::string(value) : std::string(fallback);
}

}  // namespace

Settings fromEnvironment() {
    Settings s;
    s.camera = parseCameraAddress(envOr("CAMERA_ADDRESS", kDefaultCameraAddress));
    s.robotHost = envOr("ROBOT_HOST", kDefaultRobotHost);
    s.robot = parseRobotAddress(s.robotHost);
    s.cameraDevice = envOr("CAMERA_DEVICE", kDefaultCameraDevice);
    return s;
}

std::string cameraStreamUrl(const std::string& cameraAddress) {
    return "http://" + cameraAddress + "/mjpg/video.mjpg";
}

bool deviceIndex(const std::string& device, int& index) {
    if (device.empty() || device.size() > 9) return false;
    for (const char c : device)
        if (c < '0' || c > '9') return false;
    index = std::stoi(device);
    return true;
}

}  // namespace settings
