#include "launcher.hpp"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace rt_test {
namespace {

std::string environmentOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

// The launcher's first word as a path, looked up on PATH here rather than in
// the forked child, which only calls execv.
std::string resolveOnPath(const std::string& program) {
    if (program.find('/') != std::string::npos) return program;
    std::istringstream dirs(environmentOr("PATH", "/usr/bin:/bin"));
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return program;
}

}  // namespace

std::vector<std::string> launchCommand(const std::string& executable, const std::vector<std::string>& args) {
    std::vector<std::string> command;
    const std::string launcher = environmentOr("RT_TEST_LAUNCHER", "");
    const std::string root = environmentOr("RT_TEST_LAUNCH_ROOT", RT_BUILD_DIR);
    if (!launcher.empty() && executable.compare(0, root.size(), root) == 0) {
        std::istringstream words(launcher);
        for (std::string word; words >> word;) command.push_back(command.empty() ? resolveOnPath(word) : word);
    }
    command.push_back(executable);
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

}  // namespace rt_test
