/*
 * Shows the program's windows in browsers: picture(), trackbar() and setStatus() store the newest
 * state and raise version_, which wakes the event stream of each open page. A stream sends the
 * whole state as JSON, with a sequence number per window that tells when /picture has something
 * new. In the other direction, /input turns posts into gui events and queues them in input_ for
 * takeEvents(). Requests run on server threads, so the shared state is touched with mutex_ held,
 * while encoding, stream writes and waits for queue room happen without it.
 */
#include "page_server.hpp"

#include "listen_socket.hpp"
#include "page_files.hpp"
#include "request_guard.hpp"
#include "serve.hpp"

#include <nlohmann/json.hpp>

#include <opencv2/highgui.hpp>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>

namespace web {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr int kForbidden = 403;
constexpr int kNotFound = 404;
constexpr int kConflict = 409;
constexpr int kBadRequest = 400;
constexpr int kSeeOther = 303;
constexpr int kNoContent = 204;
constexpr int kUnavailable = 503;
constexpr int kJpegQuality = 80;
// Threads for requests; the open pages' event streams take at most kMaxPages of them.
constexpr std::size_t kServerThreads = kMaxPages + 8;
constexpr time_t kReadTimeoutSeconds = 2;
constexpr time_t kWriteTimeoutSeconds = 3;
constexpr time_t kKeepAliveSeconds = 2;
constexpr std::size_t kKeepAliveRequests = 200;
// An event stream says something this often even with nothing new, so a page
// that has gone is noticed (the write fails) and its drag ended soon.
constexpr auto kHeartbeat = 250ms;
constexpr auto kQueueRetry = 1ms;  // a release waits for room in the input queue
constexpr int kLargestKey = 0x10FFFF;
constexpr int kEscKey = 27;  // the End button ends the program as Esc does
constexpr int kLargestCoordinate = 1 << 20;

// The page's files and their types.
struct PageFile {
    const char* path;
    const char* name;
    const char* type;
};
constexpr PageFile kFiles[] = {{"/page.js", "page.js", "text/javascript; charset=utf-8"},
                               {"/page.css", "page.css", "text/css; charset=utf-8"}};

// Browsers do not keep cookies apart by port, so the port in the name stops two servers on one
// host from overwriting each other's token.
std::string cookieName(int port) { return "rt_page_" + std::to_string(port); }

// The value of cookie name in a Cookie header, or "".
std::string cookieValue(const std::string& header, const std::string& name) {
    std::size_t at = 0;
    while (at < header.size()) {
        while (at < header.size() && (header[at] == ' ' || header[at] == ';')) ++at;
        // Without a further ';' find returns npos, the largest size_t, and min ends the last pair
        // at the header's end.
        const std::size_t end = std::min(header.find(';', at), header.size());
        const std::string pair = header.substr(at, end - at);
        const std::size_t equals = pair.find('=');
        // The whole name must match: rt_page_80 is not found in "rt_page_8080=abc". The value runs
        // from the first '=', so it may hold more of them.
        if (equals != std::string::npos && pair.compare(0, equals, name) == 0) return pair.substr(equals + 1);
        at = end;
    }
    return {};
}

void refuse(httplib::Response& response, int status, const std::string& reason) {
    response.status = status;
    response.set_content(reason + "\n", "text/plain");
}

// The port of a Host header, or -1 when it names none.
int hostPort(const std::string& host) {
    const std::size_t close = host.rfind(']');
    const std::size_t colon = host.rfind(':');
    // A colon before the closing bracket belongs to an IPv6 address: "[::1]" gives -1, while
    // "[::1]:8080" goes on to 8080.
    if (colon == std::string::npos || (close != std::string::npos && colon < close)) return -1;
    const std::string digits = host.substr(colon + 1);
    // At most five digits keep std::stoi within int, so it cannot throw here; 99999 gets through
    // but matches no real port.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::stoi(digits);
}

// Cuts at the last colon only if a port follows it: "[::1]:8080" gives "[::1]" with its brackets,
// and a host without a port comes back whole.
std::string hostName(const std::string& host) {
    const int port = hostPort(host);
    return port < 0 ? host : host.substr(0, host.rfind(':'));
}

}  // namespace

// The routes are installed before host_ and port_ are known; the handlers read both on each
// request, so start() can fill them in later.
PageServer::PageServer(std::string title) : title_(std::move(title)), token_(newToken()) {
    installRoutes();
    // httplib owns and deletes the queue it is handed.
    server_.new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
    server_.set_read_timeout(kReadTimeoutSeconds, 0);
    server_.set_write_timeout(kWriteTimeoutSeconds, 0);
    server_.set_keep_alive_timeout(kKeepAliveSeconds);
    server_.set_keep_alive_max_count(kKeepAliveRequests);
    // Small writes (an event, a picture's last bytes) go out at once, not after the peer's delayed ACK.
    server_.set_tcp_nodelay(true);
    server_.set_socket_options([](socket_t sock) { setPageSocketOptions(static_cast<std::uintptr_t>(sock)); });
}

// The handlers and the streams capture this, so serving has to end before the members are
// destroyed.
PageServer::~PageServer() { stop(); }

bool PageServer::isLoopback(const std::string& host) {
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

bool PageServer::start(const std::string& host, int port, std::string* error) {
    host_ = host;
    // Keeps the port that serveInThread reports rather than the one asked for, because url(), the
    // cookie name and the Host check all depend on it. Zero or less means failure, reported
    // through error if the caller gave one.
    port_ = serveInThread(server_, thread_, host, port);
    if (port_ <= 0) {
        if (error)
            *error = "page: cannot listen on " + host + ":" + std::to_string(port) +
                     " (taken by another program, or not an address of this machine); running on without the page";
        return false;
    }
    return true;
}

void PageServer::stop() {
    {
        // Set under the lock so that a stream which has just tested stopping_ and is about to
        // sleep cannot miss the wake-up. The streams must be told before stopServing, since each
        // one runs until its provider returns false.
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    stopServing(server_, thread_);
}

std::string PageServer::url() const {
    // An IPv6 host needs brackets in a URL, or its colons would run into the one before the port:
    // ::1 is shown as [::1].
    const std::string shown = host_.find(':') != std::string::npos ? "[" + host_ + "]" : host_;
    return "http://" + shown + ":" + std::to_string(port_) + "/?token=" + token_;
}

void PageServer::setStatus(const std::vector<std::pair<std::string, std::string>>& lines) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Unchanged lines wake no stream, so calling this on every frame costs one comparison.
    if (lines == status_) return;
    status_ = lines;
    changed();
}

int PageServer::pages() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(pages_.size());
}

// Has to come before picture() or trackbar() for the same window. Those create the map entry as
// well, and this method then returns before adding the name to order_, the list stateJson() goes
// by.
void PageServer::windowOpened(const std::string& window) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (windows_.count(window) != 0) return;
    windows_[window];
    order_.push_back(window);
    changed();
}

void PageServer::picture(const std::string& window, const cv::Mat& picture) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Nobody watching: no copy, no encoding.
    if (pages_.empty() || picture.empty()) return;
    Window& slot = windows_[window];
    picture.copyTo(slot.newest);  // the buffer is kept from picture to picture
    // The sequence stays 0 until a picture arrives while a page is open; servePicture answers "no
    // picture" for 0.
    ++slot.sequence;
    changed();
}

void PageServer::trackbar(const std::string& window, const std::string& name, int maximum, int position) {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Slider>& sliders = windows_[window].sliders;
    auto found = std::find_if(sliders.begin(), sliders.end(), [&](const Slider& s) { return s.name == name; });
    // Takes the iterator insert returns, because growing the vector would invalidate the old one.
    // A known name falls through and just gets its new maximum and position.
    if (found == sliders.end()) found = sliders.insert(sliders.end(), Slider{name, maximum, position});
    found->maximum = maximum;
    found->position = position;
    changed();
}

void PageServer::takeEvents(std::vector<gui::PageEvent>& events, std::chrono::steady_clock::time_point until) {
    input_.take(events, until);
}

// The caller must hold mutex_. Each stream remembers the version it last sent, so several changes
// between two sends reach the page as one message.
void PageServer::changed() {
    ++version_;
    changed_.notify_all();
}

bool PageServer::hostAllowed(const std::string& host) const {
    // A Host without a readable port gives -1, which never equals the port of a running server, so
    // it is refused.
    if (hostPort(host) != port_) return false;
    const std::string name = hostName(host);
    // host_ is stored without brackets, so "[::1]" becomes "::1" before the comparison.
    const std::string bare = name.size() > 2 && name.front() == '[' ? name.substr(1, name.size() - 2) : name;
    if (bare == host_) return true;
    if (isLoopback(host_)) return bare == "localhost" || bare == "127.0.0.1";
    // Served on every address: any address of this machine, never a name.
    if (host_ == "0.0.0.0" || host_ == "::") return hostIsAddress(host) && bare != "localhost";
    return false;
}

// On "/" a token parameter decides alone: a wrong one is refused even if the cookie is right.
// Other paths go by the cookie, which serveIndex sets.
bool PageServer::tokenGiven(const httplib::Request& request) const {
    if (request.path == "/" && request.has_param("token")) return sameToken(request.get_param_value("token"), token_);
    return sameToken(cookieValue(request.get_header_value("Cookie"), cookieName(port_)), token_);
}

void PageServer::installRoutes() {
    installRequestGuard(
        server_, {},
        [this](const httplib::Request& request) {
            // The host is checked before the token, so a request under an unknown host name gets
            // the same answer whether or not its token is right.
            if (!hostAllowed(request.get_header_value("Host")))
                return Refusal{kForbidden, "unknown-host", "forbidden: unknown host"};
            if (!tokenGiven(request)) return Refusal{kForbidden, "no-token", "forbidden"};
            return Refusal{};
        },
        kMaxInputBytes);
    server_.Get("/", [this](const httplib::Request& request, httplib::Response& response) {
        serveIndex(request, response);
    });
    for (const PageFile& file : kFiles)
        server_.Get(file.path, [file](const httplib::Request&, httplib::Response& response) {
            noStore(response);
            response.set_content(std::string(webFile(file.name)), file.type);
        });
    server_.Get("/events", [this](const httplib::Request&, httplib::Response& response) { serveEvents(response); });
    server_.Get("/picture", [this](const httplib::Request& request, httplib::Response& response) {
        servePicture(request, response);
    });
    server_.Post("/input", [this](const httplib::Request& request, httplib::Response& response) {
        serveInput(request, response);
    });
}

void PageServer::serveIndex(const httplib::Request& request, httplib::Response& response) {
    noStore(response);
    // The request guard has already compared this token. The redirect leads back to "/" without
    // the parameter, so the second request is judged by the cookie and gets the page.
    if (request.has_param("token")) {
        // The token goes into the cookie and out of the address bar (and the history).
        response.set_header("Set-Cookie", cookieName(port_) + "=" + token_ + "; HttpOnly; SameSite=Strict; Path=/");
        response.set_header("Location", "/");
        response.status = kSeeOther;
        return;
    }
    pagePolicy(response);
    std::string body(webFile("index.html"));
    const std::string placeholder = "__TITLE__";
    for (std::size_t at; (at = body.find(placeholder)) != std::string::npos;)
        body.replace(at, placeholder.size(), title_);
    response.set_content(body, "text/html; charset=utf-8");
}

// The caller must hold mutex_, since this walks order_, windows_ and status_. Windows appear in
// the order they were opened.
std::string PageServer::stateJson(int page) const {
    json windows = json::array();
    for (const std::string& name : order_) {
        const Window& window = windows_.at(name);
        json sliders = json::array();
        for (const Slider& slider : window.sliders)
            sliders.push_back({{"name", slider.name}, {"max", slider.maximum}, {"value", slider.position}});
        windows.push_back({{"name", name}, {"sequence", window.sequence}, {"sliders", sliders}});
    }
    json status = json::array();
    for (const auto& [name, value] : status_) status.push_back({{"name", name}, {"value", value}});
    const json state = {{"page", page}, {"title", title_}, {"windows", windows}, {"status", status}};
    // Indent -1 keeps the JSON on one line, and line breaks inside strings are escaped; a raw one
    // would end the "data:" line of the event. The replace handler substitutes bytes that are not
    // UTF-8, where the default would throw.
    return state.dump(-1, ' ', false, json::error_handler_t::replace);
}

void PageServer::serveEvents(httplib::Response& response) {
    int page = 0;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Each open stream occupies a server thread for as long as it lasts, so the cap leaves
        // threads for pictures and input.
        if (static_cast<int>(pages_.size()) >= kMaxPages) return refuse(response, kUnavailable, "too many pages open");
        // Numbers are not reused, so late input from a closed page cannot act for a newer one.
        page = ++lastPage_;
        pages_[page];
    }
    noStore(response);
    // The provider runs after this method has returned and is called again for each message, so
    // the last version sent lives in a shared object instead of a local variable.
    auto sent = std::make_shared<std::uint64_t>(0);
    response.set_chunked_content_provider(
        "text/event-stream",
        [this, page, sent](size_t, httplib::DataSink& sink) {
            std::string message;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // The predicate covers changes made while the previous message was being written:
                // the version already differs, so the wait returns at once. Otherwise it ends
                // after kHeartbeat and a comment line is sent.
                changed_.wait_for(lock, kHeartbeat, [&] { return stopping_ || version_ != *sent; });
                if (stopping_) return false;
                if (version_ != *sent) {
                    *sent = version_;
                    message = "event: state\ndata: " + stateJson(page) + "\n\n";
                } else {
                    message = ": still here\n\n";
                }
            }
            // Written after the lock is released, so a slow page holds up neither the program nor
            // the other pages. A failed write returns false, which ends the stream and leads to
            // pageLeft().
            return sink.write(message.data(), message.size());
        },
        [this, page](bool) { pageLeft(page); });
}

void PageServer::pageLeft(int page) {
    std::optional<Drag> drag;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto found = pages_.find(page);
        if (found == pages_.end()) return;
        // Copied before the erase destroys it; the release is pushed after the lock is dropped,
        // because waiting for queue room with mutex_ held would block the program's own calls.
        drag = found->second;
        pages_.erase(found);
    }
    // A page gone mid-drag: the button is released where it was last, so the
    // program is never left inside a drag.
    if (drag) {
        gui::PageEvent up;
        up.kind = gui::PageEvent::Kind::kMouse;
        up.window = drag->window;
        up.mouseEvent = cv::EVENT_LBUTTONUP;
        up.x = drag->x;
        up.y = drag->y;
        while (!input_.push(up)) std::this_thread::sleep_for(kQueueRetry);
    }
}

void PageServer::servePicture(const httplib::Request& request, httplib::Response& response) {
    const std::string name = request.get_param_value("window");
    cv::Mat newest;
    std::uint64_t sequence = 0;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto found = windows_.find(name);
        if (found == windows_.end() || found->second.sequence == 0) return refuse(response, kNotFound, "no picture");
        Window& window = found->second;
        sequence = window.sequence;
        // Several pages asking for the same picture share one encoding, kept until the sequence
        // moves on.
        if (window.jpegSequence == sequence) {
            noStore(response);
            response.set_header("X-Sequence", std::to_string(sequence));
            response.set_content(std::string(window.jpeg.begin(), window.jpeg.end()), "image/jpeg");
            return;
        }
        // A deep copy, because picture() writes the next frame into the same buffer while this one
        // is being encoded without the lock.
        newest = window.newest.clone();
    }
    // Encoded here, on the server's thread, and only the newest picture a page asks for.
    std::vector<unsigned char> jpeg;
    cv::imencode(".jpg", newest, jpeg, {cv::IMWRITE_JPEG_QUALITY, kJpegQuality});
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        Window& window = windows_[name];
        // Two requests may encode at once: if the one for picture 6 finishes before the one for 5,
        // the older result is still sent to its own page but does not replace the newer cached
        // one.
        if (window.jpegSequence < sequence) {
            window.jpeg = jpeg;
            window.jpegSequence = sequence;
        }
    }
    noStore(response);
    response.set_header("X-Sequence", std::to_string(sequence));
    response.set_content(std::string(jpeg.begin(), jpeg.end()), "image/jpeg");
}

void PageServer::serveInput(const httplib::Request& request, httplib::Response& response) {
    // Only the page itself sends input: its own origin, fetched from its own site.
    const std::string host = request.get_header_value("Host");
    if (request.get_header_value("Origin") != "http://" + host ||
        (request.has_header("Sec-Fetch-Site") && request.get_header_value("Sec-Fetch-Site") != "same-origin"))
        return refuse(response, kForbidden, "forbidden: cross-origin");
    // With exceptions off, malformed text yields a discarded value, which fails the is_object()
    // test below and ends as a 400.
    const json body = json::parse(request.body, nullptr, /*allow_exceptions=*/false);
    if (!body.is_object() || !body.contains("page") || !body["page"].is_number_integer() || !body.contains("kind") ||
        !body["kind"].is_string())
        return refuse(response, kBadRequest, "the body must be {\"page\": N, \"kind\": ...}");
    const int page = body["page"].get<int>();
    const std::string kind = body["kind"].get<std::string>();
    // A missing or non-integer value counts as 0, others are pulled into the range: x = 2000000
    // becomes 1048576, the largest coordinate.
    const auto number = [&](const char* key, int low, int high) {
        return body.contains(key) && body[key].is_number_integer() ? std::clamp(body[key].get<int>(), low, high) : 0;
    };
    const auto text = [&](const char* key) {
        return body.contains(key) && body[key].is_string() ? body[key].get<std::string>() : std::string();
    };
    gui::PageEvent event;
    event.window = text("window");
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto found = pages_.find(page);
        if (found == pages_.end()) return refuse(response, kConflict, "no such page open");
        // Refers into pages_, so it may be used only while the lock is held; the stream's end
        // could erase the entry afterwards.
        std::optional<Drag>& drag = found->second;
        if (kind == "key" || kind == "end") {
            event.kind = gui::PageEvent::Kind::kKey;
            event.value = kind == "end" ? kEscKey : number("key", 0, kLargestKey);
        } else if (kind == "slider") {
            event.kind = gui::PageEvent::Kind::kTrackbar;
            event.trackbar = text("name");
            event.value = number("value", 0, kLargestKey);
        } else if (kind == "down" || kind == "move" || kind == "up") {
            if (windows_.count(event.window) == 0) return refuse(response, kNotFound, "no such window");
            event.kind = gui::PageEvent::Kind::kMouse;
            event.x = number("x", -kLargestCoordinate, kLargestCoordinate);
            event.y = number("y", -kLargestCoordinate, kLargestCoordinate);
            if (kind == "down") {
                event.mouseEvent = cv::EVENT_LBUTTONDOWN;
                event.flags = cv::EVENT_FLAG_LBUTTON;
                // Position and window are remembered here and at each move, so that pageLeft() can
                // release the button at the last known point.
                drag = Drag{event.window, event.x, event.y};
            } else if (!drag || drag->window != event.window) {
                // A move or release needs an earlier press from the same page in the same window,
                // so the program gets no release without a press from here.
                return refuse(response, kConflict, "no drag under way in that window");
            } else if (kind == "move") {
                event.mouseEvent = cv::EVENT_MOUSEMOVE;
                // Moves of one drag carry the same flags, which lets the input queue merge them.
                event.flags = cv::EVENT_FLAG_LBUTTON;
                drag = Drag{event.window, event.x, event.y};
            } else {
                event.mouseEvent = cv::EVENT_LBUTTONUP;
                drag.reset();
            }
        } else {
            return refuse(response, kBadRequest, "kind must be down, move, up, key, slider or end");
        }
    }
    // A release is never dropped (the drag would stay open); anything else is refused when the queue is full.
    const bool release = event.kind == gui::PageEvent::Kind::kMouse && event.mouseEvent == cv::EVENT_LBUTTONUP;
    // Runs without mutex_, as a release may have to wait here until takeEvents() makes room, and
    // the program needs that lock for its pictures meanwhile.
    while (!input_.push(event)) {
        if (!release) return refuse(response, kUnavailable, "too much input at once");
        std::this_thread::sleep_for(kQueueRetry);
    }
    response.status = kNoContent;
}

}  // namespace web
