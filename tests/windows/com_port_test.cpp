// robot_tracker.exe under Wine driving a serial board on a COM port. Wine opens
// COMn as the device its prefix's dosdevices/comn links to, here one end of a
// pseudo-terminal pair, so the test reads the exact bytes the program wrote.
// Started by scripts/test-windows.sh with WINEPREFIX and the launcher set; not a
// ctest test of the native build, where COM7 names no device.

#include "pseudo_terminal.hpp"
#include "tracker_process.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

namespace {

using namespace tracker_test;
using rt_test::MjpegServer;
using rt_test::PseudoTerminal;

constexpr auto kBackWithin = 3s;

/// COM port number of the Wine prefix in WINEPREFIX, pointed at one pseudo-terminal
/// after another as a board that is pulled and plugged in again.
class ComPort {
public:
    explicit ComPort(int number) {
        const char* prefix = std::getenv("WINEPREFIX");
        if (prefix != nullptr) link_ = std::string(prefix) + "/dosdevices/com" + std::to_string(number);
        name_ = "COM" + std::to_string(number);
    }
    ~ComPort() { remove(); }
    ComPort(const ComPort&) = delete;
    ComPort& operator=(const ComPort&) = delete;

    bool ok() const { return !link_.empty(); }
    const std::string& name() const { return name_; }
    bool pointAt(const PseudoTerminal& terminal) {
        remove();
        return ::symlink(terminal.slavePath().c_str(), link_.c_str()) == 0;
    }
    void remove() {
        if (!link_.empty()) ::unlink(link_.c_str());
    }

private:
    std::string link_;
    std::string name_;
};

class ComPortProcess : public RobotTrackerProcess {};

TEST_F(ComPortProcess, BoardGetsOneWordPerFrameByteForByteAndAFinalStop) {
    ComPort port(7);
    ASSERT_TRUE(port.ok()) << "WINEPREFIX names no Wine prefix";
    MjpegServer camera([](int) { return ballAt(100); });
    PseudoTerminal board;  // echo and CR to LF until the program makes it raw
    ASSERT_TRUE(board.ok());
    ASSERT_TRUE(port.pointAt(board));
    auto tracker = start(camera.address(), port.name() + "@115200", "1");
    ASSERT_TRUE(board.waitForBytes(30, kStartup)) << tracker->out() << tracker->err();
    EXPECT_TRUE(onlyWords(board.bytes(), "pl\r")) << rt_test::describeWords(board.bytes());
    pressEsc("color");
    ASSERT_EQ(tracker->wait(20s), 0) << tracker->err();
    EXPECT_EQ(tracker->out(), std::string(kMenu) + "video resolution: 640 x 480\nconnected to COM7@115200\n");
    EXPECT_EQ(tracker->err(), "");
    ASSERT_TRUE(board.waitForBytes(board.size(), 1s));
    const std::string bytes = board.bytes();
    EXPECT_TRUE(onlyWords(bytes.substr(0, bytes.size() - 3), "pl\r")) << rt_test::describeWords(bytes);
    EXPECT_EQ(bytes.substr(bytes.size() - 3), "pz\r");
}

TEST_F(ComPortProcess, PortThatGoesAwayGetsWordsAgainWhenItComesBack) {
    ComPort port(8);
    ASSERT_TRUE(port.ok()) << "WINEPREFIX names no Wine prefix";
    MjpegServer camera([](int) { return ballAt(100); });
    auto first = std::make_unique<PseudoTerminal>();
    ASSERT_TRUE(port.pointAt(*first));
    auto tracker = start(camera.address(), port.name(), "1");
    ASSERT_TRUE(first->waitForBytes(30, kStartup)) << tracker->out() << tracker->err();

    port.remove();  // the cable pulled
    first.reset();
    ASSERT_TRUE(tracker->waitForError("robot link lost: reconnecting to COM8@9600\n", 3s)) << tracker->err();
    EXPECT_TRUE(tracker->running());

    PseudoTerminal second;  // plugged in again
    ASSERT_TRUE(port.pointAt(second));
    ASSERT_TRUE(second.waitForBytes(3, kBackWithin)) << tracker->err();
    ASSERT_TRUE(second.waitForBytes(30, 10s));
    EXPECT_TRUE(onlyWords(second.bytes().substr(0, 30), "pl\r")) << rt_test::describeWords(second.bytes());
    pressEsc("color");
    ASSERT_EQ(tracker->wait(20s), 0);
    EXPECT_EQ(tracker->err(), "robot link lost: reconnecting to COM8@9600\nrobot link is back\n");
    EXPECT_EQ(second.bytes().substr(second.size() - 3), "pz\r");
}

}  // namespace
