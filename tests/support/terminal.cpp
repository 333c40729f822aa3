/*
 * Runs a program on a new pseudo-terminal and follows it from the master side. The constructor
 * forks and executes it; after that each wait goes through until(), which drains output into
 * screen_, tests a condition and polls until a deadline. Draining matters even while waiting for
 * the exit, because a program whose output nobody reads blocks once the terminal's buffer is full.
 * The parent keeps the slave open too, so the line settings can still be read after the program
 * ends.
 */
#include "terminal.hpp"

#include "launcher.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace rt_test {
namespace {

constexpr auto kKillWait = std::chrono::seconds(5);
constexpr int kPollStepMs = 10;

}  // namespace

TerminalSession::TerminalSession(const std::string& executable, const Env& env, const std::string& cwd,
                                 const std::vector<std::string>& args) {
    const std::vector<std::string> command = launchCommand(executable, args);  // before fork
    if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    // setsid() comes first: only a session leader without a terminal can take one with TIOCSCTTY.
    if (pid_ == 0) {
        ::setsid();
        ::ioctl(slave_, TIOCSCTTY, 0);
        for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::dup2(slave_, fd);
        ::close(master_);
        for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
        // _exit skips the exit handlers and stdio buffers copied from the test process.
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
        std::vector<char*> argv;
        for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

TerminalSession::~TerminalSession() {
    // No status means the child has not been reaped, so pid_ still belongs to it.
    if (!status_) {
        ::kill(pid_, SIGKILL);
        wait(kKillWait);
    }
    ::close(master_);
    ::close(slave_);
}

void TerminalSession::type(const std::string& keys) { (void)!::write(master_, keys.data(), keys.size()); }

bool TerminalSession::waitForScreen(const std::string& text, std::chrono::milliseconds timeout) {
    return until(timeout, [&] { return screen_.find(text) != std::string::npos; });
}

tcflag_t TerminalSession::localModes() const {
    termios modes{};
    ::tcgetattr(slave_, &modes);
    return modes.c_lflag;
}

bool TerminalSession::waitForModes(tcflag_t mask, tcflag_t wanted, std::chrono::milliseconds timeout) {
    // Bits of wanted outside mask can never match. A mask of ECHO | ICANON with wanted 0 waits
    // until both are off.
    return until(timeout, [&] { return (localModes() & mask) == wanted; });
}

std::optional<int> TerminalSession::wait(std::chrono::milliseconds timeout) {
    until(timeout, [&] {
        int raw = 0;
        // An exit with 3 gives 3, a death by SIGKILL (9) gives 137. Once the child is reaped,
        // later calls fail and status_ keeps its value.
        if (::waitpid(pid_, &raw, WNOHANG) == pid_) status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        return status_.has_value();
    });
    return status_;
}

template <typename Done>
bool TerminalSession::until(std::chrono::milliseconds timeout, Done done) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        drain();
        // Tested before the deadline, so a zero timeout still gets one look.
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        pollfd readable{master_, POLLIN, 0};
        ::poll(&readable, 1, kPollStepMs);
    }
}

// Relies on the master being non-blocking: the read that finds nothing returns -1 and ends the
// loop instead of hanging.
void TerminalSession::drain() {
    char buffer[512];
    ssize_t n = 0;
    while ((n = ::read(master_, buffer, sizeof(buffer))) > 0) screen_.append(buffer, static_cast<size_t>(n));
}

}  // namespace rt_test
