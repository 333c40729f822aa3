#pragma once
// The simulator as its page shows it and the page's buttons change it: the
// world the words move (none when a recording is the camera), the words heard,
// whether a controller is connected, and the recent past (the robot's track,
// the target's offset and width in the picture over the last 30 s). The
// controller's thread, the frame loop and the page's requests all meet it
// through its one lock; the page reads it as one JSON snapshot.

#include "command_words.hpp"
#include "world.hpp"

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

/// What a person does to the world from the page.
enum class Control { ResetPose, TurnLeft, TurnRight, TargetLeft, TargetRight };

/// "reset", "turn-left", "turn-right", "target-left", "target-right"; nullopt otherwise.
std::optional<Control> controlFromName(std::string_view name);
std::string_view controlName(Control control);

inline constexpr double kHandTurnDegrees = 5.0;   ///< per "turn-left" / "turn-right"
inline constexpr double kTargetShiftMetres = 0.1; ///< per "target-left" / "target-right", along the room's x
inline constexpr double kDeadBandPixels = 10.0;   ///< the trackers' dead band, drawn on the page's plot
inline constexpr double kHistorySeconds = 30.0;   ///< the plot's span
inline constexpr int kSamplesPerSecond = 10;      ///< points of the plot per second
inline constexpr std::size_t kRecentWords = 20;   ///< words listed on the page
inline constexpr std::size_t kTrackPoints = 400;  ///< positions on the map's track, the newest kept
inline constexpr double kTrackStepMetres = 0.01;  ///< a track point per this much movement

class SimState {
public:
    /// world: the room the words move; nullopt when a recording is the camera.
    SimState(std::optional<World> world, CameraModel camera);

    /// A word from the controller at time t (seconds on the log's clock): moves
    /// the robot and is counted. Returns the word's log fields: "word=pl x=...
    /// y=... heading=... offset=... size=... visible=1", or "word=pl" for a recording.
    std::string applyWord(Word word, double t);
    void controllerConnected(bool connected, const std::string& peer);
    void garbageSkipped(std::uint64_t bytes);

    /// Applies a control from the page. False, and nothing changes, for a
    /// recording or a move the room does not allow; fields says what happened.
    bool control(Control control, std::string* fields);

    /// The pose and the targets now, for the renderer; false for a recording.
    bool view(Pose& pose, std::vector<Target>& targets) const;

    /// Notes where the target is in the picture at time t, for the plot; at most
    /// kSamplesPerSecond notes a second are kept, over kHistorySeconds.
    void sample(double t);

    /// The snapshot at time t as JSON, the one shape the page and the tests read:
    ///   t, source ("room" or "video"), controller {connected, peer},
    ///   words {total, garbage, counts {pz, pf, pb, pl, pr}, recent [{t, word}], oldest first};
    ///   for a room also: room {radius}, camera {width, height, fov}, deadBand,
    ///   pose {x, y, heading}, targets [{kind, x, y, width, height}],
    ///   target {offset, width, visible} (the first target, as the log gives it),
    ///   track [[x, y]], history [[t, offset, width]] (offset and width null while
    ///   the target is out of sight).
    /// Metres, degrees and seconds to 3 decimals, pixels to 2, as in the log.
    std::string snapshot(double t) const;

private:
    struct WordHeard {
        double t;
        Word word;
    };
    struct Sample {
        double t;
        double offset;
        double width;
        bool visible;
    };

    // These three expect the lock held and a world.
    std::string describePose() const;
    void noteTrack();
    std::size_t controlledTarget() const;

    mutable std::mutex mutex_;
    std::optional<World> world_;
    CameraModel camera_;
    bool connected_ = false;
    std::string peer_;
    std::uint64_t words_ = 0;
    std::uint64_t garbage_ = 0;
    std::array<std::uint64_t, 5> counts_{};  // by Word
    std::deque<WordHeard> recent_;
    std::deque<cv::Point2d> track_;
    std::deque<Sample> history_;
};

}  // namespace sim
