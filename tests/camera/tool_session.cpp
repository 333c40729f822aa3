#include "tool_session.hpp"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

namespace camera_test {

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "camera_tool_XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = name.data();
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

rt_test::Env noDisplay() { return {{"DISPLAY", ""}, {"QT_QPA_PLATFORM", "xcb"}}; }

rt_test::Env offscreen() { return {{"QT_QPA_PLATFORM", "offscreen"}}; }

std::unique_ptr<rt_test::Process> startTool(const std::string& choice, rt_test::Env env, const std::string& cwd) {
    rt_test::ProcessOptions options;
    options.env = std::move(env);
    options.cwd = cwd;
    options.stdinData = choice + "\n";
    return std::make_unique<rt_test::Process>(CAMERA_TOOL, options);
}

}  // namespace camera_test
