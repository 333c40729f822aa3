/*
 * Applies the controller's words, the page's controls and the frame loop's clock to one guarded
 * state, and reads that state back as log fields or JSON. The public methods take the mutex and
 * then call private helpers that do not, because a std::mutex cannot be locked twice by the same
 * thread. After a move, noteTrack copies the robot's position into the track, while sample stores
 * where the first target appears in the picture. Without a world, words and garbage bytes are
 * still counted, but nothing moves, no samples are kept and the snapshot ends after the keys
 * common to both sources.
 */
#include "sim_state.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <sstream>

namespace sim {
namespace {

using nlohmann::json;

// snapshot walks this list to name the counters. Each value is also an index into counts_, so a
// new word needs an entry here and a larger array there.
constexpr Word kAllWords[] = {Word::Stop, Word::Forward, Word::Backward, Word::Left, Word::Right};

struct ControlEntry {
    Control control;
    std::string_view name;
};
// Both lookups read this one table, so name to control and control to name cannot disagree. A
// control left out would be unknown to controlFromName and come back from controlName as "?".
constexpr ControlEntry kControls[] = {
    {Control::ResetPose, "reset"},         {Control::TurnLeft, "turn-left"},
    {Control::TurnRight, "turn-right"},    {Control::TargetLeft, "target-left"},
    {Control::TargetRight, "target-right"},
};

// The log's precision: millimetres, thousandths of a degree and of a second; hundredths of a pixel.
double thousandths(double value) { return std::round(value * 1000) / 1000; }
double hundredths(double value) { return std::round(value * 100) / 100; }

std::string_view kindName(TargetKind kind) {
    switch (kind) {
        case TargetKind::Ball: return "ball";
        case TargetKind::Poster: return "poster";
        case TargetKind::Patch: return "patch";
    }
    // Reached only for a value outside the enum. As the switch has no default, compilers can warn
    // when a new kind is not handled.
    return "?";
}

}  // namespace

std::optional<Control> controlFromName(std::string_view name) {
    for (const ControlEntry& entry : kControls)
        if (entry.name == name) return entry.control;
    return std::nullopt;
}

std::string_view controlName(Control control) {
    for (const ControlEntry& entry : kControls)
        if (entry.control == control) return entry.name;
    return "?";
}

SimState::SimState(std::optional<World> world, CameraModel camera) : world_(std::move(world)), camera_(camera) {
    if (world_) track_.push_back(world_->pose().position);
}

std::string SimState::describePose() const {
    const Pose& pose = world_->pose();
    // The log describes the first target, which need not be the one that control moves. front()
    // needs at least one target in the world.
    const Appearance seen = appearance(world_->targets().front(), pose, camera_);
    std::ostringstream line;
    line.setf(std::ios::fixed);
    line.precision(3);
    line << "x=" << pose.position.x << " y=" << pose.position.y << " heading=" << pose.heading;
    line.precision(2);
    line << " offset=" << seen.offset << " size=" << seen.size.width << " visible=" << seen.visible(camera_);
    return line.str();
}

void SimState::noteTrack() {
    const cv::Point2d here = world_->pose().position;
    // Turning leaves the position as it was, so it adds no point. Movement is measured from the
    // last point kept, not from the last call, so steps of 0.004 m add up and the third one, at
    // 0.012 m, is noted.
    if (!track_.empty() && cv::norm(here - track_.back()) < kTrackStepMetres) return;
    track_.push_back(here);
    if (track_.size() > kTrackPoints) track_.pop_front();
}

std::string SimState::applyWord(Word word, double t) {
    const std::lock_guard<std::mutex> lock(mutex_);
    ++words_;
    ++counts_[static_cast<std::size_t>(word)];
    recent_.push_back({t, word});
    if (recent_.size() > kRecentWords) recent_.pop_front();
    const std::string name = "word=" + std::string(wordName(word));
    // The counters and the recent list are already updated here, so a word heard during a
    // recording still shows on the page.
    if (!world_) return name;
    world_->apply(word);
    noteTrack();
    return name + " " + describePose();
}

void SimState::controllerConnected(bool connected, const std::string& peer) {
    const std::lock_guard<std::mutex> lock(mutex_);
    connected_ = connected;
    peer_ = connected ? peer : "";
}

void SimState::garbageSkipped(std::uint64_t bytes) {
    const std::lock_guard<std::mutex> lock(mutex_);
    garbage_ += bytes;
}

// The target the page moves: the ball where there is one, else the one ahead at the start.
std::size_t SimState::controlledTarget() const {
    const std::vector<Target>& targets = world_->targets();
    // The index is looked up at each call and handed straight to moveTarget, so no stored index
    // has to be kept in step with the targets.
    for (std::size_t i = 0; i < targets.size(); ++i)
        if (targets[i].kind == TargetKind::Ball) return i;
    return 0;
}

bool SimState::control(Control control, std::string* fields) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!world_) {
        if (fields) *fields = "refused reason=no-room";
        return false;
    }
    bool done = true;
    switch (control) {
        case Control::ResetPose:
            world_->resetPose();
            // Without clearing, the map would join the place the robot left to its start as if it
            // had driven there. noteTrack below then finds the track empty and adds the start pose
            // as its first point.
            track_.clear();
            break;
        case Control::TurnLeft: world_->turn(-kHandTurnDegrees); break;
        case Control::TurnRight: world_->turn(kHandTurnDegrees); break;
        // The shift follows the room's x axis whatever the robot's heading: a ball at x = 0 goes
        // to x = -0.1. When moveTarget refuses, done turns false and the target stays where it
        // was.
        case Control::TargetLeft: done = world_->moveTarget(controlledTarget(), {-kTargetShiftMetres, 0}); break;
        case Control::TargetRight: done = world_->moveTarget(controlledTarget(), {kTargetShiftMetres, 0}); break;
    }
    noteTrack();
    if (fields) *fields = done ? describePose() : "refused reason=blocked";
    return done;
}

bool SimState::view(Pose& pose, std::vector<Target>& targets) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!world_) return false;
    pose = world_->pose();
    // Copying under the lock lets the caller go on using the pose and targets while other threads
    // change the world. Both come from the same moment.
    targets = world_->targets();
    return true;
}

void SimState::sample(double t) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!world_) return;
    // One note per tenth of a second on the clock, however the frame ticks fall in it.
    const auto slot = [](double time) { return std::floor(time * kSamplesPerSecond); };
    // Compares numbered slots rather than elapsed time. Times 0.14 and 0.19 both fall in slot 1,
    // so the second is dropped, while 0.19 and 0.21 fall in slots 1 and 2 and are both kept.
    if (!history_.empty() && slot(t) == slot(history_.back().t)) return;
    const Appearance seen = appearance(world_->targets().front(), world_->pose(), camera_);
    // The note just added carries time t, so the trimming loop below stops at it at the latest and
    // never calls front() on an empty deque.
    history_.push_back({t, seen.offset, seen.size.width, seen.visible(camera_)});
    while (history_.front().t < t - kHistorySeconds) history_.pop_front();
}

std::string SimState::snapshot(double t) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    json::object_t counts;
    for (const Word word : kAllWords) counts[std::string(wordName(word))] = counts_[static_cast<std::size_t>(word)];
    json::array_t recent;
    for (const WordHeard& heard : recent_) recent.push_back({{"t", thousandths(heard.t)}, {"word", wordName(heard.word)}});
    json state = {
        {"t", thousandths(t)},
        {"source", world_ ? "room" : "video"},
        {"controller", {{"connected", connected_}, {"peer", peer_}}},
        {"words", {{"total", words_}, {"garbage", garbage_}, {"counts", counts}, {"recent", recent}}},
    };
    // A recording has no pose or targets, so every key added after this point is absent from its
    // snapshot rather than null.
    if (!world_) return state.dump();

    const Pose& pose = world_->pose();
    json::array_t targets;
    for (const Target& target : world_->targets())
        targets.push_back({{"kind", kindName(target.kind)},
                           {"x", thousandths(target.position.x)},
                           {"y", thousandths(target.position.y)},
                           {"width", thousandths(target.extent.width)},
                           {"height", thousandths(target.extent.height)}});
    const Appearance seen = appearance(world_->targets().front(), pose, camera_);
    json::array_t track;
    // Two numbers in braces become a JSON array here; a pair that began with a string, as in the
    // targets above, would be read as an object's key and value.
    for (const cv::Point2d& point : track_) track.push_back({thousandths(point.x), thousandths(point.y)});
    json::array_t history;
    for (const Sample& sample : history_)
        history.push_back({thousandths(sample.t), sample.visible ? json(hundredths(sample.offset)) : json(nullptr),
                           sample.visible ? json(hundredths(sample.width)) : json(nullptr)});
    state["room"] = {{"radius", kRoomRadius}};
    state["camera"] = {{"width", camera_.size.width}, {"height", camera_.size.height}, {"fov", camera_.fieldOfView}};
    state["deadBand"] = kDeadBandPixels;
    state["pose"] = {{"x", thousandths(pose.position.x)}, {"y", thousandths(pose.position.y)}, {"heading", thousandths(pose.heading)}};
    state["targets"] = targets;
    state["target"] = {{"offset", hundredths(seen.offset)}, {"width", hundredths(seen.size.width)}, {"visible", seen.visible(camera_)}};
    state["track"] = track;
    state["history"] = history;
    return state.dump();
}

}  // namespace sim
