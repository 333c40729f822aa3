// The robot link on a network that loses packets, in a namespace of the test's
// own: a controller whose acknowledgements are late or lost, and one that is
// switched off or out of range and answers nothing at all.

#include "robot_link.hpp"

#include "loopback.hpp"
#include "private_network.hpp"
#include "tcp_listener.hpp"

#include <gtest/gtest.h>

#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <thread>

namespace {

using namespace std::chrono_literals;
using rt_test::RecordingListener;

constexpr int kPort = 4001;
constexpr auto kFramePeriod = 40ms;  // one word per picture of a 25 fps camera
// The link gives a silent controller 3 s; a live one is never near that.
constexpr auto kSilentAfterAtLeast = 2s;
constexpr auto kSilentWithin = 6s;

// Bytes the link's socket holds that have not left for the network yet.
int unsentBytes(const RobotLink& link) {
    int n = -1;
    return ::ioctl(link.socket, SIOCOUTQNSD, &n) == 0 ? n : -1;
}

// Whether this system answers the socket queries the link and these tests read
// (TCP_INFO, the unsent-bytes count). A Linux kernel does; an emulator such as
// qemu-user, which runs the ARM build here, passes neither on.
bool socketQueriesAnswered() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    if (probe < 0) return false;
    tcp_info info{};
    socklen_t length = sizeof(info);
    int unsent = -1;
    const bool answered = ::getsockopt(probe, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 &&
                          ::ioctl(probe, SIOCOUTQNSD, &unsent) == 0;
    ::close(probe);
    return answered;
}

class RobotLinkOnALossyNetwork : public ::testing::Test {
protected:
    void SetUp() override {
        if (!network.ok()) GTEST_SKIP() << network.why();
        if (!socketQueriesAnswered()) GTEST_SKIP() << "this system does not answer TCP_INFO or SIOCOUTQNSD (an emulator?)";
    }

    // Connects quietly; the words that follow are acknowledged before the test goes on.
    void connect(RobotLink& link, RecordingListener& listener) {
        ASSERT_TRUE(listener.listening());
        testing::internal::CaptureStdout();
        const int socket = connectRobot(link, listener.host(), kPort);
        testing::internal::GetCapturedStdout();
        ASSERT_GE(socket, 0);
    }

    // Sends a word a frame until the link is in state, or until timeout.
    static std::chrono::steady_clock::duration sendUntil(RobotLink& link, RobotLink::State state,
                                                         std::chrono::seconds timeout) {
        const auto start = std::chrono::steady_clock::now();
        while (link.state != state && std::chrono::steady_clock::now() - start < timeout) {
            sendRight(link);
            std::this_thread::sleep_for(kFramePeriod);
        }
        return std::chrono::steady_clock::now() - start;
    }

    rt_test::PrivateNetwork network;  // first made, last gone: every socket lives inside it
};

TEST_F(RobotLinkOnALossyNetwork, AWordGoesOutAtOnceWhileTheOneBeforeIsUnacknowledged) {
    RecordingListener listener(rt_test::uniqueLoopbackAddress());
    RobotLink link;
    connect(link, listener);
    const char* const connections[] = {"first connection", "connection opened again"};
    for (const char* connection : connections) {
        SCOPED_TRACE(connection);
        if (connection == connections[1]) {
            testing::internal::CaptureStderr();
            listener.closeClient();  // the controller drops us; the link opens a new connection
            sendUntil(link, RobotLink::State::Lost, 3s);
            sendUntil(link, RobotLink::State::Up, 3s);
            testing::internal::GetCapturedStderr();
            ASSERT_EQ(link.state, RobotLink::State::Up);
        }
        sendLeft(link);
        ASSERT_TRUE(listener.waitForSuffix("pl\r", 2s));
        std::this_thread::sleep_for(200ms);  // its acknowledgement is back
        const size_t before = listener.size();

        // The controller's acknowledgements are lost from here on, as a board's
        // delayed ones are late: Nagle's algorithm would hold every word after the
        // first until one came.
        ASSERT_TRUE(network.dropFrom(listener.host(), kPort)) << network.why();
        constexpr int kWords = 5;
        const auto sent = std::chrono::steady_clock::now();
        for (int i = 0; i < kWords; ++i) sendForward(link);
        EXPECT_EQ(unsentBytes(link), 0) << "words wait for an acknowledgement";
        EXPECT_TRUE(listener.waitForBytes(before + 3 * kWords, 1s))
            << "the controller has " << (listener.size() - before) / 3 << " of " << kWords << " words";
        std::cout << connection << ": " << kWords << " words arrived within "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent).count()
                  << " ms of the first, acknowledgements lost" << std::endl;
        ASSERT_TRUE(network.allowAll()) << network.why();
        ASSERT_TRUE(listener.waitForBytes(before + 3 * kWords, 5s));
    }
    closeRobot(link);
}

TEST_F(RobotLinkOnALossyNetwork, ControllerThatFallsSilentIsLostWithinSecondsAndFoundAgain) {
    RecordingListener listener(rt_test::uniqueLoopbackAddress());
    RobotLink link;
    connect(link, listener);
    sendLeft(link);
    ASSERT_TRUE(listener.waitForBytes(3, 2s));

    testing::internal::CaptureStderr();
    // Switched off: nothing reaches it and nothing comes back, not even a reset.
    ASSERT_TRUE(network.dropTo(listener.host(), kPort) && network.dropFrom(listener.host(), kPort)) << network.why();
    const auto lostAfter = sendUntil(link, RobotLink::State::Lost, kSilentWithin);
    const std::string lostLine = "robot link lost: reconnecting to " + listener.host() + ":4001\n";
    EXPECT_EQ(link.state, RobotLink::State::Lost) << "still up after " << kSilentWithin.count() << " s of silence";
    EXPECT_GE(lostAfter, kSilentAfterAtLeast) << "a few unacknowledged words are no lost controller";
    std::cout << "silent controller lost after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(lostAfter).count() << " ms" << std::endl;

    listener.closeClient();  // back on, with no memory of the old connection
    ASSERT_TRUE(network.allowAll()) << network.why();
    sendUntil(link, RobotLink::State::Up, 5s);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), lostLine + "robot link is back\n");
    const size_t before = listener.size();
    sendStop(link);
    EXPECT_TRUE(listener.waitForBytes(before + 3, 2s)) << "words flow again";
    EXPECT_EQ(listener.connections(), 2);
    closeRobot(link);
}

}  // namespace
