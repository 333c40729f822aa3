// The robot car firmware on a simulated ATmega328P: bytes into its UART, the
// motor driver's inputs read back from its pins and PWM timer.

#include "car_motions.hpp"
#include "command_word.h"
#include "robot_serial.hpp"
#include "simulated_board.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace std::chrono_literals;
using namespace car_motions;
using rt_test::Motors;
using rt_test::SimulatedBoard;

// Well inside the silence time: long enough for any word to arrive at 9600 baud.
constexpr auto kSettle = 50ms;

Motors motorsFor(command c) {
    switch (c) {
    case COMMAND_FORWARD: return kForward;
    case COMMAND_BACKWARD: return kBackward;
    case COMMAND_LEFT: return kLeft;
    case COMMAND_RIGHT: return kRight;
    default: return kStopped;
    }
}

/// What the motors should do after a stream: the last whole word's command.
Motors expectedAfter(const std::string& stream) {
    word_parser parser{};
    Motors motors = kStopped;
    for (const char c : stream) {
        const command got = word_parser_feed(&parser, static_cast<uint8_t>(c));
        if (got != COMMAND_NONE) motors = motorsFor(got);
    }
    return motors;
}

// Bytes sent before the firmware has set up its UART are lost, as on a real line.
constexpr auto kBoot = 1ms;

/// Sends bytes and runs until they have arrived and settled.
void deliver(SimulatedBoard& board, const std::string& bytes) {
    board.send(bytes);
    while (board.sending() && board.run(1ms)) {
    }
    board.run(kSettle);
}

std::unique_ptr<SimulatedBoard> bootedBoard() {
    auto board = std::make_unique<SimulatedBoard>(FIRMWARE_ELF);
    if (board->ok()) board->run(kBoot);
    return board;
}

class RobotCar : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(board->ok()) << board->error(); }

    std::unique_ptr<SimulatedBoard> board = bootedBoard();
};

TEST_F(RobotCar, PowersUpStoppedAndListeningWithTheWatchdogArmed) {
    EXPECT_EQ(board->motors(), kStopped);
    EXPECT_TRUE(board->watchdogArmed());
    // robot_tracker's default serial speed, within what a UART tolerates.
    EXPECT_NEAR(board->uartBaud(), kRobotSerialBaud, kRobotSerialBaud * 0.02);
    board->run(1s);
    EXPECT_EQ(board->motors(), kStopped);
}

TEST_F(RobotCar, EachWordDrivesItsPins) {
    struct Case {
        const char* word;
        Motors expected;
    };
    // Each word from the state the one before left.
    const Case cases[] = {
        {"pf\r", kForward}, {"pl\r", kLeft},  {"pb\r", kBackward}, {"pr\r", kRight},
        {"pz\r", kStopped}, {"pr\r", kRight}, {"pf\r", kForward},  {"pz\r", kStopped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.word)));
        deliver(*board, c.word);
        EXPECT_EQ(board->motors(), c.expected);
    }
}

TEST(RobotCarStream, GarbageAndHalfWordsChangeNothingAndTheNextWordCounts) {
    const std::string cases[] = {"px\r", "pF\r", "pl",    "p",
                                 "l\r",  "pr\n", "\r\r\r", "zfblr", std::string("\0\xff\x70", 3)};
    for (const std::string& garbage : cases) {
        SCOPED_TRACE(testing::PrintToString(garbage));
        auto board = bootedBoard();
        ASSERT_TRUE(board->ok()) << board->error();
        deliver(*board, "pf\r" + garbage);
        EXPECT_EQ(board->motors(), kForward);
        deliver(*board, "pl\r");
        EXPECT_EQ(board->motors(), kLeft);
    }
}

TEST(RobotCarStream, AStreamCutAtAnyByteGivesTheSameResult) {
    const std::string stream = "x\rpf\rpbpl\rpq\rpr\r\n";
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        SCOPED_TRACE("cut after " + std::to_string(cut) + " bytes");
        auto board = bootedBoard();
        ASSERT_TRUE(board->ok()) << board->error();
        deliver(*board, stream.substr(0, cut));
        EXPECT_EQ(board->motors(), expectedAfter(stream.substr(0, cut)));
        deliver(*board, stream.substr(cut));
        EXPECT_EQ(board->motors(), kRight);
    }
}

TEST(RobotCarSilence, LongerThanTheStopTimeStopsTheMotorsAndShorterDoesNot) {
    struct Case {
        std::chrono::milliseconds silence;
        Motors expected;
    };
    const Case cases[] = {{100ms, kForward}, {kSilenceStop - 5ms, kForward}, {kSilenceStop + 5ms, kStopped},
                          {5s, kStopped}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.silence.count()) + " ms of silence");
        auto board = bootedBoard();
        ASSERT_TRUE(board->ok()) << board->error();
        board->send("pf\r");
        while (board->sending() && board->run(1ms)) {
        }
        board->run(c.silence - (board->now() - board->lastByteAt()));
        EXPECT_EQ(board->motors(), c.expected);
    }
}

TEST_F(RobotCar, AWordEveryFrameKeepsItDrivingButUnknownAndHalfWordsDoNot) {
    constexpr auto kFrame = 40ms;  // a 25 fps camera
    for (int frame = 0; frame < 25; ++frame) {
        board->send("pf\r");
        board->run(kFrame);
        ASSERT_EQ(board->motors(), kForward) << "frame " << frame;
    }
    for (int frame = 0; frame < 10; ++frame) {
        board->send(frame % 2 ? "px\r" : "pf");
        board->run(kFrame);
    }
    EXPECT_EQ(board->motors(), kStopped);
}

TEST_F(RobotCar, AHungFirmwareIsResetByTheHardwareWatchdogWithTheMotorsStopped) {
    deliver(*board, "pf\r");
    ASSERT_EQ(board->motors(), kForward);
    board->hang();
    // Past the hardware watchdog's 120 ms (128 ms on the chip's own clock), well
    // before the silence stop, which a hung loop could never reach anyway.
    board->run(150ms);
    EXPECT_EQ(board->motors(), kStopped);
}

}  // namespace
