/*
 * Turns environment variables into one Settings value: fromEnvironment fetches each text through
 * envOr and passes most of them to a parser. Malformed text does not stop the run here; a parser
 * answers with 0, or leaves an invalid kind or an error line in the result for the caller to act
 * on. The two helpers at the end work on address and device texts without touching the
 * environment.
 */
#include "settings.hpp"

#include "printable_text.hpp"

#include <cstdlib>

namespace settings {
namespace {

// A variable set to nothing counts as unset, so both give the fallback.
std::string envOr(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::string(value) : std::string(fallback);
}

// A whole number of milliseconds up to a minute, or 0.
int millisecondsOrZero(const std::string& text) {
    constexpr long kMaxMs = 60000;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // The end check refuses trailing text: "250" gives 250, "250ms" gives 0. On overflow strtol
    // returns the largest long, which the upper limit turns into 0.
    return !text.empty() && *end == '\0' && value > 0 && value <= kMaxMs ? static_cast<int>(value) : 0;
}

// Digits only, 1..65535.
int portNumber(const std::string& text) {
    constexpr long kMaxPort = 65535;
    // strtol alone would accept a sign or leading spaces; five digits, at most 99999, cannot
    // overflow it.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
    const long port = std::strtol(text.c_str(), nullptr, 10);
    return port <= kMaxPort ? static_cast<int>(port) : 0;
}

// HOG_SEARCH's two words; any other text is refused, naming both.
void readHogSearch(const std::string& text, Settings& s) {
    if (text == "exact") {
        s.hogSearch = HogSearch::kExact;
    } else if (text == "cells") {
        s.hogSearch = HogSearch::kCells;
    } else {
        s.hogSearchError = "HOG_SEARCH \"" + text::printable(text) + "\": give exact (the default) or cells";
    }
}

}  // namespace

PageAddress parsePageAddress(const std::string& text) {
    PageAddress page;
    if (text.empty()) return page;
    if (text == "off") {
        page.kind = PageAddress::Kind::kOff;
        return page;
    }
    // Splitting at the last colon keeps an IPv6 host whole: "[::1]:8090" gives "[::1]" and 8090,
    // then the brackets go. "[]" keeps its brackets and is refused below.
    const std::size_t colon = text.rfind(':');
    std::string host = colon == std::string::npos ? std::string() : text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    const int port = colon == std::string::npos ? 0 : portNumber(text.substr(colon + 1));
    const bool hostOk = !host.empty() && host.find_first_of(" /[]") == std::string::npos;
    if (!hostOk || port == 0) {
        page.kind = PageAddress::Kind::kInvalid;
        page.error = "PAGE_ADDRESS=" + text::printable(text) +
                     ": expected host:port (such as 127.0.0.1:8090 or 0.0.0.0:8090) or off";
        return page;
    }
    page.kind = PageAddress::Kind::kAddress;
    page.host = host;
    page.port = port;
    return page;
}

Settings fromEnvironment() {
    Settings s;
    s.camera = parseCameraAddress(envOr("CAMERA_ADDRESS", kDefaultCameraAddress));
    s.robotHost = envOr("ROBOT_HOST", kDefaultRobotHost);
    s.robot = parseRobotAddress(s.robotHost);
    s.cameraDevice = envOr("CAMERA_DEVICE", kDefaultCameraDevice);
    s.testStepDelayMs = millisecondsOrZero(envOr("RT_TEST_STEP_DELAY_MS", ""));
    readHogSearch(envOr("HOG_SEARCH", "exact"), s);
    s.display = {envOr("DISPLAY", ""), envOr("WAYLAND_DISPLAY", ""), envOr("QT_QPA_PLATFORM", "")};
    s.page = parsePageAddress(envOr("PAGE_ADDRESS", ""));
    return s;
}

std::string cameraStreamUrl(const std::string& cameraAddress) {
    return "http://" + cameraAddress + "/mjpg/video.mjpg";
}

bool deviceIndex(const std::string& device, int& index) {
    // Nine digits at most, so std::stoi cannot overflow; on false, index is left unchanged.
    if (device.empty() || device.size() > 9) return false;
    for (const char c : device)
        if (c < '0' || c > '9') return false;
    index = std::stoi(device);
    return true;
}

}  // namespace settings
