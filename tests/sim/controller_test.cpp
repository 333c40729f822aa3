// robot_sim's controller port and the program as a whole: words sent in pieces
// move the robot as its log shows, one controller at a time, and nothing a
// peer sends or fails to send brings it down.

#include "display.hpp"
#include "sim_process.hpp"

#include <opencv2/videoio.hpp>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <random>
#include <thread>

namespace {

using namespace sim_test;

// Picks the log lines that have a "word" field and keeps their order, so a test can compare the
// whole history of moves at once.
std::vector<std::string> wordsLogged(const SimProcess& sim) {
    std::vector<std::string> words;
    for (const LogLine& line : sim.logWith("word")) words.push_back(line["word"]);
    return words;
}

// The same seed gives the same bytes. Each one is the low 8 bits of a draw, so nul, return and 'p'
// can all occur.
std::string randomBytes(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& byte : bytes) byte = char(random());
    return bytes;
}

// True once five frames in a row decode with a picture in them. The timeouts, 10 s to open and 5 s
// per read, turn a stalled stream into a false result instead of a hanging test.
bool streamDelivers(const SimProcess& sim) {
    cv::VideoCapture capture;
    if (!capture.open(sim.streamUrl(), cv::CAP_FFMPEG,
                      {cv::CAP_PROP_OPEN_TIMEOUT_MSEC, 10000, cv::CAP_PROP_READ_TIMEOUT_MSEC, 5000}))
        return false;
    cv::Mat frame;
    for (int i = 0; i < 5; ++i)
        if (!capture.read(frame) || frame.empty()) return false;
    return true;
}

TEST(Controller, WordsInPiecesMoveTheRobotAsTheLogShows) {
    // A turn step of 1 degree and a move step of 0.1 m make each word's effect easy to follow:
    // from 10 degrees, "pl" gives 9, and the two "pr" give 10 and 11.
    SimProcess sim({"--heading", "10", "--turn-step", "1", "--move-step", "0.1"});
    ASSERT_TRUE(sim.ready()) << sim.process().err();
    TcpClient controller(sim.host(), sim.controllerPort());
    // Each piece its own write, apart in time, so the words arrive split.
    for (const char* piece : {"pl\r", "p", "r", "\r", "xx\n", "pr\r", "pf", "\r", "pb\r", "pz\r"}) {
        ASSERT_TRUE(controller.send(piece));
        std::this_thread::sleep_for(30ms);
    }
    // The ten pieces make six words: "p", "r", "\r" join into one "pr" and "pf", "\r" into one
    // "pf", while "xx\n" makes none.
    ASSERT_TRUE(sim.waitForLog("word", 6, 5s));

    struct Expected {
        const char* word;
        double heading;
        double x, y;
    };
    // Heading 0 points along y and positive headings turn towards x, hence sine for x and cosine
    // for y. At 11 degrees a 0.1 m step is about (0.019, 0.098).
    const double forwardX = 0.1 * std::sin(11 * CV_PI / 180), forwardY = 0.1 * std::cos(11 * CV_PI / 180);
    const Expected expected[] = {{"pl", 9, 0, 0},  {"pr", 10, 0, 0}, {"pr", 11, 0, 0},
                                 {"pf", 11, forwardX, forwardY}, {"pb", 11, 0, 0}, {"pz", 11, 0, 0}};
    const std::vector<LogLine> lines = sim.logWith("word");
    ASSERT_EQ(lines.size(), std::size(expected));
    // The picture's 640 pixels span 60 degrees, so one degree is about 10.67 pixels.
    const double pixelsPerDegree = 640 / 60.0;
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i]["word"], expected[i].word);
        EXPECT_NEAR(lines[i].number("heading"), expected[i].heading, 1e-3);
        EXPECT_NEAR(lines[i].number("x"), expected[i].x, 1e-3);
        EXPECT_NEAR(lines[i].number("y"), expected[i].y, 1e-3);
        // The ball stands at (0, 2), and its bearing is taken relative to the robot's heading.
        // After the first "pl" that is 0 - 9 = -9 degrees, an offset of -96 pixels, left of the
        // middle. After "pf" the robot has also moved sideways, so the bearing becomes about
        // -11.57 degrees and the offset about -123.5.
        const double bearing = std::atan2(-expected[i].x, 2.0 - expected[i].y) * 180 / CV_PI - expected[i].heading;
        EXPECT_NEAR(lines[i].number("offset"), bearing * pixelsPerDegree, 0.01);
        EXPECT_EQ(lines[i]["visible"], "1");
    }
    // The ball's angle is 0.2 / 2.0 = 0.1 radian, about 5.73 degrees or 61.1 pixels. The first
    // line is used because the robot has only turned by then and is still 2 m away.
    EXPECT_NEAR(lines[0].number("size"), 640 / 60.0 * 180 / CV_PI * 0.2 / 2.0, 0.01);  // a 0.2 m ball 2 m away
    const std::vector<LogLine> garbage = sim.logWith("total");
    // The three bytes of "xx\n" are reported together on one line, not one line per byte.
    ASSERT_EQ(garbage.size(), 1u);
    EXPECT_EQ(garbage[0]["garbage"], "3");
}

TEST(Controller, OneControllerAtATimeTheNextWhenItLeaves) {
    SimProcess sim;
    ASSERT_TRUE(sim.ready()) << sim.process().err();
    TcpClient first(sim.host(), sim.controllerPort());
    ASSERT_TRUE(first.send("pl\r"));
    // Waiting for the word proves that the first client holds the robot before the second one
    // connects.
    ASSERT_TRUE(sim.waitForLog("word", 1, 5s));
    TcpClient second(sim.host(), sim.controllerPort());
    ASSERT_TRUE(second.connected());
    // This word is sent while the first client still holds the robot. It must stay out of the log
    // until that client leaves, and must not be lost.
    ASSERT_TRUE(second.send("pr\r"));
    for (int i = 0; i < 10; ++i) {  // the first keeps talking, so it keeps the robot
        ASSERT_TRUE(first.send("pz\r"));
        std::this_thread::sleep_for(100ms);
    }
    // Resizing to 11 appends ten "pz" after the "pl", one for each turn of the loop above.
    std::vector<std::string> firstOnly{"pl"};
    firstOnly.resize(11, "pz");
    // The last word sent may still be on its way into the log.
    EXPECT_TRUE(sim.waitForLog("word", firstOnly.size(), 5s));
    EXPECT_EQ(wordsLogged(sim), firstOnly);
    first.close();
    // The twelfth word is the "pr" that the second client sent earlier; nothing is sent again
    // after the first one closes.
    ASSERT_TRUE(sim.waitForLog("word", 12, 5s));
    EXPECT_EQ(wordsLogged(sim).back(), "pr");
    EXPECT_EQ(sim.logWith("controller").size(), 3u);  // first connected, first closed, second connected
}

TEST(Controller, ASilentControllerGivesWayToOneThatWaits) {
    SimProcess sim;
    ASSERT_TRUE(sim.ready()) << sim.process().err();
    TcpClient silent(sim.host(), sim.controllerPort());
    // Without this wait either connection might be accepted first, and the silent client might not
    // be the one holding the robot.
    ASSERT_TRUE(sim.waitForLog("controller", 1, 5s));
    TcpClient next(sim.host(), sim.controllerPort());
    ASSERT_TRUE(next.send("pr\r"));
    // The longer limit leaves time for the simulator to notice the silence before it hands the
    // robot over.
    ASSERT_TRUE(sim.waitForLog("word", 1, 10s));
    EXPECT_EQ(wordsLogged(sim), std::vector<std::string>{"pr"});
    const auto closed = sim.logWith("reason");
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0]["reason"], "silent-takeover");
}

// Garbage, half requests, clients that say nothing and clients that vanish
// mid-frame on both ports: afterwards the stream still delivers, words still
// move the robot, and SIGTERM (Ctrl+C for robot_sim.exe) still ends it at once.
TEST(Robustness, GarbageAndAbruptDisconnectsLeaveItServing) {
    SimProcess sim;
    ASSERT_TRUE(sim.ready()) << sim.process().err();
    const std::string host = sim.host();
    const int camera = sim.cameraPort(), controlPort = sim.controllerPort();
    {
        // This client connects first and so takes the controller's turn; the pauses below let its
        // bytes be read before it goes and then let the next client's word through.
        TcpClient junk(host, controlPort);
        EXPECT_TRUE(junk.send(randomBytes(64 * 1024, 1)));
        TcpClient cut(host, controlPort);  // waits its turn, then vanishes mid-word
        EXPECT_TRUE(cut.send("pl\rp"));
        std::this_thread::sleep_for(200ms);
        junk.reset();
        std::this_thread::sleep_for(200ms);
        cut.reset();
    }
    // These two stay connected and say nothing while the other clients come and go, so both ports
    // are tested with an idle peer present.
    TcpClient silentViewer(host, camera);
    TcpClient silentController(host, controlPort);
    {
        TcpClient junk(host, camera);
        // The sends to the camera port are not checked, which leaves the server free to hang up on
        // a bad request before all of it is written.
        junk.send(randomBytes(64 * 1024, 2));
        TcpClient half(host, camera);
        // The request line stops halfway, with no line end to complete it. The next client's line
        // is 100 KB long and has no end either.
        half.send("GET /mjpg/vid");
        TcpClient longLine(host, camera);
        longLine.send("GET /" + std::string(100 * 1024, 'a'));
        TcpClient vanishing(host, camera);
        vanishing.send("GET /mjpg/video.mjpg HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
        EXPECT_FALSE(vanishing.receive(1000, 5s).empty());  // part of a frame
        std::this_thread::sleep_for(100ms);
        vanishing.reset();
        half.reset();
        junk.reset();
    }
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(sim.process().running());
    EXPECT_TRUE(streamDelivers(sim));

    // Closing the idle controller frees its place, so the new one need not wait for a takeover.
    silentController.close();
    TcpClient controller(host, controlPort);
    ASSERT_TRUE(controller.send("pr\r"));
    ASSERT_TRUE(sim.waitForLog("word", 2, 10s));
    // The "pl" comes from the client that vanished after "pl\rp"; its leftover "p" must not join
    // the next client's bytes. The exact list also relies on the random bytes of seed 1 holding no
    // word, so another seed could change it.
    EXPECT_EQ(wordsLogged(sim), (std::vector<std::string>{"pl", "pr"}));
    const auto garbage = sim.logWith("total");  // the lines that count skipped bytes
    ASSERT_FALSE(garbage.empty());
    // The junk was 65536 bytes; the lower bound leaves room for some that were never read before
    // the disconnect.
    EXPECT_GT(std::stoi(garbage.back()["total"]), 60000);

    sim.process().terminate();
    // The silent viewer and the controller are still connected here, so shutting down must not
    // wait for clients to leave.
    EXPECT_EQ(sim.process().wait(5s), 0);
    EXPECT_NE(sim.process().out().find("robot_sim: stopped"), std::string::npos);
}

TEST(Program, HelpAndBadOptions) {
    rt_test::ProcessOptions helpOptions;
    helpOptions.args = {"--help"};
    rt_test::Process help(ROBOT_SIM, helpOptions);
    EXPECT_EQ(help.wait(5s), 0);
    // rfind with position 0 matches only at the start, so the usage line must come first.
    EXPECT_EQ(help.out().rfind("Usage: robot_sim [options]\n", 0), 0u);
    EXPECT_NE(help.out().find("--scene NAME"), std::string::npos);

    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // In the expected messages "\\n" is a backslash and an n, while "\n" in the arguments is a
    // real line feed. A backslash in the argument is itself doubled, so the two cannot be confused
    // in the output.
    const Case cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--fps"}, "--fps needs a value"},
        {{"--fps", "0"}, "bad value \"0\" for --fps"},
        {{"--fps", "25x"}, "bad value \"25x\" for --fps"},
        {{"--size", "640"}, "bad value \"640\" for --size"},
        {{"--size", "640x-480"}, "bad value \"640x-480\" for --size"},
        {{"--scene", "moon"}, "bad value \"moon\" for --scene"},
        {{"--heading", "200"}, "bad value \"200\" for --heading"},
        {{"--camera-port", "70000"}, "bad value \"70000\" for --camera-port"},
        {{"--distance", "abc"}, "bad value \"abc\" for --distance"},
        {{"stray"}, "unexpected argument stray"},
        // Outside text is written out on one line: no control character reaches the terminal.
        {{"--scene", "ball\n\x1b[31mred"}, "bad value \"ball\\n\\x1b[31mred\" for --scene"},
        {{"--bog\nus"}, "unknown option --bog\\nus"},
        {{"--fps\t"}, "unknown option --fps\\t"},
        {{"stray\r\n"}, "unexpected argument stray\\r\\n"},
        {{"--size", "640\\x480"}, "bad value \"640\\\\x480\" for --size"},
    };
    // Not-a-number passes every range check and infinity most: each numeric option refuses them.
    std::vector<Case> notFinite;
    // Seven options times eight spellings make 56 cases. The C library's strtod accepts all of
    // these spellings as numbers, so a successful parse alone does not rule them out.
    for (const char* option : {"--fps", "--noise", "--fov", "--heading", "--distance", "--turn-step", "--move-step"})
        for (const char* value : {"nan", "NaN", "-nan", "nan(0x1)", "inf", "-inf", "infinity", "-Infinity"})
            notFinite.push_back({{option, value}, "bad value \"" + std::string(value) + "\" for " + option});
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.insert(all.end(), notFinite.begin(), notFinite.end());
    for (const Case& c : all) {
        SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : ""));
        rt_test::ProcessOptions options;
        options.args = c.args;
        rt_test::Process bad(ROBOT_SIM, options);
        // Bad usage ends with status 2, while a failure to start, tested below, ends with 1.
        EXPECT_EQ(bad.wait(5s), 2);
        EXPECT_EQ(bad.err(), "robot_sim: " + c.message + "\nTry 'robot_sim --help'.\n");
        EXPECT_EQ(bad.out(), "");
    }
}

TEST(Program, WhatKeepsItFromStartingEndsItWithAMessage) {
    // This simulator runs through the whole test and keeps its camera port and controller port
    // 4001 occupied for the cases below.
    SimProcess first;
    ASSERT_TRUE(first.ready()) << first.process().err();
    const std::string host = first.host();
    const std::string cameraPort = std::to_string(first.cameraPort());
    // With a free camera port the second program gets past the viewers' port and fails at the
    // controller's.
    const std::string otherPort = std::to_string(rt_test::freePort(host));
    struct Case {
        std::vector<std::string> args;
        std::string message;
        bool anyReason;  // the system's reason varies (Windows refuses a control character in a name)
    };
    // The first case collides on both ports, so its message also shows that the viewers' port is
    // the one reported first.
    const Case cases[] = {
        {{"--host", host, "--camera-port", cameraPort}, "cannot listen for viewers on " + host + ":" + cameraPort, false},
        {{"--host", host, "--camera-port", otherPort},
         "cannot listen for the controller on " + host + ":4001: Address already in use", false},
        {{"--log", "/nonexistent/robot_sim.log"},
         "cannot write the log /nonexistent/robot_sim.log: No such file or directory", false},
        {{"--log", "/nonexistent/a\nb.log"}, "cannot write the log /nonexistent/a\\nb.log: ", true},
        {{"--video", "/nonexistent/\x1b[2J.avi"}, "cannot read the video /nonexistent/\\x1b[2J.avi: ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        rt_test::ProcessOptions options;
        options.args = c.args;
        rt_test::Process second(ROBOT_SIM, options);
        EXPECT_EQ(second.wait(5s), 1);
        const std::string expected = "robot_sim: " + c.message;
        const std::string err = second.err();
        // Where the reason varies, the fixed part must open the message and the single line feed
        // must be its last character. A raw line feed from the file name would make the count 2.
        if (c.anyReason) {
            EXPECT_EQ(err.rfind(expected, 0), 0u) << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one line: " << err;
            EXPECT_EQ(err.back(), '\n');
        } else {
            EXPECT_EQ(err, expected + "\n");
        }
    }
    // The failed starts must not disturb the simulator that already holds the ports.
    EXPECT_TRUE(first.process().running());
}

// No window unless asked for; with --window the picture shows in "robot_sim".
TEST(Program, AWindowOnlyWhenAskedFor) {
    rt_test::VirtualDisplay display;
    ASSERT_TRUE(display.ok()) << "Xvfb did not start";
    {
        // It gets the display as well, so a missing window is due to the missing option and not to
        // having nowhere to open one.
        SimProcess quiet({}, display.env());
        ASSERT_TRUE(quiet.ready()) << quiet.process().err();
        EXPECT_FALSE(display.findWindow("robot_sim", 1s));
    }
    SimProcess shown({"--window"}, display.env());
    ASSERT_TRUE(shown.ready()) << shown.process().err();
    EXPECT_TRUE(display.findWindow("robot_sim", 10s));
    shown.process().terminate();
    EXPECT_EQ(shown.process().wait(5s), 0);
}

}  // namespace
