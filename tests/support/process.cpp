/*
 * Starts a program with fork and exec, joined to the test by three pipes, and collects its output
 * on two reader threads. The readers append under a mutex and signal a condition variable, on
 * which the waits for a text sleep. The exit status is fetched by polling waitpid and then kept,
 * since a child can be reaped only once. That status has no lock, so waiting and signalling belong
 * to one thread.
 */
#include "process.hpp"

#include "launcher.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace rt_test {
namespace {

constexpr size_t kReadChunk = 4096;
constexpr int kHighFd = 100;  // above the numbers a program is handed
constexpr auto kPollStep = std::chrono::milliseconds(10);

void makePipe(int fds[2]) {
    // Close-on-exec keeps these ends out of other programs the test starts; a stray copy of a
    // write end would hold back the end of output.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
}

// Runs in the child and never returns. It leaves by _exit, so the test's exit handlers and
// buffered output do not run a second time; the test sees 126 for a bad working folder and 127 for
// a failed exec.
[[noreturn]] void execChild(const std::vector<std::string>& command, const ProcessOptions& options) {
    for (const std::string& name : options.unsetEnv) ::unsetenv(name.c_str());
    for (const auto& [name, value] : options.env) ::setenv(name.c_str(), value.c_str(), 1);
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

constexpr const char* kWindowsProgramEnding = ".exe";

bool endsWith(const std::string& text, const std::string& ending) {
    return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// Windows programs end their text lines with "\r\n"; the tests compare lines.
void dropCarriageReturns(std::string& text, size_t from) {
    // Compacts in place: "ab\r\n" becomes "ab\n", while a '\r' without a '\n' after it stays.
    size_t kept = from;
    for (size_t i = from; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) text[kept++] = text[i];
    text.resize(kept);
}

}  // namespace

Process::Process(const std::string& executable, ProcessOptions options) {
    // Built before fork: the child of a threaded test only execs.
    const std::vector<std::string> command = launchCommand(executable, options.args);
    // The program stands just before its arguments, after any launcher words: with "wine x.exe a
    // b" that is index 4 - 2 - 1 = 1.
    windowsProgram_ = endsWith(command[command.size() - options.args.size() - 1], kWindowsProgramEnding);
    int in[2], out[2], err[2];
    makePipe(in);
    makePipe(out);
    makePipe(err);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        // Out of the way first, so one target number cannot overwrite another's source.
        std::vector<int> moved;
        // With the pairs 3 to 4 and 4 to 3, direct copying would lose one of them. The copies made
        // by dup2 carry no close-on-exec flag, so they survive the exec.
        for (const auto& [source, target] : options.passFds) moved.push_back(::fcntl(source, F_DUPFD_CLOEXEC, kHighFd));
        for (size_t i = 0; i < moved.size(); ++i) ::dup2(moved[i], options.passFds[i].second);
        ::setpgid(0, 0);  // its own group, so stopping it stops what it started
        execChild(command, options);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // The test's copies of the child's ends are closed by now; with a write end still open here
    // the readers would never see the end of output.
    stdin_ = in[1];
    // Readers start before any input is written, so a program that answers while it reads does not
    // block on a full output pipe.
    outReader_ = std::thread([this, fd = out[0]] { readInto(fd, out_); });
    errReader_ = std::thread([this, fd = err[0]] { readInto(fd, err_); });
    if (!options.stdinData.empty()) writeStdin(options.stdinData);
    if (options.closeStdin) closeStdin();
}

Process::~Process() {
    // The first kill reaches the whole group, the second a child that has not yet made its group.
    // The wait afterwards reaps it.
    if (!wait(std::chrono::milliseconds(0))) {
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        wait(std::chrono::seconds(5));
    }
    closeStdin();
    if (outReader_.joinable()) outReader_.join();
    if (errReader_.joinable()) errReader_.join();
}

void Process::readInto(int fd, std::string& target) {
    char buffer[kReadChunk];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // If one read ends in "ab\r" and the next brings "\ncd", starting one byte back still
            // finds the pair and gives "ab\ncd".
            const size_t from = target.empty() ? 0 : target.size() - 1;  // a '\r' the last read ended on
            target.append(buffer, static_cast<size_t>(n));
            if (windowsProgram_) dropCarriageReturns(target, from);
        }
        changed_.notify_all();
    }
    ::close(fd);
}

void Process::writeStdin(const std::string& data) {
    if (stdin_ < 0) return;
    ::signal(SIGPIPE, SIG_IGN);  // a program that has ended must not end the test
    // A pipe may take only part of the data, so the rest is offered again. On an error the
    // remainder is dropped without a report.
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(stdin_, data.data() + done, data.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
}

void Process::closeStdin() {
    if (stdin_ >= 0) ::close(stdin_);
    // Makes a second close harmless: the number may belong to another file by then.
    stdin_ = -1;
}

void Process::signal(int sig) {
    // Once the child is reaped its number may be reused, so nothing is sent after that.
    if (!status_) ::kill(pid_, sig);
}

void Process::terminate() { signal(windowsProgram_ ? SIGINT : SIGTERM); }

bool Process::waitFor(const std::string& stream, const std::string& text, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Searches everything collected so far, so text that came earlier counts at once. The
    // program's end does not cut the wait short.
    return changed_.wait_for(lock, timeout, [&] { return stream.find(text) != std::string::npos; });
}

bool Process::waitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
    return waitFor(out_, text, timeout);
}

bool Process::waitForError(const std::string& text, std::chrono::milliseconds timeout) {
    return waitFor(err_, text, timeout);
}

std::string Process::out() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return out_;
}

std::string Process::err() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return err_;
}

std::optional<int> Process::wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!status_) {
        int raw = 0;
        const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
        if (done == pid_) {
            // An exit with 3 gives 3; a death by SIGKILL, signal 9, gives 137.
            status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            break;
        }
        // Tested after waitpid, so a zero timeout still polls once, which running() relies on.
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(kPollStep);
    }
    if (status_) {
        // The output pipes close once every holder has gone; give the readers the rest.
        if (outReader_.joinable()) outReader_.join();
        // With both readers joined, out() and err() are complete once a status has been returned.
        if (errReader_.joinable()) errReader_.join();
    }
    return status_;
}

bool Process::running() { return !wait(std::chrono::milliseconds(0)); }

std::string commandOutput(const std::string& command) {
    std::string output;
    // The deleter waits for the command to end and drops its exit status.
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return output;
    char chunk[kReadChunk];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe.get())) > 0) output.append(chunk, n);
    return output;
}

}  // namespace rt_test
