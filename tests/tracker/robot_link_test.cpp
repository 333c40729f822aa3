/*
 * Runs a RobotLink against a TCP listener on a loopback address and checks the bytes it receives,
 * the console messages and the number of connections. connectQuietly opens the link and hands back
 * what was printed; the send functions then write three-byte words that the listener records. Some
 * tests use a listener that never reads, to show that sends neither wait nor take a full buffer
 * for a lost link. Others close or stop the listener, to show that the process survives and that a
 * returning controller is found again.
 */
#include "robot_link.hpp"

#include "loopback.hpp"
#include "tcp_listener.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using rt_test::RecordingListener;

// The expected messages spell this port as the literal :4001, so a change here must be made there
// too.
constexpr int kPort = 4001;
// A name with an empty label fails in the resolver itself: no query leaves the machine.
const char* const kUnresolvableHost = "unknown..robot";
// Far more words than any socket buffer holds: a peer that never reads is full long before.
constexpr int kMoreWordsThanAnyBuffer = 200000;

// Uses the connectRobot overload that takes host and port. Both captures end before returning, so
// a test can begin its own capture of standard error afterwards.
int connectQuietly(RobotLink& link, const std::string& host, std::string& out, std::string& err) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int result = connectRobot(link, host, kPort);
    out = testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
    return result;
}

TEST(RobotLink, SendsTheExactBytesOfEveryWord) {
    RecordingListener listener(rt_test::uniqueLoopbackAddress());
    ASSERT_TRUE(listener.listening());
    RobotLink link;
    std::string out, err;
    ASSERT_GE(connectQuietly(link, listener.host(), out, err), 0);
    EXPECT_EQ(out, "connected to " + listener.host() + ":4001\n");
    EXPECT_EQ(err, "");

    sendStop(link);
    sendForward(link);
    sendBackward(link);
    sendLeft(link);
    sendRight(link);
    // Codes 0 to 4 give stop, forward, backward, left and right, the same order as the five named
    // sends above.
    for (int steer = 0; steer <= 4; ++steer) sendSteer(link, steer);
    sendSteer(link, 17);  // not a code: stop
    // Five named sends, five steer codes and the unknown code make 11 words, 33 bytes.
    ASSERT_TRUE(listener.waitForBytes(33, 2s));
    EXPECT_EQ(listener.bytes(), std::string("pz\rpf\rpb\rpl\rpr\r") + "pz\rpf\rpb\rpl\rpr\r" + "pz\r");
    // Pins the literal used in the expectations to its byte values: the word ends in a carriage
    // return, 0x0d, with no newline.
    EXPECT_EQ(std::string("pz\r"), std::string("\x70\x7a\x0d"));
    closeRobot(link);
    EXPECT_EQ(link.socket, -1);
}

TEST(RobotLink, FailuresPrintTheirMessageAndReturnMinusOne) {
    struct Case {
        const char* name;
        std::string host;
        std::string err;
    };
    const std::string nobody = rt_test::uniqueLoopbackAddress();  // nothing listens there
    // The messages are compared whole, including the missing space between the host name and the
    // dash.
    const Case cases[] = {
        {"refused", nobody, "opening stream socket\n"},
        {"unknown host", kUnresolvableHost, std::string(kUnresolvableHost) + "- unknown host\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RobotLink link;
        std::string out, err;
        EXPECT_EQ(connectQuietly(link, c.host, out, err), -1);
        EXPECT_EQ(out, "");
        EXPECT_EQ(err, c.err);
        closeRobot(link);  // must accept a socket that never connected
        EXPECT_EQ(link.socket, -1);
        sendStop(link);  // and sends on a closed link do nothing
    }
}

TEST(RobotLink, CloseAcceptsALinkThatNeverHadASocket) {
    RobotLink link;
    closeRobot(link);
    // The second call shows that closing is repeatable: the socket stays at -1, the value for a
    // link without one.
    closeRobot(link);
    EXPECT_EQ(link.socket, -1);
}

TEST(RobotLink, PeerThatClosesDoesNotKillTheProcess) {
    RecordingListener listener(rt_test::uniqueLoopbackAddress());
    RobotLink link;
    std::string out, err;
    ASSERT_GE(connectQuietly(link, listener.host(), out, err), 0);
    sendLeft(link);
    ASSERT_TRUE(listener.waitForBytes(3, 2s));
    listener.closeClient();
    // Lets the close reach this side, so that the sends below meet a peer that is already gone.
    std::this_thread::sleep_for(100ms);
    // The first send after the close draws a reset, the next ones would raise SIGPIPE.
    for (int i = 0; i < 200; ++i) {
        sendRight(link);
        std::this_thread::sleep_for(1ms);
    }
    // By default SIGPIPE ends the whole test program, so getting this far is the actual check.
    SUCCEED() << "still alive after sending to a closed peer";
    closeRobot(link);
}

TEST(RobotLink, PeerThatNeverReadsNeverBlocksASend) {
    RecordingListener listener(rt_test::uniqueLoopbackAddress(), kPort, /*readBytes=*/false);
    RobotLink link;
    std::string out, err;
    ASSERT_GE(connectQuietly(link, listener.host(), out, err), 0);
    // A blocking send would hang here.
    const auto start = std::chrono::steady_clock::now();
    // At three bytes a word this is 600000 bytes, none of which the peer takes out of its buffer.
    for (int i = 0; i < kMoreWordsThanAnyBuffer; ++i) sendForward(link);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << "a send waited for the peer";
    closeRobot(link);
}

TEST(RobotLink, ControllerThatNeverReadsKeepsItsOneConnectionQuietly) {
    RecordingListener listener(rt_test::uniqueLoopbackAddress(), kPort, /*readBytes=*/false);
    RobotLink link;
    std::string out, err;
    ASSERT_GE(connectQuietly(link, listener.host(), out, err), 0);
    testing::internal::CaptureStderr();
    for (int i = 0; i < kMoreWordsThanAnyBuffer; ++i) sendForward(link);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a full buffer is no lost link";
    // A link that took the full buffer for a failure and reconnected would show up here as a
    // second connection.
    EXPECT_EQ(listener.connections(), 1);
    closeRobot(link);
}

TEST(RobotLink, ControllerThatNeverReadsIsNotTakenForASilentOne) {
    RecordingListener listener(rt_test::uniqueLoopbackAddress(), kPort, /*readBytes=*/false);
    RobotLink link;
    std::string out, err;
    ASSERT_GE(connectQuietly(link, listener.host(), out, err), 0);
    testing::internal::CaptureStderr();
    for (int i = 0; i < kMoreWordsThanAnyBuffer; ++i) sendForward(link);  // its window is shut from here on
    // Well past the 3 s a controller that answers nothing gets: this one
    // acknowledges every probe of its shut window, so it is still there.
    const auto until = std::chrono::steady_clock::now() + 5s;
    // Sending continues through the wait, about every 20 ms, so the link is in use while the 3 s
    // limit passes.
    while (std::chrono::steady_clock::now() < until) {
        sendForward(link);
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Checked besides the empty console, which alone would not reveal a link that left Up without
    // a message.
    EXPECT_EQ(link.state, RobotLink::State::Up);
    EXPECT_EQ(listener.connections(), 1);
    closeRobot(link);
}

TEST(RobotLink, ControllerThatComesBackGetsWordsAgain) {
    RecordingListener listener(rt_test::uniqueLoopbackAddress());
    RobotLink link;
    std::string out, err;
    ASSERT_GE(connectQuietly(link, listener.host(), out, err), 0);
    sendLeft(link);
    ASSERT_TRUE(listener.waitForBytes(3, 2s));

    listener.stop();
    testing::internal::CaptureStderr();
    for (int i = 0; i < 100; ++i) {  // a second of frames with nobody listening
        sendRight(link);
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(listener.restart());
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    // The recorded bytes survive the restart: the count is still 3 from the first pl, so any other
    // value means that a new word has arrived.
    while (listener.size() == 3 && std::chrono::steady_clock::now() < deadline) {
        sendRight(link);
        std::this_thread::sleep_for(10ms);
    }
    // The loss is reported once although about a hundred sends went out with nobody listening.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "robot link lost: reconnecting to " + listener.host() + ":4001\nrobot link is back\n");
    sendRight(link);
    // Nine bytes are the first pl, at least one word from the loop above and the one just sent.
    ASSERT_TRUE(listener.waitForBytes(9, 2s)) << "words flow again";
    EXPECT_EQ(listener.connections(), 2);
    sendStop(link);
    closeRobot(link);
    // Closing does not mean the listener has read everything yet, so wait for the final stop
    // before taking the bytes.
    ASSERT_TRUE(listener.waitForSuffix("pz\r", 2s));
    const std::string bytes = listener.bytes();
    EXPECT_EQ(bytes.substr(0, 3), "pl\r");
    // The bound leaves out the last word, which is the stop: with 12 bytes, the words at 3 and 6
    // are checked and the one at 9 is not.
    for (size_t i = 3; i + 3 < bytes.size(); i += 3) EXPECT_EQ(bytes.substr(i, 3), "pr\r") << i;
}

}  // namespace
