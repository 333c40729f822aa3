// What every request to the running robot_sim's camera port passes: a Host that
// is an address, on every route, the stream too; and a body of a size it says
// and keeps small, refused before it is read, after which the simulator serves
// on as before.

#include "page_client.hpp"
#include "sim_process.hpp"

#include <opencv2/videoio.hpp>

#include <csignal>

namespace {

using namespace sim_test;

// The status line of the answer to one raw request, read as soon as it comes.
std::string statusLine(const SimProcess& sim, const std::string& request) {
    TcpClient client(sim.host(), sim.cameraPort());
    if (!client.connected() || !client.send(request)) return "";
    std::string answer;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (answer.find("\r\n") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        answer += client.receive(256, 200ms);
    return answer.substr(0, answer.find("\r\n"));
}

struct Route {
    const char* method;
    const char* path;
    const char* withOwnHost;  // the status line with the simulator's own address as Host
};

const Route kRoutes[] = {
    {"GET", "/", "HTTP/1.1 200 OK"},
    {"GET", "/app.js", "HTTP/1.1 200 OK"},
    {"GET", "/style.css", "HTTP/1.1 200 OK"},
    {"GET", "/state.json", "HTTP/1.1 200 OK"},
    {"GET", "/mjpg/video.mjpg", "HTTP/1.1 200 OK"},
    {"GET", "/mjpg/video.mjpg?fps=5", "HTTP/1.1 200 OK"},
    {"HEAD", "/mjpg/video.mjpg", "HTTP/1.1 200 OK"},
    {"POST", "/control", "HTTP/1.1 403 Forbidden"},  // no token: the route's own refusal
    {"GET", "/nothing", "HTTP/1.1 404 Not Found"},
};

TEST(RequestGuard, EveryRouteRefusesAHostThatIsNoAddress) {
    SimProcess sim;
    ASSERT_TRUE(sim.ready()) << sim.process().err();
    const std::string port = std::to_string(sim.cameraPort());
    for (const Route& route : kRoutes) {
        SCOPED_TRACE(std::string(route.method) + " " + route.path);
        const std::string head = std::string(route.method) + " " + route.path + " HTTP/1.1\r\n";
        const std::string body = std::string(route.method) == "POST" ? "Content-Length: 2\r\n\r\n{}" : "\r\n";
        const std::vector<std::string> foreign = {"evil.example:" + port, "evil.example", "127.0.0.1.evil.example"};
        for (const std::string& host : foreign)
            EXPECT_EQ(statusLine(sim, head + "Host: " + host + "\r\n" + body), "HTTP/1.1 403 Forbidden") << host;
        EXPECT_EQ(statusLine(sim, head + body), "HTTP/1.1 403 Forbidden") << "no Host";
        for (const std::string& host : std::vector<std::string>{sim.host() + ":" + port, "localhost:" + port})
            EXPECT_EQ(statusLine(sim, head + "Host: " + host + "\r\n" + body), route.withOwnHost) << host;
    }
    EXPECT_GE(sim.logWith("request").size(), 4 * std::size(kRoutes));

    // The viewers robot_tracker and camera_tool use (FFmpeg's HTTP) name the address they were given.
    cv::VideoCapture capture;
    ASSERT_TRUE(capture.open(sim.streamUrl(), cv::CAP_FFMPEG,
                             {cv::CAP_PROP_OPEN_TIMEOUT_MSEC, 10000, cv::CAP_PROP_READ_TIMEOUT_MSEC, 5000}));
    cv::Mat frame;
    EXPECT_TRUE(capture.read(frame) && !frame.empty());
}

TEST(RequestGuard, ABodyTooLargeOrOfUnknownSizeIsRefusedAndTheSimulatorServesOn) {
    std::signal(SIGPIPE, SIG_IGN);  // a refusal may close the socket under a client still sending
    SimProcess sim;
    ASSERT_TRUE(sim.ready()) << sim.process().err();
    const std::string token = pageToken(sim);
    ASSERT_FALSE(token.empty());
    const std::string self = "http://" + sim.host() + ":" + std::to_string(sim.cameraPort());
    const httplib::Headers fromPage = {{"Origin", self}, {"X-Control-Token", token}};

    httplib::Client client(sim.host(), sim.cameraPort());
    client.set_read_timeout(10);
    client.set_write_timeout(10);
    // A megabyte, as one POST from any web page could send.
    const std::string large = R"({"action":"reset","padding":")" + std::string(1 << 20, 'x') + "\"}";
    const auto tooLarge = client.Post("/control", fromPage, large, "application/json");
    ASSERT_TRUE(tooLarge);
    EXPECT_EQ(tooLarge->status, 413);
    // A body of unknown size (chunked), which httplib would read to its end, however long.
    EXPECT_EQ(statusLine(sim, "POST /control HTTP/1.1\r\nHost: " + sim.host() +
                                  "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
                                  "1000\r\n" + std::string(4096, 'x') + "\r\n"),
              "HTTP/1.1 411 Length Required");
    // Only a header that announces a gigabyte: the answer comes without any of it.
    EXPECT_EQ(statusLine(sim, "POST /control HTTP/1.1\r\nHost: " + sim.host() +
                                  "\r\nContent-Type: application/json\r\nContent-Length: 1073741824\r\n\r\n"),
              "HTTP/1.1 413 Payload Too Large");

    EXPECT_TRUE(sim.process().running());
    EXPECT_EQ(postControl(sim, "turn-left", fromPage), 200) << "a control of the usual size is still taken";
    EXPECT_FALSE(pageState(sim).is_null());
    std::vector<std::string> reasons;
    for (const LogLine& line : sim.logWith("request")) reasons.push_back(line["status"] + " " + line["reason"]);
    EXPECT_EQ(reasons, std::vector<std::string>{"411 no-length"});
}

}  // namespace
