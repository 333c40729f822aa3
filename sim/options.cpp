/*
 * Turns the command line into SimOptions and stops at the first argument it cannot accept.
 * parseOptions lets getopt_long split the arguments, then applyOption picks the parser and the
 * range by option id. Ranged numbers and sizes are stored only once they pass their checks, so a
 * refused one leaves the earlier value in place. Options before a bad one are already stored by
 * then, so the result is complete only with ParseResult::Run.
 */
#include "options.hpp"

#include "printable_text.hpp"

#include <getopt.h>

#include <charconv>
#include <cmath>
#include <string_view>
#include <type_traits>

namespace sim {
namespace {

// Starts above the character codes, so no id can equal the '?' and ':' that getopt_long returns
// for errors. An id ties a row of kLongOptions to its case in applyOption; a new option with a
// value needs both.
enum OptionId {
    kHost = 1000,
    kCameraPort,
    kControllerPort,
    kSize,
    kFps,
    kQuality,
    kNoise,
    kFov,
    kWindow,
    kScene,
    kHeading,
    kDistance,
    kTurnStep,
    kMoveStep,
    kSeed,
    kLog,
    kVideo,
    kHelp
};

// The row of zeros ends the table for getopt_long. optionName walks over it too, but its null name
// is never used because no option has id 0.
const option kLongOptions[] = {
    {"host", required_argument, nullptr, kHost},
    {"camera-port", required_argument, nullptr, kCameraPort},
    {"controller-port", required_argument, nullptr, kControllerPort},
    {"size", required_argument, nullptr, kSize},
    {"fps", required_argument, nullptr, kFps},
    {"quality", required_argument, nullptr, kQuality},
    {"noise", required_argument, nullptr, kNoise},
    {"fov", required_argument, nullptr, kFov},
    {"window", no_argument, nullptr, kWindow},
    {"scene", required_argument, nullptr, kScene},
    {"heading", required_argument, nullptr, kHeading},
    {"distance", required_argument, nullptr, kDistance},
    {"turn-step", required_argument, nullptr, kTurnStep},
    {"move-step", required_argument, nullptr, kMoveStep},
    {"seed", required_argument, nullptr, kSeed},
    {"log", required_argument, nullptr, kLog},
    {"video", required_argument, nullptr, kVideo},
    {"help", no_argument, nullptr, kHelp},
    {nullptr, 0, nullptr, 0},
};

constexpr int kMaxPort = 65535;
// Each side is checked on its own, so 3840x48 is accepted as well.
const cv::Size kSmallestPicture(64, 48);
const cv::Size kLargestPicture(3840, 2160);
constexpr double kMaxFps = 120;
constexpr int kMinQuality = 10;
constexpr int kMaxQuality = 100;
constexpr double kMaxNoise = 50;
constexpr double kMinFov = 20;
constexpr double kMaxFov = 120;
constexpr double kHalfTurn = 180;
constexpr double kMaxDistance = 8;
constexpr double kMaxTurnStep = 10;
// The smallest steps lie above zero, so a step can be neither zero nor negative, and a negative
// one cannot swap left and right.
constexpr double kMinTurnStep = 0.01;
constexpr double kMaxMoveStep = 0.5;
constexpr double kMinMoveStep = 0.001;

// Whole text as one number, nothing before or after it.
template <typename T>
bool parseWhole(std::string_view text, T& value) {
    // from_chars stops at the first character that does not fit, so "25x" parses 25 but leaves the
    // end unreached and is refused. Empty text, a leading space, a plus sign and a number too
    // large for T fail as well.
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

// Both limits are allowed values. The number goes through a local first: "--quality 101" parses as
// 101, exceeds 100 and leaves jpegQuality at its default of 85.
template <typename T>
bool parseInRange(std::string_view text, T low, T high, T& value) {
    T parsed{};
    if (!parseWhole(text, parsed)) return false;
    // from_chars reads "nan" and "inf" too; a NaN would pass both comparisons below.
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(parsed)) return false;
    }
    if (parsed < low || parsed > high) return false;
    value = parsed;
    return true;
}

bool parseSize(std::string_view text, cv::Size& size) {
    // Splits at the first x: "640x480" gives 640 and 480, while "640x480x2" fails because "480x2"
    // is not a whole number. A good width with a bad height changes nothing, since size is
    // assigned only after both pass.
    const auto x = text.find('x');
    if (x == std::string_view::npos) return false;
    cv::Size parsed;
    if (!parseInRange(text.substr(0, x), kSmallestPicture.width, kLargestPicture.width, parsed.width) ||
        !parseInRange(text.substr(x + 1), kSmallestPicture.height, kLargestPicture.height, parsed.height))
        return false;
    size = parsed;
    return true;
}

// One option's value into options; false when the value is not acceptable.
bool applyOption(int id, std::string_view value, SimOptions& options) {
    switch (id) {
        case kHost: options.host = std::string(value); return !value.empty();
        // Port 0 lets the system choose, and main prints the port the camera got. The controller's
        // port is printed as it was given, so its range starts at 1.
        case kCameraPort: return parseInRange(value, 0, kMaxPort, options.cameraPort);
        case kControllerPort: return parseInRange(value, 1, kMaxPort, options.controllerPort);
        case kSize: return parseSize(value, options.size);
        // The assignment is intended: the outcome of the check is both stored and returned, so
        // fpsGiven is true only after a valid rate. main then prefers that rate to a video's own.
        case kFps: return options.fpsGiven = parseInRange(value, 1.0, kMaxFps, options.fps);
        case kQuality: return parseInRange(value, kMinQuality, kMaxQuality, options.jpegQuality);
        case kNoise: return parseInRange(value, 0.0, kMaxNoise, options.noise);
        case kFov: return parseInRange(value, kMinFov, kMaxFov, options.fieldOfView);
        case kScene: {
            const auto scene = sceneFromName(value);
            if (scene) options.scene = *scene;
            return scene.has_value();
        }
        case kHeading: return parseInRange(value, -kHalfTurn, kHalfTurn, options.heading);
        case kDistance: return parseInRange(value, kMinTargetDistance, kMaxDistance, options.distance);
        case kTurnStep: return parseInRange(value, kMinTurnStep, kMaxTurnStep, options.steps.turnDegrees);
        case kMoveStep: return parseInRange(value, kMinMoveStep, kMaxMoveStep, options.steps.moveMetres);
        // Takes the full range of the unsigned 64-bit type, so there are no limits to check;
        // from_chars refuses a minus sign for it.
        case kSeed: return parseWhole(value, options.seed);
        case kLog: options.logPath = std::string(value); return !value.empty();
        case kVideo: options.videoPath = std::string(value); return !value.empty();
        // The window and help options carry no value, and parseOptions handles them before calling
        // here.
        default: return false;
    }
}

// getopt_long also accepts an unambiguous beginning of a name, so the full name is looked up by
// id: "--qual 5" is reported as a bad value for --quality.
std::string optionName(int id) {
    for (const option& entry : kLongOptions)
        if (entry.val == id) return std::string("--") + entry.name;
    return "?";
}

}  // namespace

// Arguments are taken in order, so --help wins over a mistake that follows it but not over one
// before it. When an option is repeated, the last value stays. error must not be null, as the
// failing paths write to it unchecked.
ParseResult parseOptions(int argc, char** argv, SimOptions& options, std::string* error) {
    opterr = 0;  // the messages below say it better
    // Zero rather than 1 makes GNU getopt also reset its internal scan state, which would
    // otherwise carry over from an earlier call.
    optind = 0;  // start afresh on every call
    for (;;) {
        // The short option string names no letters. Its leading colon makes a missing value come
        // back as ':' instead of '?', which lets the two errors have different messages.
        const int id = getopt_long(argc, argv, ":", kLongOptions, nullptr);
        if (id == -1) break;
        // After a long option optind is already past it, so the one before is the argument to
        // quote. With "robot_sim --fps" optind is 2 and argv[1] is "--fps".
        const std::string given = optind > 0 && optind <= argc ? argv[optind - 1] : "";
        if (id == '?') {
            *error = "unknown option " + text::printable(given);
            return ParseResult::Error;
        }
        if (id == ':') {
            *error = text::printable(given) + " needs a value";
            return ParseResult::Error;
        }
        if (id == kHelp) return ParseResult::Help;
        if (id == kWindow) {
            options.window = true;
            continue;
        }
        if (!applyOption(id, optarg ? optarg : "", options)) {
            *error = "bad value \"" + text::printable(optarg ? optarg : "") + "\" for " + optionName(id);
            return ParseResult::Error;
        }
    }
    // GNU getopt moves plain arguments behind the options, so one that stands first is reported
    // only after the options following it have been parsed.
    if (optind < argc) {
        *error = "unexpected argument " + text::printable(argv[optind]);
        return ParseResult::Error;
    }
    return ParseResult::Run;
}

// The defaults and ranges in this text are typed by hand; a change to SimOptions or to the limits
// above has to be repeated here.
std::string usageText() {
    return R"(Usage: robot_sim [options]

A simulated network camera and robot controller, so that robot_tracker and
camera_tool run on one machine. The camera serves Motion JPEG at
http://HOST:PORT/mjpg/video.mjpg; the controller takes the command words
"pz\r" (stop), "pf\r" (forward), "pb\r" (back), "pl\r" (left) and "pr\r" (right).
The picture shows the room from the robot: each word turns or moves it one step.
A page at http://HOST:PORT/ shows the camera, the room from above, the words and
the target's offset over time, with buttons to turn the robot and move the ball.
Stop it with Ctrl+C.

Network (loopback only unless --host says otherwise):
  --host ADDR           address both servers listen on (default 127.0.0.1)
  --camera-port N       camera port; 0 picks a free one (default 8080)
  --controller-port N   controller port (default 4001)

Picture:
  --size WxH            picture size (default 640x480)
  --fps N               frames per second (default 25)
  --quality N           JPEG quality, 10 to 100 (default 85)
  --noise SIGMA         sensor noise in grey levels, 0 for none (default 2)
  --fov DEG             horizontal field of view, 20 to 120 (default 60)
  --window              show the picture in a window of its own
  --video FILE          serve a video file instead of the room (camera_tool's
                        record.avi, an MP4, anything FFmpeg reads), at its own
                        frame rate unless --fps is given, from the start again
                        at its end; words are taken and logged, nothing moves,
                        and the picture keeps the file's size

World:
  --scene NAME          ball (hue, histogram and circle trackers), poster (HOG,
                        SURF), patch (phase correlation), room (all three:
                        ball ahead, poster to the left, patch to the right) or
                        busy (the ball before a patterned, grainy wall, where
                        edges are everywhere) (default ball)
  --heading DEG         start heading in degrees, clockwise from facing the
                        target: 20 puts the target 20 degrees left of the middle,
                        -20 to the right (default 20)
  --distance M          start distance to the target, 0.3 to 8 metres (default 2)
  --turn-step DEG       turn per "pl"/"pr" word (default 0.2)
  --move-step M         move per "pf"/"pb" word, metres (default 0.02)
  --seed N              textures and noise (default 1)

Other:
  --log FILE            one line per word received (time, word, pose, the
                        target's offset from the middle and apparent width in
                        pixels) and per frame served to each viewer; "-" writes
                        to standard output
  --help                this text
)";
}

}  // namespace sim
