// The page server on a loopback address of its own, against a plain HTTP
// client and raw sockets: the token and the Host guard in front of every
// route, input only from the page's own origin, bounded bodies and pages, a
// picture copied only while a page is open, and a page that goes away
// mid-drag leaving a button release behind.

#include "loopback.hpp"
#include "page_server.hpp"

#include <httplib.h>

#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// An event stream held open on a raw socket: a page, as far as the server knows.
class OpenPage {
public:
    // A failed connect returns early with the descriptor still held, so a later recv fails and
    // page() gives 0, which tests check with ASSERT_GT.
    OpenPage(const std::string& host, int port, const std::string& cookie) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, host.c_str(), &address.sin_addr);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return;
        const std::string request = "GET /events HTTP/1.1\r\nHost: " + host + ":" + std::to_string(port) +
                                    "\r\nCookie: " + cookie + "\r\n\r\n";
        ::send(fd_, request.data(), request.size(), 0);
        // Each recv waits at most 2 s, so a server that stays silent ends readUntil instead of
        // hanging the test.
        timeval timeout{2, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    }
    ~OpenPage() { close(); }
    // Setting fd_ to -1 makes a second call harmless, so the destructor may follow an explicit
    // close without closing a descriptor number since reused.
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    /// What came until text did (or 2 s of silence).
    std::string readUntil(const std::string& text) {
        char buffer[4096];
        // The search covers everything received so far, so text that came with an earlier call is
        // found without reading again.
        while (received_.find(text) == std::string::npos) {
            const ssize_t n = ::recv(fd_, buffer, sizeof(buffer), 0);
            // Zero means the server closed the stream and a negative value an error or the
            // timeout; either way the caller gets what came and must check it.
            if (n <= 0) break;
            received_.append(buffer, static_cast<size_t>(n));
        }
        return received_;
    }
    // Gives the number the server assigned to this page, which input bodies must carry, or 0 when
    // none arrived. The match points into received_, so it is read before anything more is
    // appended.
    int page() {
        static const std::regex number(R"("page":(\d+))");
        std::smatch match;
        const std::string text = readUntil("\"page\":");
        readUntil(",");
        return std::regex_search(received_, match, number) ? std::stoi(match[1]) : 0;
    }

private:
    int fd_ = -1;
    std::string received_;
};

// Each test gets a fresh server on an address and port of its own, with one window named
// "histogram" already open.
class PageServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        host_ = rt_test::uniqueLoopbackAddress();
        port_ = rt_test::freePort(host_);
        std::string error;
        ASSERT_TRUE(server_.start(host_, port_, &error)) << error;
        // The 6 skips "token=", and the rest of the address is taken as the token, so the token
        // has to come last in it. The length check below catches anything trailing.
        token_ = server_.url().substr(server_.url().find("token=") + 6);
        ASSERT_EQ(token_.size(), 32u) << "128 bits in hexadecimal";
        // The port is part of the cookie's name because browsers don't separate cookies by port:
        // two servers on one host would otherwise overwrite each other's.
        cookie_ = "rt_page_" + std::to_string(port_) + "=" + token_;
        server_.windowOpened("histogram");
    }

    // The token is not added here, so a test decides through the headers alone what the server
    // gets to see.
    httplib::Result get(const std::string& path, const httplib::Headers& headers) {
        httplib::Client client(host_, port_);
        client.set_read_timeout(5, 0);
        return client.Get(path.c_str(), headers);
    }
    // The right cookie is always sent, so a refusal comes from the origin or the body and not from
    // a lacking token. An empty origin sends no Origin header at all.
    httplib::Result input(const std::string& body, const std::string& origin) {
        httplib::Client client(host_, port_);
        httplib::Headers headers = {{"Cookie", cookie_}};
        if (!origin.empty()) headers.emplace("Origin", origin);
        return client.Post("/input", headers, body, "application/json");
    }
    std::string own() const { return host_ + ":" + std::to_string(port_); }

    web::PageServer server_{"test"};
    std::string host_, token_, cookie_;
    int port_ = 0;
};

TEST_F(PageServerTest, EveryRouteNeedsTheTokenAndAHostThatNamesTheAddressServed) {
    const std::string port = std::to_string(port_);
    struct Case {
        const char* what;
        std::string path, host, cookie;
        int status;
    };
    // The wrong tokens have the full 32 characters, so length alone can't give them away. Putting
    // a 1 before the port makes a near miss: 8080 becomes 18080, which still ends in the right
    // digits.
    const std::vector<Case> cases = {
        {"no token", "/", own(), "", 403},
        {"a wrong token", "/?token=" + std::string(32, '0'), own(), "", 403},
        {"a wrong cookie", "/", own(), "rt_page_" + port + "=" + std::string(32, '0'), 403},
        {"the cookie of another port", "/", own(), "rt_page_1" + port + "=" + token_, 403},
        {"no token for the state", "/events", own(), "", 403},
        {"no token for a picture", "/picture?window=histogram", own(), "", 403},
        {"no token for the script", "/page.js", own(), "", 403},
        {"the cookie", "/", own(), cookie_, 200},
        {"the cookie, by localhost", "/", "localhost:" + port, cookie_, 200},
        {"the cookie, by 127.0.0.1", "/", "127.0.0.1:" + port, cookie_, 200},
        {"a name that points here (DNS rebinding)", "/", "robot.example:" + port, cookie_, 403},
        {"another port", "/", host_ + ":1" + port, cookie_, 403},
        {"no port", "/", host_, cookie_, 403},
        {"the script", "/page.js", own(), cookie_, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the header changes from case to case; the connection itself goes to host_ every
        // time, as it would with a foreign name that resolves to this address.
        httplib::Headers headers = {{"Host", c.host}};
        if (!c.cookie.empty()) headers.emplace("Cookie", c.cookie);
        const auto result = get(c.path, headers);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        // A refusal that quoted the token would hand it to the very client that failed to show it.
        if (c.status == 403) {
            EXPECT_EQ(result->body.find(token_), std::string::npos) << result->body;
        }
    }
}

TEST_F(PageServerTest, TheTokenInTheAddressBecomesAStrictHttpOnlyCookieAndLeavesTheAddress) {
    // The client doesn't follow redirects by default, so the 303 and its cookie can be examined
    // directly.
    const auto result = get("/?token=" + token_, {});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 303);
    EXPECT_EQ(result->get_header_value("Location"), "/");
    EXPECT_EQ(result->get_header_value("Set-Cookie"), cookie_ + "; HttpOnly; SameSite=Strict; Path=/");

    const auto page = get("/", {{"Cookie", cookie_}});
    ASSERT_TRUE(page);
    const std::string policy = page->get_header_value("Content-Security-Policy");
    EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos) << policy;
    EXPECT_NE(policy.find("default-src 'self'"), std::string::npos) << policy;
    EXPECT_EQ(page->get_header_value("Cache-Control"), "no-store");
    EXPECT_EQ(page->body.find(token_), std::string::npos) << "the page itself never holds the token";
}

TEST_F(PageServerTest, InputComesOnlyFromThePagesOwnOriginAndStaysSmall) {
    // Held open for the whole test, since its page number has to stay valid up to the last case.
    OpenPage open(host_, port_, cookie_);
    const int page = open.page();
    ASSERT_GT(page, 0);
    const std::string down =
        R"({"page":)" + std::to_string(page) + R"(,"kind":"down","window":"histogram","x":1,"y":2})";
    struct Case {
        const char* what;
        std::string body, origin;
        int status;
    };
    // Order matters: the accepted press comes last, because it starts a drag and the move before
    // it must find none. The oversized body is only spaces, so 413 instead of 400 shows that size
    // is judged ahead of the JSON. The three origin cases send a valid press, which leaves the
    // origin as the only ground for refusal.
    const std::vector<Case> cases = {
        {"no origin", down, "", 403},
        {"another site", down, "http://robot.example", 403},
        {"another port", down, "http://" + host_ + ":1", 403},
        {"a page that is not open", R"({"page":999,"kind":"key","key":97})", "http://" + own(), 409},
        {"not JSON", "down", "http://" + own(), 400},
        {"a window that does not exist", R"({"page":)" + std::to_string(page) + R"(,"kind":"down","window":"x"})",
         "http://" + own(), 404},
        {"a move with no drag", R"({"page":)" + std::to_string(page) + R"(,"kind":"move","window":"histogram"})",
         "http://" + own(), 409},
        {"too large", std::string(web::kMaxInputBytes + 1, ' '), "http://" + own(), 413},
        {"the page's own", down, "http://" + own(), 204},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = input(c.body, c.origin);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
    }
    // Status codes alone wouldn't show that a refused request left nothing queued; of the nine
    // sent, one event may remain.
    std::vector<gui::PageEvent> events;
    server_.takeEvents(events, std::chrono::steady_clock::now());
    ASSERT_EQ(events.size(), 1u) << "only the page's own press got through";
    EXPECT_EQ(events[0].mouseEvent, cv::EVENT_LBUTTONDOWN);
}

TEST_F(PageServerTest, APageThatGoesAwayMidDragLeavesAReleaseAtItsLastPoint) {
    // On the heap so that reset() can close the stream in the middle of the test.
    auto open = std::make_unique<OpenPage>(host_, port_, cookie_);
    const std::string page = std::to_string(open->page());
    const std::string origin = "http://" + own();
    const std::string prefix = R"({"page":)" + page + R"(,"window":"histogram",)";
    ASSERT_EQ(input(prefix + R"("kind":"down","x":10,"y":20})", origin)->status, 204);
    ASSERT_EQ(input(prefix + R"("kind":"move","x":70,"y":80})", origin)->status, 204);
    open.reset();  // the tab closed

    std::vector<gui::PageEvent> events;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // The server notices the closed stream in its own time, so events are collected in short turns
    // until the release shows up or 5 s pass. The press and the move may arrive in an earlier turn
    // than the release.
    while ((events.empty() || events.back().mouseEvent != cv::EVENT_LBUTTONUP) &&
           std::chrono::steady_clock::now() < deadline)
        server_.takeEvents(events, std::chrono::steady_clock::now() + 100ms);
    // Press, move, release: the release carries the move's 70, 80 and not the press's 10, 20.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2].mouseEvent, cv::EVENT_LBUTTONUP);
    EXPECT_EQ(events[2].window, "histogram");
    EXPECT_EQ(events[2].x, 70);
    EXPECT_EQ(events[2].y, 80);
    EXPECT_EQ(server_.pages(), 0);
}

TEST_F(PageServerTest, PagesAreBoundedAndPicturesAreCopiedOnlyWhileOneIsOpen) {
    // Offered before any page is open, so it must not be kept and the request below finds nothing.
    server_.picture("histogram", cv::Mat(48, 64, CV_8UC3, cv::Scalar(0, 0, 255)));
    EXPECT_EQ(get("/picture?window=histogram", {{"Cookie", cookie_}})->status, 404) << "nobody watched it";

    // Pointers, because a growing vector would copy OpenPage objects and the destroyed originals
    // would close descriptors the copies still use.
    std::vector<std::unique_ptr<OpenPage>> pages;
    for (int i = 0; i < web::kMaxPages; ++i) {
        pages.push_back(std::make_unique<OpenPage>(host_, port_, cookie_));
        // Waiting for the number proves the server has counted this page before the next one
        // connects, so the extra one below is surely over the limit.
        ASSERT_GT(pages.back()->page(), 0) << i;
    }
    OpenPage oneTooMany(host_, port_, cookie_);
    EXPECT_NE(oneTooMany.readUntil("\r\n\r\n").find(" 503 "), std::string::npos);

    // Sequence 1 for this second offer shows that the first, made with nobody watching, was not
    // counted.
    server_.picture("histogram", cv::Mat(48, 64, CV_8UC3, cv::Scalar(0, 0, 255)));
    const auto picture = get("/picture?window=histogram", {{"Cookie", cookie_}});
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->status, 200);
    EXPECT_EQ(picture->get_header_value("X-Sequence"), "1");
    const cv::Mat decoded = cv::imdecode(std::vector<unsigned char>(picture->body.begin(), picture->body.end()),
                                         cv::IMREAD_COLOR);
    // cv::Mat takes rows first and cv::Size width first, so 48 by 64 above is 64 by 48 here.
    EXPECT_EQ(decoded.size(), cv::Size(64, 48));
}

TEST_F(PageServerTest, ATakenPortIsRefusedWithAOneLineReason) {
    // The fixture's server still listens on the same address and port, which is what makes this
    // start fail.
    web::PageServer second("test");
    std::string error;
    EXPECT_FALSE(second.start(host_, port_, &error));
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_NE(error.find("cannot listen on " + own()), std::string::npos) << error;
}

}  // namespace
