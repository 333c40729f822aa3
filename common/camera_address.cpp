#include "camera_address.hpp"

#include "printable_text.hpp"
#include "settings.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>
#include <vector>

namespace settings {
namespace {

const char* const kSchemeMark = "://";
const char* const kMask = "***";
const char* const kAuthorityEnds = "/?#";
// The schemes FFmpeg reads live video from.
const std::array<const char*, 4> kStreamSchemes = {"http", "https", "rtsp", "rtsps"};
constexpr long kMaxPort = 65535;
constexpr size_t kMaxPortDigits = 5;
// OpenCV reads a camera index of 100 or more as a back-end code plus an index.
constexpr int kMaxCameraIndex = 99;
constexpr size_t kMaxIndexDigits = 2;

// A GStreamer pipeline: elements joined by " ! ", the last of them an appsink.
const char* const kPipelineLink = " ! ";
const char* const kSinkElement = "appsink";
const char* const kToBgr = "videoconvert ! video/x-raw,format=BGR ! ";
// The appsink keeps one picture and drops it for a newer one: the reader thread
// wants the newest. sync=false hands each picture over as soon as it is decoded
// instead of at its timestamp on the pipeline clock, which only adds delay for a
// camera (a source that is no camera, a file or videotestsrc, then runs as fast
// as it can be read unless it says is-live=true or the appsink says sync=true).
const std::array<std::pair<const char*, const char*>, 3> kSinkDefaults = {
    {{"max-buffers", "1"}, {"drop", "true"}, {"sync", "false"}}};

// The camera module through libcamera, at a size and rate of its own unless given.
const char* const kLibcameraName = "libcamera";
const char* const kLibcameraForm =
    "the camera module is libcamera or libcamera:WIDTHxHEIGHT@FPS, e.g. libcamera:1280x720@30";
constexpr int kLibcameraWidth = 640;
constexpr int kLibcameraHeight = 480;
constexpr int kLibcameraFps = 30;
constexpr int kMaxSide = 9999;
constexpr int kMaxFps = 240;
constexpr size_t kMaxModeDigits = 4;

bool isDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

bool isValidPort(const std::string& text) {
    return isDigits(text) && text.size() <= kMaxPortDigits && std::stol(text) >= 1 && std::stol(text) <= kMaxPort;
}

bool isHostChar(unsigned char c) { return std::isalnum(c) || c == '.' || c == '-' || c == '_'; }

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Checks host, host:port, [v6] or [v6]:port; an empty result means it is sound.
std::string hostPortProblem(const std::string& hostPort) {
    std::string host = hostPort;
    std::string port;
    bool hasPort = false;
    if (!hostPort.empty() && hostPort.front() == '[') {
        const size_t close = hostPort.find(']');
        if (close == std::string::npos) return "the [ of an IPv6 address has no ]";
        host = hostPort.substr(1, close - 1);
        const std::string rest = hostPort.substr(close + 1);
        if (!rest.empty() && rest.front() != ':') return "only :port may follow an IPv6 address";
        hasPort = !rest.empty();
        if (hasPort) port = rest.substr(1);
        if (host.empty() || host.find_first_not_of("0123456789abcdefABCDEF:.") != std::string::npos)
            return "no IPv6 address between [ and ]";
    } else {
        const size_t colon = hostPort.find(':');
        if (colon != std::string::npos) {
            host = hostPort.substr(0, colon);
            port = hostPort.substr(colon + 1);
            hasPort = true;
        }
        if (host.empty()) return "no host name";
        if (host.front() == '-' || host.front() == '.') return "no host name begins with - or .";
        if (!std::all_of(host.begin(), host.end(), isHostChar)) return "the host name has a character no host name has";
    }
    if (hasPort && !isValidPort(port)) return "the port must be a number from 1 to 65535";
    return "";
}

// Where the text after the scheme begins: past "scheme://" when the text opens
// with a scheme (a letter, then letters, digits, +, - or .), else at its start.
size_t afterScheme(const std::string& text) {
    const size_t mark = text.find(kSchemeMark);
    if (mark == std::string::npos || mark == 0 || !std::isalpha(static_cast<unsigned char>(text.front()))) return 0;
    const auto schemeEnd = text.begin() + static_cast<std::ptrdiff_t>(mark);
    const bool schemeChars = std::all_of(text.begin(), schemeEnd, [](unsigned char c) {
        return std::isalnum(c) || c == '+' || c == '-' || c == '.';
    });
    return schemeChars ? mark + std::char_traits<char>::length(kSchemeMark) : 0;
}

// The user information: whatever lies between the scheme and the last @ of the
// whole text. A password may hold any character, # ? / and @ included, so no
// earlier end of the authority can be trusted to keep it out of a message.
struct UserInfo {
    size_t begin = 0;
    size_t at = std::string::npos;  ///< npos: there is none
};

UserInfo userInfoOf(const std::string& text) {
    UserInfo info;
    info.begin = afterScheme(text);
    const size_t at = text.rfind('@');
    if (at != std::string::npos && at >= info.begin) info.at = at;
    return info;
}

bool isLibcamera(const std::string& text);

// How text may appear in a message: its password masked, on one line. The camera
// module's size and rate, libcamera:WIDTHxHEIGHT@FPS, are no user and password.
std::string shownText(const std::string& text) {
    return text::printable(isLibcamera(text) ? text : maskPassword(text));
}

CameraAddress invalidShown(std::string shown, const std::string& why) {
    CameraAddress address;
    address.shown = std::move(shown);
    address.error = "CAMERA_ADDRESS \"" + address.shown + "\": " + why;
    return address;
}

CameraAddress invalid(const std::string& text, const std::string& why) { return invalidShown(shownText(text), why); }

CameraAddress stream(std::string url) {
    CameraAddress address;
    address.kind = CameraKind::kStream;
    address.shown = shownText(url);
    address.url = std::move(url);
    return address;
}

CameraAddress parseUrl(const std::string& text) {
    const std::string scheme = lower(text.substr(0, text.find(kSchemeMark)));
    if (std::find(kStreamSchemes.begin(), kStreamSchemes.end(), scheme) == kStreamSchemes.end())
        return invalid(text, "the scheme must be http://, https://, rtsp:// or rtsps://");
    const UserInfo user = userInfoOf(text);
    size_t hostBegin = user.begin;
    if (user.at != std::string::npos) {
        if (user.at == user.begin) return invalid(text, "no user name before @");
        // FFmpeg ends the authority at the first / ? or #, and would take part of
        // such a password for the host.
        if (text.find_first_of(kAuthorityEnds, user.begin) < user.at)
            return invalid(text, "a / ? or # in a password must be written %2F, %3F or %23, an @ after the host %40");
        hostBegin = user.at + 1;
    }
    const size_t hostEnd = std::min(text.find_first_of(kAuthorityEnds, hostBegin), text.size());
    const std::string hostPort = text.substr(hostBegin, hostEnd - hostBegin);
    const std::string problem = hostPortProblem(hostPort);
    if (!problem.empty()) return invalid(text, problem);
    return stream(text);
}

bool isControl(unsigned char c) { return std::iscntrl(c) != 0; }

// The words of text between spaces (control characters count as letters here).
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> result;
    for (size_t begin = text.find_first_not_of(' '); begin != std::string::npos;) {
        const size_t end = std::min(text.find(' ', begin), text.size());
        result.push_back(text.substr(begin, end - begin));
        begin = text.find_first_not_of(' ', end);
    }
    return result;
}

std::string trimSpaces(const std::string& text) {
    const size_t begin = text.find_first_not_of(' ');
    if (begin == std::string::npos) return "";
    return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

// A pipeline as a message may show it: the value of a property that names a
// password (user-pw, proxy-pw, ...) as "***", a URL's password masked.
std::string shownPipeline(const std::string& pipeline) {
    std::string shown;
    for (const std::string& word : words(pipeline)) {
        if (!shown.empty()) shown += ' ';
        const size_t equals = word.find('=');
        const std::string key = lower(word.substr(0, equals));
        if (equals == std::string::npos) {
            shown += word;
        } else if ((key.size() > 3 && key.compare(key.size() - 3, 3, "-pw") == 0) ||
                   key.find("passw") != std::string::npos) {
            shown += word.substr(0, equals + 1) + kMask;
        } else {
            shown += word.substr(0, equals + 1) + maskPassword(word.substr(equals + 1));
        }
    }
    return text::printable(shown);
}

// True when caps (a caps filter, or an appsink's caps=...) ask for 8-bit BGR.
bool saysBgr(const std::string& caps) {
    const std::string text = lower(caps);
    if (text.rfind("video/x-raw", 0) != 0 && text.rfind("caps=video/x-raw", 0) != 0) return false;
    const size_t format = text.find("format=");
    if (format == std::string::npos) return false;
    size_t value = format + std::char_traits<char>::length("format=");
    const std::string typed = "(string)";
    if (text.compare(value, typed.size(), typed) == 0) value += typed.size();
    const size_t end = value + std::char_traits<char>::length("bgr");
    return text.compare(value, end - value, "bgr") == 0 &&
           (end == text.size() || !std::isalnum(static_cast<unsigned char>(text[end])));  // not BGRx, BGRA
}

CameraAddress pipelineAddress(CameraKind kind, const std::string& pipeline, std::string shown) {
    CameraAddress address;
    address.kind = kind;
    address.pipeline = bgrNewestFirst(pipeline);
    address.shown = std::move(shown);
    return address;
}

CameraAddress parsePipeline(const std::string& text) {
    const std::string pipeline = trimSpaces(text);
    if (std::any_of(pipeline.begin(), pipeline.end(), isControl))
        return invalidShown(shownPipeline(pipeline), "control characters belong in no pipeline");
    // The spaces around the whole may have held the only link (" ! ", "videotestsrc ! ").
    const size_t lastLink = pipeline.rfind(kPipelineLink);
    const std::vector<std::string> sink =
        lastLink == std::string::npos
            ? std::vector<std::string>()
            : words(pipeline.substr(lastLink + std::char_traits<char>::length(kPipelineLink)));
    if (sink.empty() || sink.front() != kSinkElement)
        return invalidShown(shownPipeline(pipeline), "a GStreamer pipeline as the camera ends in appsink");
    return pipelineAddress(CameraKind::kPipeline, pipeline, shownPipeline(pipeline));
}

// A whole number from 1 to max, of at most kMaxModeDigits digits; 0 when it is none.
int modeNumber(const std::string& text, int max) {
    if (!isDigits(text) || text.size() > kMaxModeDigits) return 0;
    const int value = std::stoi(text);
    return value <= max ? value : 0;
}

CameraAddress parseLibcamera(const std::string& text) {
    int width = kLibcameraWidth;
    int height = kLibcameraHeight;
    int fps = kLibcameraFps;
    if (text != kLibcameraName) {
        const std::string mode = text.substr(std::char_traits<char>::length(kLibcameraName) + 1);
        const size_t by = mode.find('x');
        const size_t at = mode.find('@');
        if (by == std::string::npos || at == std::string::npos || at < by) return invalid(text, kLibcameraForm);
        width = modeNumber(mode.substr(0, by), kMaxSide);
        height = modeNumber(mode.substr(by + 1, at - by - 1), kMaxSide);
        fps = modeNumber(mode.substr(at + 1), kMaxFps);
        if (width == 0 || height == 0 || fps == 0)
            return invalid(text, std::string(kLibcameraForm) + "; sides from 1 to " + std::to_string(kMaxSide) +
                                     ", FPS from 1 to " + std::to_string(kMaxFps));
    }
    const std::string pipeline = "libcamerasrc ! video/x-raw,width=" + std::to_string(width) +
                                 ",height=" + std::to_string(height) + ",framerate=" + std::to_string(fps) +
                                 "/1 ! appsink";
    return pipelineAddress(CameraKind::kLibcamera, pipeline, text);
}

bool isLibcamera(const std::string& text) {
    return text == kLibcameraName || text.rfind(std::string(kLibcameraName) + ':', 0) == 0;
}

}  // namespace

CameraAddress parseCameraAddress(const std::string& text) {
    if (text.empty()) return invalid(text, "empty");
    if (text.find(kPipelineLink) != std::string::npos) return parsePipeline(text);
    if (std::any_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) || std::iscntrl(c); }))
        return invalid(text, "spaces and control characters belong in no address");
    if (isDigits(text)) {
        if (text.size() > kMaxIndexDigits || std::stoi(text) > kMaxCameraIndex)
            return invalid(text, "a local camera index goes from 0 to " + std::to_string(kMaxCameraIndex) +
                                     "; a network camera is host:port or a URL");
        CameraAddress address;
        address.kind = CameraKind::kLocalCamera;
        address.deviceIndex = std::stoi(text);
        address.shown = "camera " + text;
        return address;
    }
    if (isLibcamera(text)) return parseLibcamera(text);
    if (text.find(kSchemeMark) != std::string::npos) return parseUrl(text);
    if (text.find_first_of("/?#@") != std::string::npos)
        return invalid(text, "a path or a user name needs the whole URL, e.g. http://" + shownText(text));
    const std::string problem = hostPortProblem(text);
    if (!problem.empty()) return invalid(text, problem);
    return stream(cameraStreamUrl(text));
}

std::string bgrNewestFirst(const std::string& pipeline) {
    const size_t lastLink = pipeline.rfind(kPipelineLink);
    if (lastLink == std::string::npos) return pipeline;
    const std::string head = pipeline.substr(0, lastLink);
    const size_t linkLength = std::char_traits<char>::length(kPipelineLink);
    const std::vector<std::string> sink = words(pipeline.substr(lastLink + linkLength));
    const size_t previousLink = head.rfind(kPipelineLink);
    // The element just before the sink: a caps filter that may ask for BGR already.
    const std::string before =
        trimSpaces(previousLink == std::string::npos ? head : head.substr(previousLink + linkLength));
    bool bgr = saysBgr(before);
    std::string result;
    for (const std::string& word : sink) {
        result += (result.empty() ? "" : " ") + word;
        if (word.rfind("caps=", 0) == 0) bgr = saysBgr(word);  // the sink's own caps decide
    }
    for (const auto& [key, value] : kSinkDefaults) {
        const bool set = std::any_of(sink.begin(), sink.end(), [key = std::string(key)](const std::string& word) {
            return word.rfind(key + '=', 0) == 0;
        });
        if (!set) result += ' ' + std::string(key) + '=' + value;
    }
    return head + kPipelineLink + (bgr ? "" : kToBgr) + result;
}

std::string maskPassword(const std::string& url) {
    const UserInfo user = userInfoOf(url);
    if (user.at == std::string::npos) return url;
    const size_t colon = url.find(':', user.begin);
    if (colon == std::string::npos || colon > user.at) return url;  // a user name alone
    return url.substr(0, colon + 1) + kMask + url.substr(user.at);
}

}  // namespace settings
