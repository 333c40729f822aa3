#pragma once
// What every camera_tool process test needs: the menu the program prints, a
// working folder of its own, and the program started with a menu choice.

#include "process.hpp"

#include <chrono>
#include <memory>
#include <string>

namespace camera_test {

using namespace std::chrono_literals;

inline const std::string kMenu =
    "1. camera only\n"
    "2. wifi camera only\n"
    "3. camera and video save\n"
    "4. video load\n"
    "your selection: ";
inline const std::string kResolutionLine = "video resolution: 96 x 64\n";
inline const std::string kSourceStoppedLine = "the video source stopped sending pictures\n";

/// Bounds on the program: opening its source and showing a first picture, and
/// ending once it should.
inline constexpr auto kStartup = 15s;
inline constexpr auto kEnding = 10s;

/// A fresh folder in the temporary directory, removed with all it holds.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

/// An environment in which opening any window aborts the program: exit
/// status 0 then shows that no window was opened.
rt_test::Env noDisplay();
/// Windows that exist but are drawn nowhere: for tests that watch the console only.
rt_test::Env offscreen();

/// camera_tool started in cwd with env and the menu choice typed as one line;
/// standard input stays open, as at a console.
std::unique_ptr<rt_test::Process> startTool(const std::string& choice, rt_test::Env env, const std::string& cwd);

}  // namespace camera_test
