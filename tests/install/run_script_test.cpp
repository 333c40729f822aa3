// scripts/run.sh as a person starts it from a console: robot_sim and
// robot_tracker on one terminal, and Ctrl+C typed there, which the terminal
// driver sends to the whole foreground process group.

#include "loopback.hpp"
#include "sim_process.hpp"
#include "terminal.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr auto kStartup = 30s;
constexpr auto kEnding = 20s;
/// Enough words that the loop is running steadily when Ctrl+C comes.
constexpr size_t kWordsBeforeCtrlC = 10;
const std::string kCtrlC = "\x03";

/// The command names of the processes whose parent is parent, by pid.
std::map<pid_t, std::string> childrenOf(pid_t parent) {
    std::map<pid_t, std::string> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        if (!std::getline(stat, text)) continue;
        // "pid (comm) state ppid ...", where comm may hold spaces and parentheses.
        const size_t open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &ppid) != 2 || ppid != parent) continue;
        children[std::stoi(text.substr(0, open))] = text.substr(open + 1, close - open - 1);
    }
    return children;
}

bool gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

std::vector<sim_test::LogLine> linesWith(const std::vector<sim_test::LogLine>& log, const std::string& key) {
    std::vector<sim_test::LogLine> lines;
    for (const auto& line : log)
        if (line.has(key)) lines.push_back(line);
    return lines;
}

TEST(RunScript, CtrlCInTheConsoleStopsTheRobotAndEndsBothProgramsCleanly) {
    const std::string host = rt_test::uniqueLoopbackAddress();
    const std::string logPath = ::testing::TempDir() + "run_sh_" + host + ".log";
    // No display, as on a console: the tracker serves its page, on an address of this test's own.
    const std::string pageHost = rt_test::uniqueLoopbackAddress();
    const std::string pageAddress = pageHost + ":" + std::to_string(rt_test::freePort(pageHost));
    const rt_test::Env env{{"RT_BUILD_DIR", RT_BUILD_DIR}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""},
                           {"QT_QPA_PLATFORM", ""}, {"PAGE_ADDRESS", pageAddress}};
    // Neither port the default: the script passes on what the simulator prints.
    const std::string cameraPort = std::to_string(rt_test::freePort(host));
    std::string controllerPort = cameraPort;
    while (controllerPort == cameraPort) controllerPort = std::to_string(rt_test::freePort(host));
    rt_test::TerminalSession terminal(RUN_SH, env, "",
                                      {"--host", host, "--camera-port", cameraPort, "--controller-port", controllerPort,
                                       "--log", logPath});

    ASSERT_TRUE(terminal.waitForScreen("your selection: ", kStartup)) << terminal.screen();
    terminal.type("1\n");
    const auto deadline = std::chrono::steady_clock::now() + kStartup;
    while (linesWith(sim_test::readLog(logPath), "word").size() < kWordsBeforeCtrlC) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << terminal.screen();
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(terminal.waitForScreen("connected to " + host + ":" + controllerPort, 5s)) << terminal.screen();
    EXPECT_TRUE(terminal.waitForScreen("watch it in a browser: http://" + host + ":" + cameraPort + "/", 1s))
        << terminal.screen();
    EXPECT_TRUE(terminal.waitForScreen("page: http://" + pageAddress + "/?token=", 1s)) << terminal.screen();
    std::map<std::string, pid_t> programs;
    for (const auto& [pid, name] : childrenOf(terminal.pid())) programs[name] = pid;
    ASSERT_EQ(programs.count("robot_sim"), 1u) << "robot_sim is not the script's child";
    ASSERT_EQ(programs.count("robot_tracker"), 1u) << "robot_tracker is not the script's child";

    terminal.type(kCtrlC);

    ASSERT_EQ(terminal.wait(kEnding), 0) << terminal.screen();
    EXPECT_EQ(terminal.screen().find("camera stream lost"), std::string::npos) << terminal.screen();
    const auto log = sim_test::readLog(logPath);
    const auto words = linesWith(log, "word");
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(words.back()["word"], "pz") << sim_test::wordLetters(words);
    // The tracker closed the connection itself: the simulator was still there to see it.
    const auto connection = linesWith(log, "controller");
    ASSERT_FALSE(connection.empty());
    EXPECT_EQ(connection.back()["controller"], "closed");
    EXPECT_GE(connection.back().t, words.back().t);
    for (const auto& [name, pid] : programs) EXPECT_TRUE(gone(pid)) << name << " still runs";
    std::remove(logPath.c_str());
}

}  // namespace
