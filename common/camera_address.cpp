#include "camera_address.hpp"

#include "printable_text.hpp"
#include "settings.hpp"

#include <algorithm>
#include <array>
#include <cctype>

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

// How text may appear in a message: its password masked, on one line.
std::string shownText(const std::string& text) { return text::printable(maskPassword(text)); }

CameraAddress invalid(const std::string& text, const std::string& why) {
    CameraAddress address;
    address.shown = shownText(text);
    address.error = "CAMERA_ADDRESS \"" + address.shown + "\": " + why;
    return address;
}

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

}  // namespace

CameraAddress parseCameraAddress(const std::string& text) {
    if (text.empty()) return invalid(text, "empty");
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
    if (text.find(kSchemeMark) != std::string::npos) return parseUrl(text);
    if (text.find_first_of("/?#@") != std::string::npos)
        return invalid(text, "a path or a user name needs the whole URL, e.g. http://" + shownText(text));
    const std::string problem = hostPortProblem(text);
    if (!problem.empty()) return invalid(text, problem);
    return stream(cameraStreamUrl(text));
}

std::string maskPassword(const std::string& url) {
    const UserInfo user = userInfoOf(url);
    if (user.at == std::string::npos) return url;
    const size_t colon = url.find(':', user.begin);
    if (colon == std::string::npos || colon > user.at) return url;  // a user name alone
    return url.substr(0, colon + 1) + kMask + url.substr(user.at);
}

}  // namespace settings
