// The page's routes, fed raw requests: the files it serves are the ones in
// sim/web with the run's token in the page, the state is the simulator's, and
// a control is taken only from the page itself.

#include "offline_camera.hpp"
#include "page_routes.hpp"
#include "web_files.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace {

using nlohmann::json;

// The cases below derive their bad tokens from this 32-character value: one of the same length
// that differs, and one that lacks only the last character.
const std::string kToken = "0123456789abcdef0123456789abcdef";
// The port is part of the value because the Origin line is built from it, so an Origin on the same
// address with another port counts as foreign.
const std::string kHost = "127.0.0.1:8080";

// Reads in binary mode so that line endings survive and the result can be compared byte for byte.
// A file that cannot be opened yields an empty string, not an error.
std::string sourceFile(const std::string& name) {
    std::ifstream file(std::string(RT_WEB_DIR) + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

struct Answer {
    int status = 0;
    std::string head;
    std::string body;
};

// The camera's and the page's routes on a simulated ball room.
class PageRoutes : public ::testing::Test {
protected:
    // The room starts at the origin with heading 20, the figure the control test counts from. The
    // hub is closed and the page's routes are added before any test sends a request.
    PageRoutes()
        : state_(sim::World(sim::sceneTargets(sim::SceneKind::Ball, 2.0), {{0, 0}, 20}, {}), sim::CameraModel{}),
          camera_(hub_, log_) {
        hub_.close();
        sim::installPageRoutes(camera_, state_, log_, kToken);
    }

    // Hands the raw text straight to the camera's routes, with no socket, and splits the reply at
    // its first blank line.
    Answer ask(const std::string& request) {
        const std::string raw = camera_.answer(request);
        Answer answer;
        const auto headEnd = raw.find("\r\n\r\n");
        // Without a blank line headEnd is npos, so the whole reply becomes the head and the body
        // stays empty.
        answer.head = raw.substr(0, headEnd);
        answer.body = headEnd == std::string::npos ? "" : raw.substr(headEnd + 4);
        // In "HTTP/1.1 200 OK" the code takes up positions 9 to 11, after the nine characters of
        // "HTTP/1.1 ". A shorter reply leaves status at 0, which no test expects.
        if (raw.size() > 12) answer.status = std::stoi(raw.substr(9, 3));
        return answer;
    }
    // An empty host still sends a Host line, only with no value; that is a different case from
    // leaving the line out.
    Answer get(const std::string& path, const std::string& host = kHost) {
        return ask("GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
    }
    // The headers argument must be complete lines, each ending in \r\n. Host is not added here, so
    // a case can omit it.
    Answer post(const std::string& body, const std::string& headers) {
        return ask("POST /control HTTP/1.1\r\n" + headers + "Content-Type: application/json\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\n\r\n" + body);
    }

    // Declaration order matters: camera_ is constructed from hub_ and log_, so both must come
    // before it, and they are destroyed after it.
    sim::FrameHub hub_;
    sim::EventLog log_;
    sim::SimState state_;
    sim::OfflineCamera camera_;
};

TEST_F(PageRoutes, ServeTheFilesOfSimWebWithTheTokenInThePage) {
    struct Case {
        const char* path;
        const char* file;
        const char* type;
    };
    const Case cases[] = {{"/", "index.html", "text/html"},
                          {"/app.js", "app.js", "text/javascript"},
                          {"/style.css", "style.css", "text/css"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Compares the copy held in the program with the one on disk first, so a stale copy is
        // told apart from a route that serves the wrong thing.
        EXPECT_EQ(sim::webFile(c.file), sourceFile(c.file)) << "the program holds another version of the file";
        const Answer answer = get(c.path);
        ASSERT_EQ(answer.status, 200) << answer.head;
        EXPECT_NE(answer.head.find(std::string("Content-Type: ") + c.type), std::string::npos) << answer.head;
        EXPECT_NE(answer.head.find("Cache-Control: no-store"), std::string::npos);
        std::string expected = sourceFile(c.file);
        // The search text is 17 characters long, hence the 17 in the replacement. A file without
        // it is expected to be served unchanged.
        const auto placeholder = expected.find("__CONTROL_TOKEN__");
        if (placeholder != std::string::npos) expected.replace(placeholder, 17, kToken);
        EXPECT_EQ(answer.body, expected);
    }
    const Answer page = get("/");
    // The loop would also pass if index.html had lost its placeholder, since both sides would then
    // lack the token; this line requires the token to be in the page.
    EXPECT_NE(page.body.find("<meta name=\"control-token\" content=\"" + kToken + "\">"), std::string::npos);
    EXPECT_NE(page.head.find("Content-Security-Policy: default-src 'self'"), std::string::npos);
    EXPECT_NE(page.head.find("X-Frame-Options: DENY"), std::string::npos);
    // Near misses of a real path: a longer ending, a character where the dot belongs (which a
    // pattern with an unescaped dot would match), and an extra directory.
    EXPECT_EQ(get("/app.jsx").status, 404);
    EXPECT_EQ(get("/appXjs").status, 404);
    EXPECT_EQ(get("/web/app.js").status, 404);
    EXPECT_EQ(sim::webFile("nothing.html"), "");
}

TEST_F(PageRoutes, StateIsTheSimulatorsSnapshot) {
    // Moves the state off its starting values, so the comparison below covers a word that was
    // really counted.
    state_.applyWord(sim::Word::Left, 0.1);
    const Answer answer = get("/state.json");
    ASSERT_EQ(answer.status, 200);
    EXPECT_NE(answer.head.find("Content-Type: application/json"), std::string::npos);
    const json state = json::parse(answer.body);
    // Both sides are compared as parsed JSON, so key order and spacing play no part.
    json expected = json::parse(state_.snapshot(0));
    expected["t"] = state["t"];  // the one field that moves on its own
    EXPECT_EQ(state, expected);
    EXPECT_EQ(state["words"]["counts"]["pl"], 1);
}

TEST_F(PageRoutes, OnlyAnAddressAsHostGetsThePageOrTheState) {
    // The third host only begins like an address, and the last two are a bracket never closed and
    // text after a closed one. A check of the prefix alone would let some of these through.
    for (const char* host : {"evil.example", "evil.example:8080", "127.0.0.1.evil.example", "", "[::1", "[::1]x"}) {
        SCOPED_TRACE(host);
        for (const char* path : {"/", "/app.js", "/state.json"}) {
            const Answer answer = get(path, host);
            EXPECT_EQ(answer.status, 403) << path;
            // The refusal itself must not give away the token.
            EXPECT_EQ(answer.body.find(kToken), std::string::npos);
        }
    }
    // The port is optional, an IPv6 address stands in brackets, and localhost is accepted although
    // it is a name.
    for (const char* host : {"127.0.0.1", "127.0.0.1:8080", "192.0.2.3:80", "localhost:8080", "[::1]:8080", "[::1]"}) {
        SCOPED_TRACE(host);
        EXPECT_TRUE(sim::hostIsAddress(host));
        EXPECT_EQ(get("/", host).status, 200);
    }
    EXPECT_EQ(get("/mjpg/video.mjpg", "evil.example").status, 403) << "the stream is the user's own footage too";
    EXPECT_EQ(get("/mjpg/video.mjpg", kHost).status, 200);
}

// A body must say its size and keep to the limit; one that does not is never kept.
TEST_F(PageRoutes, ABodyTooLargeOrOfUnknownSizeIsRefused) {
    // A valid Host goes into each request, so the refusal comes from the body's size or, in the
    // last case, from the missing token.
    const std::string host = "Host: " + kHost + "\r\n";
    const std::string limit = std::to_string(sim::kMaxRequestBodyBytes);
    struct Case {
        const char* name;
        std::string request;
        int status;
    };
    // Most oversized cases send only the header, so the answer must rest on the announced size.
    // The length of many nines does not fit in 64 bits and must still count as too large. The last
    // case has exactly the permitted size: it passes the size check and gets 403, which shows that
    // the limit is inclusive.
    const Case cases[] = {
        {"one byte over", "POST /control HTTP/1.1\r\n" + host + "Content-Length: " +
                              std::to_string(sim::kMaxRequestBodyBytes + 1) + "\r\n\r\n", 413},
        {"a gigabyte", "POST /control HTTP/1.1\r\n" + host + "Content-Length: 1073741824\r\n\r\n", 413},
        {"more than any number",
         "POST /control HTTP/1.1\r\n" + host + "Content-Length: 99999999999999999999999\r\n\r\n", 413},
        {"chunked", "POST /control HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         411},
        {"no length", "POST /control HTTP/1.1\r\n" + host + "\r\n{}", 411},
        {"to the stream", "POST /mjpg/video.mjpg HTTP/1.1\r\n" + host + "Content-Length: 1048576\r\n\r\n", 413},
        {"at the limit, but no control", "POST /control HTTP/1.1\r\n" + host + "Content-Length: " + limit + "\r\n\r\n" +
                                            std::string(sim::kMaxRequestBodyBytes, ' '), 403},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ask(c.request).status, c.status);
    }
}

// Only the page itself may change the world: the token it holds, its own origin
// (or none, as a script on this machine sends), and an address as Host.
TEST_F(PageRoutes, ControlsAreTakenOnlyFromThePageItself) {
    const std::string token = "X-Control-Token: " + kToken + "\r\n";
    const std::string host = "Host: " + kHost + "\r\n";
    const std::string sameOrigin = "Origin: http://" + kHost + "\r\n";
    const std::string turn = R"({"action":"turn-left"})";
    struct Case {
        const char* name;
        std::string headers;
        std::string body;
        int status;
    };
    // The 403 cases fail on token, origin or host; the 400 cases carry valid headers and fail on
    // the body. In "a rebound name" Origin and Host agree and the token is right, so only the rule
    // that Host be an address can refuse it.
    const Case cases[] = {
        {"no token", host + sameOrigin, turn, 403},
        {"a wrong token", host + sameOrigin + "X-Control-Token: " + std::string(32, '0') + "\r\n", turn, 403},
        {"a token cut short", host + sameOrigin + "X-Control-Token: " + kToken.substr(0, 31) + "\r\n", turn, 403},
        {"another site", host + "Origin: http://evil.example\r\n" + token, turn, 403},
        {"another port", host + "Origin: http://127.0.0.1:9999\r\n" + token, turn, 403},
        {"a null origin", host + "Origin: null\r\n" + token, turn, 403},
        {"a rebound name", "Host: evil.example:8080\r\nOrigin: http://evil.example:8080\r\n" + token, turn, 403},
        {"no host", token, turn, 403},
        {"not JSON", host + sameOrigin + token, "action=turn-left", 400},
        {"no action", host + sameOrigin + token, R"({"act":"turn-left"})", 400},
        {"an unknown action", host + sameOrigin + token, R"({"action":"fly"})", 400},
        {"an action that is no string", host + sameOrigin + token, R"({"action":3})", 400},
    };
    // The same argument is passed for every snapshot, so the whole text can be compared, and
    // checking inside the loop names the case that changed something.
    const std::string before = state_.snapshot(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Answer answer = post(c.body, c.headers);
        EXPECT_EQ(answer.status, c.status) << answer.body;
        EXPECT_EQ(answer.body.find(kToken), std::string::npos);
        EXPECT_EQ(state_.snapshot(0), before) << "a refused control changed the world";
    }

    // A left turn lowers the heading: with a hand turn of 5 degrees, 20 becomes 15.
    const Answer fromPage = post(turn, host + sameOrigin + token);
    ASSERT_EQ(fromPage.status, 200) << fromPage.body;
    EXPECT_EQ(json::parse(fromPage.body)["pose"]["heading"], 20 - sim::kHandTurnDegrees);
    // Sends no Origin line at all, unlike the refused "null" one. It must follow the turn, since
    // only then does a heading of 20 show that the reset did something.
    const Answer fromScript = post(R"({"action":"reset"})", host + token);
    ASSERT_EQ(fromScript.status, 200) << fromScript.body;
    EXPECT_EQ(json::parse(fromScript.body)["pose"]["heading"], 20);
    EXPECT_EQ(get("/control").status, 404) << "a link or an image cannot drive it";
}

// Builds its own objects because the fixture's state holds a room, while this one is given none.
// Host and token are valid, so the request gets past those checks and is refused for the lack of a
// room.
TEST(PageRoutesOfARecording, ControlsHaveNoRoomToChange) {
    sim::FrameHub hub;
    hub.close();
    sim::EventLog log;
    sim::SimState state(std::nullopt, sim::CameraModel{});
    sim::OfflineCamera camera(hub, log);
    sim::installPageRoutes(camera, state, log, kToken);
    const std::string body = R"({"action":"reset"})";
    const std::string answer = camera.answer("POST /control HTTP/1.1\r\nHost: " + kHost + "\r\nX-Control-Token: " +
                                             kToken + "\r\nContent-Length: " + std::to_string(body.size()) +
                                             "\r\n\r\n" + body);
    // Searching backwards from position 0 can match only at the start, so this tests that the
    // reply begins with the status line.
    EXPECT_EQ(answer.rfind("HTTP/1.1 409 Conflict\r\n", 0), 0u) << answer;
    EXPECT_NE(answer.find("not done: refused reason=no-room"), std::string::npos);
}

}  // namespace
