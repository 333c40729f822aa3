#pragma once
// Where the outside peers are: the network camera, the robot controller and the
// local camera. Read from the environment here and nowhere else, then handed down.

#include "camera_address.hpp"
#include "display.hpp"
#include "robot_address.hpp"

#include <string>

namespace settings {

/// Default network camera address (host or host:port): a local robot_sim.
inline constexpr const char* kDefaultCameraAddress = "127.0.0.1:8080";
/// Default robot controller: a local robot_sim, port 4001.
inline constexpr const char* kDefaultRobotHost = "127.0.0.1";
/// Default local camera: the first video device.
inline constexpr const char* kDefaultCameraDevice = "0";

/// PAGE_ADDRESS: where robot_tracker serves its page.
struct PageAddress {
    enum class Kind { kUnset, kOff, kAddress, kInvalid };
    Kind kind = Kind::kUnset;  ///< kUnset: served on kDefaultPageAddress when there is no display
    std::string host;
    int port = 0;
    std::string error;  ///< kInvalid: the one-line reason
};
/// The page's address with no display and no PAGE_ADDRESS: loopback only.
inline constexpr const char* kDefaultPageHost = "127.0.0.1";
inline constexpr int kDefaultPagePort = 8090;
/// "off", host:port (port 1..65535; an IPv6 host in brackets), or empty for kUnset.
PageAddress parsePageAddress(const std::string& text);

/// HOG_SEARCH: how robot_tracker's HOG method searches its band. kExact describes
/// every window resized on its own; kCells scales the band once and reads every
/// window from the blocks they share (docs/robot-tracker.md).
enum class HogSearch { kExact, kCells };

struct Settings {
    CameraAddress camera = parseCameraAddress(kDefaultCameraAddress);  ///< CAMERA_ADDRESS, parsed
    std::string robotHost = kDefaultRobotHost;          ///< ROBOT_HOST, as given
    RobotAddress robot = parseRobotAddress(kDefaultRobotHost);  ///< ROBOT_HOST, parsed
    std::string cameraDevice = kDefaultCameraDevice;    ///< CAMERA_DEVICE
    display::Environment display;  ///< DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM, as given
    PageAddress page;              ///< PAGE_ADDRESS, parsed
    /// RT_TEST_STEP_DELAY_MS, for tests only: a pause robot_tracker adds to every
    /// per-frame step, to stand for a machine slower than its camera. 0 (none)
    /// unless set to a whole number of milliseconds up to 60000.
    int testStepDelayMs = 0;
    HogSearch hogSearch = HogSearch::kExact;  ///< HOG_SEARCH: "exact" (default) or "cells"
    /// Not empty when HOG_SEARCH is neither: one line saying so, for the program to report.
    std::string hogSearchError;
};

/// The settings from CAMERA_ADDRESS, ROBOT_HOST, CAMERA_DEVICE, PAGE_ADDRESS, HOG_SEARCH,
/// RT_TEST_STEP_DELAY_MS and the display variables; an unset or empty variable keeps its default. A
/// malformed CAMERA_ADDRESS comes back as a camera of kind kInvalid, for the
/// program to report.
Settings fromEnvironment();

/// "http://" + address + "/mjpg/video.mjpg".
std::string cameraStreamUrl(const std::string& cameraAddress);

/// True when the device text is a whole non-negative number (a device index),
/// which is then stored in index; otherwise it names a file or URL.
bool deviceIndex(const std::string& device, int& index);

}  // namespace settings
