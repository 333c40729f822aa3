// robot_tracker with a password in its addresses: whatever the password holds,
// neither standard output nor standard error ever shows any piece of it.

#include "loopback.hpp"
#include "mjpeg_server.hpp"
#include "process.hpp"
#include "secret_addresses.hpp"
#include "tracker_process.hpp"

#include <gtest/gtest.h>

namespace {

using namespace tracker_test;

void expectNoSecret(const rt_test::Process& tracker, const std::string& password) {
    for (const std::string& piece : rt_test::secretPieces(password)) {
        EXPECT_EQ(tracker.out().find(piece), std::string::npos) << piece << " in " << tracker.out();
        EXPECT_EQ(tracker.err().find(piece), std::string::npos) << piece << " in " << tracker.err();
    }
}

rt_test::ProcessOptions trackerOptions(const std::string& camera, const std::string& robot) {
    rt_test::ProcessOptions options;
    options.env = {{"CAMERA_ADDRESS", camera}, {"ROBOT_HOST", robot}, {"QT_QPA_PLATFORM", "offscreen"}};
    options.stdinData = "7\n";  // no method: no window
    options.closeStdin = true;
    return options;
}

// A malformed address is refused before the menu; one that parses is tried on a
// loopback port where nothing listens, and fails the way a dead camera does.
TEST(SecretAddresses, NoPieceOfACameraPasswordReachesTheConsole) {
    const std::string dead = rt_test::deadLoopbackAddress();
    for (const rt_test::SecretAddress& c : rt_test::secretAddresses(dead)) {
        SCOPED_TRACE(c.text);
        if (c.parses) {
            ASSERT_NE(c.text.find(dead), std::string::npos) << "only loopback may be contacted";
        }
        rt_test::Process tracker(ROBOT_TRACKER, trackerOptions(c.text, rt_test::uniqueLoopbackAddress()));
        ASSERT_EQ(tracker.wait(kStartup), 255) << tracker.out() << tracker.err();
        if (c.parses) {
            EXPECT_EQ(tracker.out(), std::string(kMenu) + "Error opening video stream or file\n");
            EXPECT_EQ(tracker.err(), "");
        } else {
            EXPECT_EQ(tracker.out(), "");
            EXPECT_EQ(tracker.err(), c.shown + "\n");
        }
        expectNoSecret(tracker, c.password);
    }
}

TEST(SecretAddresses, ALoginInRobotHostIsRefusedWithoutItsPassword) {
    rt_test::MjpegServer camera([](int) { return ballAt(320); });
    const std::string robot = rt_test::uniqueLoopbackAddress();
    rt_test::Process tracker(ROBOT_TRACKER, trackerOptions(camera.address(), "admin:Zq7#Wx9@" + robot));
    ASSERT_EQ(tracker.wait(kStartup), 255) << tracker.out() << tracker.err();
    EXPECT_NE(tracker.err().find("ROBOT_HOST \"admin:***@" + robot + "\": a TCP controller takes no user name"),
              std::string::npos)
        << tracker.err();
    expectNoSecret(tracker, "Zq7#Wx9");
}

}  // namespace
