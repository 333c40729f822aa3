// The state the page shows: words counted and listed, the controller's coming
// and going, the plot's history, the track, and the controls, read back
// through the JSON the page reads.

#include "sim_state.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

namespace {

using nlohmann::json;
using sim::Word;

// Steps are degrees per turn word and metres per move word. The robot starts at the origin and the
// ball is 2 m along the y axis, so the default heading of 20 puts the ball left of the picture's
// centre.
sim::SimState ballRoom(double heading = 20, sim::Steps steps = {1.0, 0.1}) {
    return sim::SimState(sim::World(sim::sceneTargets(sim::SceneKind::Ball, 2.0), {{0, 0}, heading}, steps),
                         sim::CameraModel{});
}

// The parser throws on malformed text, so a snapshot that is not valid JSON fails the calling test
// at once.
json snapshot(const sim::SimState& state, double t = 1.0) { return json::parse(state.snapshot(t)); }

TEST(SimState, WordsAreCountedListedAndLoggedWithThePose) {
    sim::SimState state = ballRoom();
    const Word script[] = {Word::Left, Word::Left, Word::Right, Word::Forward, Word::Stop};
    std::string lastLine;
    // The words fall at 0.5 to 0.9 s. Only the last log line is kept, the one for Stop, which must
    // still carry the pose the four earlier words led to.
    for (size_t i = 0; i < std::size(script); ++i) lastLine = state.applyWord(script[i], 0.5 + 0.1 * double(i));
    // Two calls, because garbage adds up (3 + 2 = 5) and is counted apart from the words: the
    // total stays at the five applied.
    state.garbageSkipped(3);
    state.garbageSkipped(2);
    state.controllerConnected(true, "127.0.0.1:5000");

    const json s = snapshot(state);
    EXPECT_EQ(s["source"], "room");
    EXPECT_EQ(s["words"]["total"], 5);
    EXPECT_EQ(s["words"]["garbage"], 5);
    // The whole object is compared, so a word that never came must still be listed, with a count
    // of 0.
    EXPECT_EQ(s["words"]["counts"], json({{"pz", 1}, {"pf", 1}, {"pb", 0}, {"pl", 2}, {"pr", 1}}));
    ASSERT_EQ(s["words"]["recent"].size(), 5u);
    // The list runs oldest first: the word from 0.5 s leads and the Stop comes last.
    EXPECT_EQ(s["words"]["recent"][0], json({{"t", 0.5}, {"word", "pl"}}));
    EXPECT_EQ(s["words"]["recent"][4]["word"], "pz");
    EXPECT_EQ(s["controller"], json({{"connected", true}, {"peer", "127.0.0.1:5000"}}));

    // Heading 20 - 1 - 1 + 1 = 19, then 0.1 m forward along it.
    const double heading = 19 * CV_PI / 180;
    EXPECT_NEAR(s["pose"]["heading"].get<double>(), 19, 1e-9);
    // Heading is measured from the y axis towards x, so the sine gives x: 0.1 sin 19° is about
    // 0.0326 and 0.1 cos 19° about 0.0946. The log line checked below shows them as 0.033 and
    // 0.095.
    EXPECT_NEAR(s["pose"]["x"].get<double>(), 0.1 * std::sin(heading), 1e-3);
    EXPECT_NEAR(s["pose"]["y"].get<double>(), 0.1 * std::cos(heading), 1e-3);
    EXPECT_EQ(s["targets"], json::parse(R"([{"kind":"ball","x":0.0,"y":2.0,"width":0.2,"height":0.2}])"));
    // The log line and the snapshot give the same numbers.
    std::ostringstream expected;
    expected.setf(std::ios::fixed);
    expected.precision(2);
    expected << "offset=" << s["target"]["offset"].get<double>() << " size=" << s["target"]["width"].get<double>();
    EXPECT_NE(lastLine.find(expected.str()), std::string::npos) << lastLine;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(lastLine.rfind("word=pz x=0.033 y=0.095 heading=19.000 ", 0), 0u) << lastLine;

    state.controllerConnected(false, "127.0.0.1:5000");
    // The peer is passed on leaving too, but the snapshot must show it empty once nobody is
    // connected.
    EXPECT_EQ(snapshot(state)["controller"], json({{"connected", false}, {"peer", ""}}));
}

TEST(SimState, TheListKeepsTheNewestWordsAndTheHistoryTheLastThirtySeconds) {
    // A thousand turns of 0.01 degree take the heading from 20 to 10, so the ball moves steadily
    // towards the centre and its offset never changes direction.
    sim::SimState state = ballRoom(20, {0.01, 0.001});
    for (int i = 0; i < 1000; ++i) {
        const double t = i * 0.04;  // 40 s of words and frame ticks at 25 a second
        state.applyWord(Word::Left, t);
        // Sampling follows the word at the same time, so a sample taken here includes that word's
        // turn.
        state.sample(t);
    }
    const json s = snapshot(state, 40);
    EXPECT_EQ(s["words"]["total"], 1000);
    ASSERT_EQ(s["words"]["recent"].size(), sim::kRecentWords);
    // The newest word is at the back; the last pass of the loop is at 999 * 0.04 = 39.96 s.
    EXPECT_NEAR(s["words"]["recent"].back()["t"].get<double>(), 39.96, 1e-9);

    const json& history = s["history"];
    // Each history entry is an array with the time first and the offset second.
    const double span = history.back()[0].get<double>() - history.front()[0].get<double>();
    EXPECT_LE(span, sim::kHistorySeconds);
    // The lower bound shows that old entries are dropped no sooner than needed; 0.2 s allows for
    // the gap between samples.
    EXPECT_GT(span, sim::kHistorySeconds - 0.2);
    EXPECT_NEAR(double(history.size()), sim::kHistorySeconds * sim::kSamplesPerSecond, 2);
    // Turning left moves the ball right in the picture: the offset grows.
    EXPECT_GT(history.back()[1].get<double>(), history.front()[1].get<double>());
    // The last sample may be older than the last few words, each worth 0.01 degree, so half a
    // pixel is allowed between the two.
    EXPECT_NEAR(history.back()[1].get<double>(), s["target"]["offset"].get<double>(), 0.5);
}

TEST(SimState, TheTrackFollowsTheRobotAndStartsAgainOnReset) {
    sim::SimState state = ballRoom(0, {1.0, 0.02});
    for (int i = 0; i < 30; ++i) state.applyWord(Word::Backward, 0);
    json s = snapshot(state);
    ASSERT_EQ(s["track"].size(), 31u);  // the start and one point per 2 cm step
    // This comparison is exact, so the small error that thirty additions of 0.02 can leave must
    // not reach the JSON.
    EXPECT_EQ(s["track"].back(), json({0.0, -0.6}));
    for (int i = 0; i < 30; ++i) state.applyWord(Word::Stop, 0);
    EXPECT_EQ(snapshot(state)["track"].size(), 31u) << "standing still adds no points";

    std::string fields;
    ASSERT_TRUE(state.control(sim::Control::ResetPose, &fields));
    s = snapshot(state);
    EXPECT_EQ(s["pose"], json({{"x", 0.0}, {"y", 0.0}, {"heading", 0.0}}));
    // A reset leaves one point, the start, rather than a line drawn back from where the robot
    // stood.
    EXPECT_EQ(s["track"], json::parse("[[0.0, 0.0]]"));
}

TEST(SimState, ControlsTurnTheRobotAndMoveTheBall) {
    struct Case {
        sim::Control control;
        double heading;
        double ballX;
    };
    // Each row gives both the heading and the ball's x, so a turn that moved the ball, or a shift
    // that turned the robot, would fail. Left lowers either value.
    const Case cases[] = {
        {sim::Control::TurnLeft, 20 - sim::kHandTurnDegrees, 0},
        {sim::Control::TurnRight, 20 + sim::kHandTurnDegrees, 0},
        {sim::Control::TargetLeft, 20, -sim::kTargetShiftMetres},
        {sim::Control::TargetRight, 20, sim::kTargetShiftMetres},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(sim::controlName(c.control)));
        EXPECT_EQ(sim::controlFromName(sim::controlName(c.control)), c.control);
        // A new room for each case keeps one control's effect out of the next.
        sim::SimState state = ballRoom();
        std::string fields;
        ASSERT_TRUE(state.control(c.control, &fields));
        const json s = snapshot(state);
        EXPECT_NEAR(s["pose"]["heading"].get<double>(), c.heading, 1e-9);
        EXPECT_NEAR(s["targets"][0]["x"].get<double>(), c.ballX, 1e-9);
        EXPECT_EQ(fields.rfind("x=", 0), 0u) << fields;
    }
    EXPECT_FALSE(sim::controlFromName("jump"));
    EXPECT_FALSE(sim::controlFromName(""));
}

// In the room scene the ball is not the only target; the controls move the ball.
TEST(SimState, TheBallIsTheTargetMovedInTheRoom) {
    sim::SimState state(sim::World(sim::sceneTargets(sim::SceneKind::Room, 2.0), {{0, 0}, 0}, {}), sim::CameraModel{});
    // The text output is optional: a caller that does not want it passes null.
    ASSERT_TRUE(state.control(sim::Control::TargetRight, nullptr));
    const json targets = snapshot(state)["targets"];
    ASSERT_EQ(targets.size(), 3u);
    EXPECT_EQ(targets[0]["kind"], "ball");
    EXPECT_NEAR(targets[0]["x"].get<double>(), sim::kTargetShiftMetres, 1e-9);
    // The second target is read as well, to show that the shift did not reach it.
    EXPECT_NEAR(targets[1]["x"].get<double>(), -2.0, 1e-9);
}

TEST(SimState, ARecordingHasWordsButNoRoom) {
    // Without a world the state stands for a recording: words are still counted, while whatever
    // needs a pose is refused or left out.
    sim::SimState state(std::nullopt, sim::CameraModel{});
    EXPECT_EQ(state.applyWord(Word::Left, 0.25), "word=pl");
    // A frame tick must be harmless without a room and must not start a history; the key check at
    // the end relies on this call.
    state.sample(0.3);
    std::string fields;
    EXPECT_FALSE(state.control(sim::Control::TurnLeft, &fields));
    EXPECT_EQ(fields, "refused reason=no-room");
    sim::Pose pose;
    std::vector<sim::Target> targets;
    EXPECT_FALSE(state.view(pose, targets));
    const json s = snapshot(state);
    EXPECT_EQ(s["source"], "video");
    EXPECT_EQ(s["words"]["counts"]["pl"], 1);
    // The keys must be absent, not null: contains() is true for a key that holds null.
    for (const char* key : {"pose", "targets", "target", "track", "history", "room"}) EXPECT_FALSE(s.contains(key)) << key;
}

}  // namespace
