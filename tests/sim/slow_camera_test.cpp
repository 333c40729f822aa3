// robot_tracker steering robot_sim through a camera that sends one picture a
// second: the loop waits for each picture, stops the robot in between, and never
// takes the slow stream for a lost one.

#include "sim_process.hpp"

namespace {

using namespace sim_test;

constexpr auto kTrackerStartup = 20s;
constexpr auto kWatched = 6s;  // six pictures

TEST(SlowCamera, OnePictureASecondIsTrackedWithStopsBetweenAndNeverReopened) {
    SimProcess sim({"--scene", "ball", "--heading", "20", "--fps", "1"});
    ASSERT_TRUE(sim.ready()) << sim.process().err();
    rt_test::Process tracker(ROBOT_TRACKER, sim.offscreenTrackerOptions("1"));
    ASSERT_TRUE(sim.waitForLog("word", 1, kTrackerStartup)) << tracker.out() << tracker.err();
    std::this_thread::sleep_for(kWatched);
    tracker.terminate();
    EXPECT_EQ(tracker.wait(10s), 0) << tracker.err();

    const std::vector<LogLine> words = sim.logWith("word");
    SCOPED_TRACE("words: " + wordLetters(words));
    int turns = 0, stops = 0;
    for (const LogLine& line : words) (line["word"] == "pz" ? stops : turns) += 1;
    EXPECT_GE(turns, 3) << "each picture is tracked";
    EXPECT_GE(stops, turns - 1) << "the robot is stopped between pictures";
    EXPECT_EQ(tracker.out().find("camera stream"), std::string::npos) << tracker.out();
    EXPECT_EQ(sim.logWith("joined").size(), 1u) << "the stream was opened once";
}

}  // namespace
