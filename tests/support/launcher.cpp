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

bool under(const std::string& path, const std::string& root) { return path.compare(0, root.size(), root) == 0; }

// A program of this build that the launch root (another platform's build of the
// same tree) holds too, at the same place with that platform's ending: the
// native tests then start the other platform's program (robot_tracker.exe under
// Wine). Helpers the other build lacks stay this build's own.
std::string counterpart(const std::string& executable, const std::string& root) {
    const std::string here = RT_BUILD_DIR;
    if (root == here || !under(executable, here + "/")) return executable;
    const std::string relative = executable.substr(here.size());
    for (const char* ending : {"", ".exe"}) {
        const std::string candidate = root + relative + ending;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return executable;
}

}  // namespace

std::vector<std::string> launchCommand(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> command;
    const std::string launcher = environmentOr("RT_TEST_LAUNCHER", "");
    const std::string root = environmentOr("RT_TEST_LAUNCH_ROOT", RT_BUILD_DIR);
    const std::string executable = launcher.empty() ? program : counterpart(program, root);
    if (!launcher.empty() && under(executable, root)) {
        std::istringstream words(launcher);
        for (std::string word; words >> word;) command.push_back(command.empty() ? resolveOnPath(word) : word);
    }
    command.push_back(executable);
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

}  // namespace rt_test
