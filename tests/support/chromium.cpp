#include "chromium.hpp"

#include "process.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

namespace rt_test {
namespace {

// Far more than a page needs; a browser that hangs is killed at this point.
constexpr auto kRunLimit = std::chrono::seconds(60);

// Quiet and self-contained: no GPU, no QUIC, no first-run pages, nothing fetched
// from the network by the browser itself.
const char* const kQuietFlags[] = {"--headless",          "--disable-gpu",
                                   "--disable-quic",      "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",      "--hide-scrollbars",
                                   "--mute-audio",
                                   // A container's small /dev/shm would crash it; /tmp serves as well.
                                   "--disable-dev-shm-usage"};

// A profile folder of its own per run, gone when the run is.
class FreshFolder {
public:
    FreshFolder() {
        std::string pattern = ::testing::TempDir() + "chromium_profile_XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~FreshFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    FreshFolder(const FreshFolder&) = delete;
    FreshFolder& operator=(const FreshFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace

std::optional<std::string> findChromium() {
    if (const char* setting = std::getenv("RT_CHROMIUM"); setting != nullptr && *setting != '\0') return setting;
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = folder + "/chromium";
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

HeadlessChromium::HeadlessChromium(std::string executable, std::chrono::milliseconds budget)
    : executable_(std::move(executable)), budget_(budget) {}

std::string HeadlessChromium::run(const std::vector<std::string>& extraArgs, const std::string& url) const {
    const FreshFolder profile;
    ProcessOptions options;
    options.args.assign(std::begin(kQuietFlags), std::end(kQuietFlags));
    // The sandbox cannot start as root; anyone else keeps it.
    if (::geteuid() == 0) options.args.push_back("--no-sandbox");
    options.args.push_back("--user-data-dir=" + profile.path());
    options.args.push_back("--virtual-time-budget=" + std::to_string(budget_.count()));
    options.args.insert(options.args.end(), extraArgs.begin(), extraArgs.end());
    options.args.push_back(url);
    // Caches and crash reports land in the profile folder too, not in the home folder.
    options.env = {{"XDG_CONFIG_HOME", profile.path()}, {"XDG_CACHE_HOME", profile.path()}};
    options.closeStdin = true;
    Process browser(executable_, options);
    const bool ended = browser.wait(kRunLimit).has_value();
    const pid_t group = browser.pid();
    ::kill(-group, SIGKILL);  // its helper processes, whether or not it ended by itself
    lastErrors_ = browser.err();
    return ended ? browser.out() : std::string();
}

std::string HeadlessChromium::dumpDom(const std::string& url) const { return run({"--dump-dom"}, url); }

bool HeadlessChromium::screenshot(const std::string& url, const std::string& pngPath, int width, int height) const {
    std::error_code ignored;
    std::filesystem::remove(pngPath, ignored);
    run({"--screenshot=" + pngPath, "--window-size=" + std::to_string(width) + "," + std::to_string(height)}, url);
    return std::filesystem::exists(pngPath) && std::filesystem::file_size(pngPath) > 0;
}

}  // namespace rt_test
