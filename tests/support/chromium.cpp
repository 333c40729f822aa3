/*
 * Runs Chromium for page tests in two ways. One starts a new browser for each request, waits for
 * it to end and takes the result from its standard output or from a PNG it wrote. The other keeps
 * a single browser running and talks JSON with it over two pipes: call() sends a numbered command
 * and sleeps until the reader thread has filed the reply with that number in a map that both sides
 * guard with one mutex. Tabs, input, scripts and pictures are all built on call(), and they name
 * their tab by the session string that open() returns.
 */
#include "chromium.hpp"

#include "process.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
        // mkdtemp replaces the X characters in place, so pattern is the real folder name only
        // after success. On failure path_ stays empty and the destructor has nothing to remove.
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
    // An empty RT_CHROMIUM counts as unset. Any other value is returned without testing that it
    // can be run, and PATH is then not searched.
    if (const char* setting = std::getenv("RT_CHROMIUM"); setting != nullptr && *setting != '\0') return setting;
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/bin");
    // The first folder with an executable wins. An empty entry is skipped: "/usr/bin::/opt" tries
    // /usr/bin/chromium, then /opt/chromium.
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = folder + "/chromium";
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

HeadlessChromium::HeadlessChromium(std::string executable, std::chrono::milliseconds budget)
    : executable_(std::move(executable)), budget_(budget) {}

std::string HeadlessChromium::run(const std::vector<std::string>& extraArgs, const std::string& url) const {
    // Declared before the browser process, so it is destroyed after it: the folder must outlive
    // the program that writes into it.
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
    // Only whether the browser ended in time matters here; its exit status is not looked at.
    const bool ended = browser.wait(kRunLimit).has_value();
    // A negative number makes kill() address the process group with that id instead of a single
    // process.
    const pid_t group = browser.pid();
    ::kill(-group, SIGKILL);  // its helper processes, whether or not it ended by itself
    // Stored after a timeout as well, so that a test can report what the browser said before it
    // was killed.
    lastErrors_ = browser.err();
    // Output of a browser that had to be killed may stop halfway, so it is dropped rather than
    // returned as a page.
    return ended ? browser.out() : std::string();
}

std::string HeadlessChromium::dumpDom(const std::string& url) const { return run({"--dump-dom"}, url); }

bool HeadlessChromium::screenshot(const std::string& url, const std::string& pngPath, int width, int height) const {
    std::error_code ignored;
    // An old picture under this name would otherwise satisfy the check below even if this run
    // wrote nothing.
    std::filesystem::remove(pngPath, ignored);
    run({"--screenshot=" + pngPath, "--window-size=" + std::to_string(width) + "," + std::to_string(height)}, url);
    return std::filesystem::exists(pngPath) && std::filesystem::file_size(pngPath) > 0;
}

DevToolsBrowser::DevToolsBrowser(const std::string& executable) {
    std::string pattern = ::testing::TempDir() + "chromium_devtools_XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) profile_ = pattern;
    int commands[2], replies[2];
    // If a pipe cannot be made, toBrowser_ stays -1 and process_ stays empty: call() then answers
    // null at once, and the destructor has no browser to end.
    if (::pipe2(commands, O_CLOEXEC) != 0 || ::pipe2(replies, O_CLOEXEC) != 0) return;
    ProcessOptions options;
    options.args.assign(std::begin(kQuietFlags), std::end(kQuietFlags));
    if (::geteuid() == 0) options.args.push_back("--no-sandbox");
    options.args.push_back("--user-data-dir=" + profile_);
    options.args.push_back("--remote-debugging-pipe");
    options.args.push_back("about:blank");
    options.env = {{"XDG_CONFIG_HOME", profile_}, {"XDG_CACHE_HOME", profile_}};
    options.closeStdin = true;
    // The browser reads commands on its descriptor 3 and writes replies on 4.
    options.passFds = {{commands[0], 3}, {replies[1], 4}};
    // Once the browser has its two ends, the copies here are closed. With replies[1] still open in
    // this process, the reader thread would never see end of file after the browser is gone.
    process_ = std::make_unique<Process>(executable, options);
    ::close(commands[0]);
    ::close(replies[1]);
    toBrowser_ = commands[1];
    fromBrowser_ = replies[0];
    // Started last, because the thread reads fromBrowser_ without a lock and so needs it set
    // beforehand.
    reader_ = std::thread([this] { readReplies(); });
}

// The order matters. The browser is asked to close while pipe and reader still work, then its
// group is killed, which ends the writers of the reply pipe and lets the reader see end of file.
// Only after the join may fromBrowser_ be closed, since the thread reads from it until then. The
// profile folder goes last, when nothing should be writing there.
DevToolsBrowser::~DevToolsBrowser() {
    if (process_) {
        call("Browser.close", nlohmann::json::object(), "", std::chrono::seconds(2));
        if (!process_->wait(std::chrono::seconds(5))) ::kill(-process_->pid(), SIGKILL);
        ::kill(-process_->pid(), SIGKILL);  // helpers left behind
    }
    if (toBrowser_ >= 0) ::close(toBrowser_);
    if (reader_.joinable()) reader_.join();
    if (fromBrowser_ >= 0) ::close(fromBrowser_);
    process_.reset();
    std::error_code ignored;
    if (!profile_.empty()) std::filesystem::remove_all(profile_, ignored);
}

std::string DevToolsBrowser::errors() const { return process_ ? process_->err() : std::string(); }

// Messages are JSON texts, each ended by a NUL byte.
void DevToolsBrowser::readReplies() {
    // Holds what has arrived but is not yet complete, since a read can stop inside a message or
    // bring several. After a first message, its NUL and half of a second, the first is handled and
    // the half waits here for the next read.
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fromBrowser_, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        // Zero means that the last writer has closed the pipe; this is how the thread normally
        // ends.
        if (n <= 0) break;
        pending.append(buffer, static_cast<size_t>(n));
        // The erase sits in the loop header so that the continue for events also drops the handled
        // message; otherwise the same one would be found forever.
        for (size_t end; (end = pending.find('\0')) != std::string::npos; pending.erase(0, end + 1)) {
            // With false as the last argument a malformed text gives a discarded value instead of
            // an exception, which would end the whole program from this thread. Such a value is no
            // object and is skipped like an event.
            const auto message = nlohmann::json::parse(pending.substr(0, end), nullptr, false);
            if (!message.is_object() || !message.contains("id")) continue;  // an event
            const std::lock_guard<std::mutex> lock(mutex_);
            replies_[message["id"].get<int>()] = message;
        }
        // Callers waiting for different ids share this one condition variable, so all are woken
        // and each checks for its own reply.
        replied_.notify_all();
    }
    replied_.notify_all();
}

nlohmann::json DevToolsBrowser::call(const std::string& method, const nlohmann::json& params,
                                     const std::string& session, std::chrono::milliseconds timeout) {
    if (toBrowser_ < 0) return nullptr;
    int id = 0;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Ids are not reused, so a reply that comes after its caller gave up cannot be taken for
        // the answer to a later command.
        id = ++nextId_;
    }
    nlohmann::json command = {{"id", id}, {"method", method}, {"params", params}};
    // Without a sessionId the command goes to the browser itself, as the Target and Browser
    // commands here do.
    if (!session.empty()) command["sessionId"] = session;
    std::string bytes = command.dump();
    bytes.push_back('\0');
    // A write may take only part of the bytes, so the loop goes on from where it stopped. The size
    // includes the closing NUL, without which the browser would keep waiting for the rest.
    for (size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = ::write(toBrowser_, bytes.data() + sent, bytes.size() - sent);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return nullptr;
        sent += static_cast<size_t>(n);
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested before sleeping, so a reply that was filed between the write and
    // this lock is not missed. The timeout starts here, after the command has been sent.
    if (!replied_.wait_for(lock, timeout, [&] { return replies_.count(id) != 0; })) return nullptr;
    const nlohmann::json reply = replies_[id];
    replies_.erase(id);
    // A reply to a failed command carries "error" in place of "result" and so becomes null, the
    // same as a timeout.
    return reply.contains("result") ? reply["result"] : nlohmann::json();
}

std::string DevToolsBrowser::open(const std::string& url, Screen screen) {
    // The tab starts blank so that size and touch are set before the real page loads; its first
    // layout and scripts then already see the chosen screen.
    const auto target = call("Target.createTarget", {{"url", "about:blank"}});
    if (!target.is_object()) return {};
    const std::string targetId = target["targetId"];
    // Flattened sessions share the one pipe and are told apart by the sessionId that call() adds.
    const auto attached = call("Target.attachToTarget", {{"targetId", targetId}, {"flatten", true}});
    if (!attached.is_object()) return {};
    const std::string session = attached["sessionId"];
    // Kept because closing a tab takes its target id, while callers hold only the session.
    targets_[session] = targetId;
    // Width and height are CSS pixels: a phone of 390 by 844 at scale 2 is drawn with 780 by 1688
    // device pixels.
    call("Emulation.setDeviceMetricsOverride", {{"width", screen.width},
                                                 {"height", screen.height},
                                                 {"deviceScaleFactor", screen.phone ? 2 : 1},
                                                 {"mobile", screen.phone}},
         session);
    if (screen.phone) call("Emulation.setTouchEmulationEnabled", {{"enabled", true}, {"maxTouchPoints", 1}}, session);
    // This does not wait for the page to finish loading; waitUntil() is the way to wait for a
    // state of the page.
    call("Page.navigate", {{"url", url}}, session);
    return session;
}

void DevToolsBrowser::close(const std::string& session) {
    const auto found = targets_.find(session);
    if (found == targets_.end()) return;
    call("Target.closeTarget", {{"targetId", found->second}});
    targets_.erase(found);
}

nlohmann::json DevToolsBrowser::evaluate(const std::string& session, const std::string& expression) {
    const auto result = call("Runtime.evaluate",
                             {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}}, session);
    // A script that throws is still a successful command, with exceptionDetails beside its result,
    // so it needs its own test.
    if (!result.is_object() || result.contains("exceptionDetails") || !result.contains("result")) return nullptr;
    const auto& value = result["result"];
    // An undefined result has no "value" and comes back as null, which callers cannot tell from an
    // error.
    return value.contains("value") ? value["value"] : nlohmann::json();
}

bool DevToolsBrowser::waitUntil(const std::string& session, const std::string& expression,
                                std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        // The double negation turns any truthy value, such as an element or a non-empty text, into
        // a plain true. A failed evaluation gives null, which is not equal to true, so polling
        // goes on.
        if (evaluate(session, "!!(" + expression + ")") == true) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

void DevToolsBrowser::mouse(const std::string& session, const std::string& type, double x, double y) {
    // "buttons" is the set of buttons down after the event, 1 being the left one. A move therefore
    // always counts as part of a drag.
    const bool held = type != "mouseReleased";
    call("Input.dispatchMouseEvent", {{"type", type},
                                      {"x", x},
                                      {"y", y},
                                      {"button", "left"},
                                      {"buttons", held ? 1 : 0},
                                      {"clickCount", type == "mouseMoved" ? 0 : 1}},
         session);
}

void DevToolsBrowser::touch(const std::string& session, const std::string& type, double x, double y) {
    nlohmann::json points = nlohmann::json::array();
    // The list names the fingers still on the screen, so it must be empty at touchEnd. The
    // constant id ties start and moves to one finger.
    if (type != "touchEnd") points.push_back({{"x", x}, {"y", y}, {"id", 1}});
    call("Input.dispatchTouchEvent", {{"type", type}, {"touchPoints", points}}, session);
}

// The protocol hands pictures over in base64; nothing else here needs a decoder.
std::string fromBase64(const std::string& text) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    unsigned bits = 0;
    int count = 0;
    for (const char c : text) {
        const size_t value = alphabet.find(c);
        if (value == std::string::npos) continue;  // padding, line ends
        // Each character adds 6 bits and a byte leaves once 8 are there. "TWFu" has the values 19,
        // 22, 5, 46: after W there are 12 bits, 1238, and 1238 >> 4 is 77, "M", with 4 bits kept;
        // F and u then complete "a" and "n". Bits left at the end, as the 4 in "TQ==", are
        // dropped. Old high bits may overflow, as only the lowest 12 are ever used.
        bits = (bits << 6) | static_cast<unsigned>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    return bytes;
}

bool DevToolsBrowser::screenshot(const std::string& session, const std::string& path) {
    const auto shot = call("Page.captureScreenshot", {{"format", "png"}}, session);
    if (!shot.is_object() || !shot.contains("data")) return false;
    std::ofstream file(path, std::ios::binary);
    file << fromBase64(shot["data"].get<std::string>());
    // False if the file could not be opened, since the failed state stays with the stream.
    return static_cast<bool>(file);
}

void DevToolsBrowser::key(const std::string& session, const std::string& key, int code) {
    // One string serves as both the DOM key and its code, so this suits keys whose two names
    // agree, such as "Escape" with 27 or "ArrowLeft" with 37.
    for (const char* type : {"keyDown", "keyUp"})
        call("Input.dispatchKeyEvent",
             {{"type", type},
              {"key", key},
              {"code", key},
              {"windowsVirtualKeyCode", code},
              {"nativeVirtualKeyCode", code}},
             session);
}

}  // namespace rt_test
