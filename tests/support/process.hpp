#pragma once
// A real program under test: started with its own environment, working folder
// and standard input; its output collected as it comes; always stopped. The
// output of a Windows program (started under Wine) has its line ends as "\n".

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace rt_test {

using Env = std::vector<std::pair<std::string, std::string>>;

struct ProcessOptions {
    std::vector<std::string> args;  ///< arguments after the program name
    Env env;                        ///< variables added to (or replacing) the test's environment
    std::vector<std::string> unsetEnv;  ///< variables removed from it (before env is added)
    std::string cwd;                ///< working folder; empty keeps the test's
    std::string stdinData;          ///< written to standard input at start
    bool closeStdin = false;        ///< close standard input after stdinData
    /// Descriptors of the test handed to the program under other numbers: (the
    /// test's, the program's), such as a browser's DevTools pipe on 3 and 4.
    std::vector<std::pair<int, int>> passFds;
};

class Process {
public:
    Process(const std::string& executable, ProcessOptions options = {});
    ~Process();  ///< kills the program if it still runs
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    void writeStdin(const std::string& data);
    void closeStdin();
    void signal(int sig);
    /// Asks the program to end as a service manager would: SIGTERM, or for a
    /// Windows program Ctrl+C (Windows has no SIGTERM; Wine ends a program on it).
    void terminate();
    pid_t pid() const { return pid_; }

    /// True once stdout holds text; false when it has not appeared within timeout.
    bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout);
    bool waitForError(const std::string& text, std::chrono::milliseconds timeout);
    std::string out() const;
    std::string err() const;

    /// The exit status (0..255; 128 + n for a program killed by signal n), or
    /// nullopt when it still runs after timeout.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    bool running();

private:
    bool waitFor(const std::string& stream, const std::string& text, std::chrono::milliseconds timeout);
    void readInto(int fd, std::string& target);

    pid_t pid_ = -1;
    bool windowsProgram_ = false;  ///< under Wine: "\r\n" reads as "\n", terminate() is Ctrl+C
    int stdin_ = -1;
    std::optional<int> status_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::string out_;
    std::string err_;
    std::thread outReader_;
    std::thread errReader_;
};

/// What a shell command writes on standard output, whole; empty when it cannot
/// start. A command that could hang carries its own bound (timeout 20 ...).
std::string commandOutput(const std::string& command);

}  // namespace rt_test
