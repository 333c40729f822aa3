#pragma once
// A program on a pseudo-terminal of its own, as a person runs it from a
// console: what it shows, the keys typed (Ctrl+C reaches its foreground
// process group through the terminal driver, as it does from a keyboard) and
// the line settings it leaves.

#include "process.hpp"

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace rt_test {

class TerminalSession {
public:
    /// Starts executable with args as the leader of a new session whose
    /// controlling terminal is the slave side; env is added to the test's.
    TerminalSession(const std::string& executable, const Env& env, const std::string& cwd,
                    const std::vector<std::string>& args = {});
    ~TerminalSession();  ///< kills the program if it still runs
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    /// Types keys as from a keyboard ("\x03" is Ctrl+C).
    void type(const std::string& keys);

    /// True once the terminal has shown text; everything shown is kept in screen().
    bool waitForScreen(const std::string& text, std::chrono::milliseconds timeout);
    const std::string& screen() const { return screen_; }

    /// The terminal's local modes (c_lflag) as the program left (or set) them.
    tcflag_t localModes() const;
    bool waitForModes(tcflag_t mask, tcflag_t wanted, std::chrono::milliseconds timeout);

    /// The exit status (128 + n when killed by signal n), or nullopt while it runs after timeout.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    pid_t pid() const { return pid_; }

private:
    template <typename Done>
    bool until(std::chrono::milliseconds timeout, Done done);
    void drain();

    int master_ = -1;
    int slave_ = -1;
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::string screen_;
};

}  // namespace rt_test
