/*
 * Connects a RobotLink to a pseudo-terminal that plays the serial robot board, then compares the
 * bytes that arrive and the messages printed with exact expectations. Connections go through
 * connectQuietly, which catches the console output, and the tests then send words and read back
 * what the terminal recorded. They cover the line settings, addresses that cannot be opened, a
 * board that stops reading, and a device that vanishes and returns. Where words may be dropped on
 * the way, a test checks the total length and the final words instead of a full transcript.
 */
#include "robot_link.hpp"

#include "pseudo_terminal.hpp"
#include "robot_serial.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using rt_test::DevicePath;
using rt_test::PseudoTerminal;

struct Console {
    std::string out, err;
};

// The address is parsed while both streams are captured, so anything printed at that stage lands
// in console too. gtest allows one capture per stream at a time, so both are ended here before the
// caller may start its own.
int connectQuietly(RobotLink& link, const std::string& address, Console& console) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int result = connectRobot(link, settings::parseRobotAddress(address));
    console.out = testing::internal::GetCapturedStdout();
    console.err = testing::internal::GetCapturedStderr();
    return result;
}

// True when bytes are whole words, each one of the five.
bool wholeWords(const std::string& bytes) {
    // A word is two letters and a carriage return, so a length such as 16 means that one was cut.
    // Empty input passes.
    if (bytes.size() % 3 != 0) return false;
    for (size_t i = 0; i < bytes.size(); i += 3)
        if (std::string("pz\rpf\rpb\rpl\rpr\r").find(bytes.substr(i, 3)) % 3 != 0) return false;
    return true;
}

// Waits until nothing more arrives for a while.
std::string settledBytes(const PseudoTerminal& terminal) {
    size_t last = 0;
    do {
        // The count is taken before the sleep, so the loop ends only after 300 ms without a new
        // byte. There is no time limit: callers must have finished sending.
        last = terminal.size();
        std::this_thread::sleep_for(300ms);
    } while (terminal.size() != last);
    return terminal.bytes();
}

TEST(SerialRobotLink, SendsTheExactBytesRawAtItsSpeed) {
    struct Case {
        const char* suffix;
        int baud;
        speed_t speed;
    };
    // Without a suffix the default speed applies, and the message still names it, so the baud is
    // listed for both cases.
    const Case cases[] = {{"", static_cast<int>(kRobotSerialBaud), B9600}, {"@115200", 115200, B115200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suffix);
        PseudoTerminal board;
        ASSERT_TRUE(board.ok());
        RobotLink link;
        Console console;
        ASSERT_GE(connectQuietly(link, board.slavePath() + c.suffix, console), 0) << console.err;
        EXPECT_EQ(console.out, "connected to " + board.slavePath() + "@" + std::to_string(c.baud) + "\n");
        EXPECT_EQ(console.err, "");

        const termios mode = board.mode();
        EXPECT_EQ(cfgetospeed(&mode), c.speed);
        EXPECT_EQ(mode.c_lflag & (ICANON | ECHO | ISIG), 0u) << "no line discipline, no echo";
        // With OPOST set the driver may rewrite output, for example turn a carriage return into a
        // newline, which would spoil the last byte of a word.
        EXPECT_EQ(mode.c_oflag & OPOST, 0u) << "no output mapping";
        // CSIZE covers several bits, so the masked value is compared with CS8 as a whole; equality
        // also requires parity and the second stop bit to be off.
        EXPECT_EQ(mode.c_cflag & (CSIZE | PARENB | CSTOPB), static_cast<tcflag_t>(CS8)) << "8N1";

        sendStop(link);
        sendForward(link);
        sendBackward(link);
        sendLeft(link);
        sendRight(link);
        sendSteer(link, 3);
        ASSERT_TRUE(board.waitForBytes(18, 2s));
        // Six sends of three bytes make the 18 awaited above. The first word is spelled as byte
        // values, and the last pl comes from steer code 3.
        EXPECT_EQ(board.bytes(), std::string("\x70\x7a\x0d" "pf\rpb\rpl\rpr\rpl\r"));
        closeRobot(link);
        EXPECT_EQ(link.socket, -1);
        sendStop(link);  // nothing on a closed link
    }
}

TEST(SerialRobotLink, DeviceThatCannotBeOpenedSaysWhyOnOneLine) {
    struct Case {
        const char* address;
        const char* err;
    };
    // /dev/null opens but is no terminal, so it fails differently from a missing path. With a bad
    // speed added, the speed is what gets reported.
    const Case cases[] = {
        {"/dev/rt-no-such-robot", "/dev/rt-no-such-robot: No such file or directory\n"},
        {"/dev/null", "/dev/null: not a serial device\n"},
        {"/dev/null@fast", "ROBOT_HOST \"/dev/null@fast\": the speed after @ must be a number of bits per second, "
                           "such as @115200\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        RobotLink link;
        Console console;
        EXPECT_EQ(connectQuietly(link, c.address, console), -1);
        EXPECT_EQ(console.out, "");
        EXPECT_EQ(console.err, c.err);
        closeRobot(link);
        EXPECT_EQ(link.socket, -1);
    }
}

TEST(SerialRobotLink, BoardThatNeverReadsNeverBlocksAndGetsOnlyWholeWords) {
    PseudoTerminal board(/*readBytes=*/false);
    RobotLink link;
    Console console;
    ASSERT_GE(connectQuietly(link, board.slavePath(), console), 0) << console.err;
    // Far more than the terminal holds: a blocking write would hang here, and the
    // driver takes some of the last words only in part.
    constexpr int kWords = 100000;
    const auto start = std::chrono::steady_clock::now();
    testing::internal::CaptureStderr();
    for (int i = 0; i < kWords; ++i) i % 2 ? sendLeft(link) : sendRight(link);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a full buffer is no lost link";
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << "a write waited for the board";

    // Once the board reads again, the next sends finish a word it took in part
    // before anything else goes out.
    board.startReading();
    // Gives the reader time to drain the full terminal, so that the three stops find room and end
    // the stream as the last nine bytes.
    std::this_thread::sleep_for(300ms);
    for (int i = 0; i < 3; ++i) sendStop(link);
    const std::string bytes = settledBytes(board);
    // Had everything been accepted, 300000 bytes plus nine for the stops would have arrived; fewer
    // proves that words were dropped.
    EXPECT_LT(bytes.size(), kWords * 3u) << "the buffer never filled";
    EXPECT_TRUE(wholeWords(bytes)) << bytes.size() << " bytes";
    EXPECT_EQ(bytes.substr(bytes.size() - 9), "pz\rpz\rpz\r");
    closeRobot(link);
}

TEST(SerialRobotLink, DeviceThatGoesAwayIsOpenedAgainWhenItComesBack) {
    DevicePath device;
    auto first = std::make_unique<PseudoTerminal>();
    device.pointAt(*first);
    RobotLink link;
    Console console;
    ASSERT_GE(connectQuietly(link, device.path(), console), 0) << console.err;
    sendLeft(link);
    ASSERT_TRUE(first->waitForBytes(3, 2s));

    // Pulled: the node goes, the open device hangs up.
    device.remove();
    // The name is removed before the terminal closes, so an attempt to reopen the path cannot
    // reach the old device.
    first.reset();
    testing::internal::CaptureStderr();
    for (int i = 0; i < 50; ++i) {
        sendRight(link);
        std::this_thread::sleep_for(10ms);
    }
    // Plugged in again, a new terminal under the same name.
    PseudoTerminal second;
    device.pointAt(second);
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    // Sending goes on until the first byte reaches the new terminal, for at most 3 s.
    while (second.size() == 0 && std::chrono::steady_clock::now() < deadline) {
        sendRight(link);
        std::this_thread::sleep_for(10ms);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    // The exact match means that 50 sends to a missing device report the loss once, not once per
    // send.
    EXPECT_EQ(err, "robot link lost: reconnecting to " + device.path() + "@9600\nrobot link is back\n");
    sendRight(link);
    ASSERT_TRUE(second.waitForBytes(6, 2s)) << "words flow again";
    const termios mode = second.mode();
    EXPECT_EQ(mode.c_oflag & OPOST, 0u) << "the new device is raw too";
    sendStop(link);
    closeRobot(link);
    const std::string bytes = settledBytes(second);
    EXPECT_TRUE(wholeWords(bytes));
    EXPECT_EQ(bytes.substr(bytes.size() - 3), "pz\r");
}

}  // namespace
