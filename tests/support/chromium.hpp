#pragma once
// Debian's Chromium, headless, as the browser of page tests: it loads a page,
// runs its scripts for a stretch of virtual time, and hands back the rendered
// DOM or a screenshot. Every run has a fresh profile folder (removed after),
// is bounded in time and is killed with everything it started.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace rt_test {

/// The browser to use: RT_CHROMIUM when set, else "chromium" found on PATH.
std::optional<std::string> findChromium();

class HeadlessChromium {
public:
    /// budget: the virtual time the page's scripts run before the result is taken.
    explicit HeadlessChromium(std::string executable, std::chrono::milliseconds budget = std::chrono::seconds(2));

    /// The page's DOM after the budget, serialised; empty when the browser failed.
    std::string dumpDom(const std::string& url) const;
    /// A PNG of the page at width x height pixels after the budget; false when none was written.
    bool screenshot(const std::string& url, const std::string& pngPath, int width, int height) const;

    /// What the browser printed on standard error in its last run, for reports.
    const std::string& lastErrors() const { return lastErrors_; }

private:
    std::string run(const std::vector<std::string>& extraArgs, const std::string& url) const;

    std::string executable_;
    std::chrono::milliseconds budget_;
    mutable std::string lastErrors_;
};

}  // namespace rt_test
