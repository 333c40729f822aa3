// robot_sim's page as the running program serves it: the state after a
// scripted series of words is the one the log gives, a control from anywhere
// but the page changes nothing, and pages that stall slow neither the stream
// nor the controller.

#include "page_client.hpp"
#include "sim_process.hpp"

#include <opencv2/videoio.hpp>

#include <thread>

namespace {

using namespace sim_test;
using nlohmann::json;

// Frames a second that a reader of the stream gets over count frames, after a few to settle.
double streamRate(const SimProcess& sim, int count) {
    cv::VideoCapture capture;
    if (!capture.open(sim.streamUrl(), cv::CAP_FFMPEG,
                      {cv::CAP_PROP_OPEN_TIMEOUT_MSEC, 10000, cv::CAP_PROP_READ_TIMEOUT_MSEC, 5000}))
        return 0;
    cv::Mat frame;
    for (int i = 0; i < 5; ++i) capture.read(frame);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i)
        if (!capture.read(frame)) return 0;
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return count / took.count();
}

TEST(Page, StateAfterScriptedWordsIsWhatTheLogGives) {
    SimProcess sim({"--turn-step", "1", "--move-step", "0.05"});
    ASSERT_TRUE(sim.ready()) << sim.process().err();
    EXPECT_TRUE(sim.process().waitForOutput("page: " + sim.streamUrl("/") + "\n", 1s)) << sim.process().out();
    TcpClient controller(sim.host(), sim.controllerPort());
    const std::string script = "pl\rpl\rpl\rpl\rpl\rjunkpr\rpr\rpf\rpf\rpf\rpz\r";
    ASSERT_TRUE(controller.send(script));
    ASSERT_TRUE(sim.waitForLog("word", 11, 5s));

    const json state = pageState(sim);
    const std::vector<LogLine> words = sim.logWith("word");
    const LogLine& last = words.back();
    EXPECT_EQ(state["source"], "room");
    EXPECT_NEAR(state["pose"]["x"].get<double>(), last.number("x"), 1e-3);
    EXPECT_NEAR(state["pose"]["y"].get<double>(), last.number("y"), 1e-3);
    EXPECT_NEAR(state["pose"]["heading"].get<double>(), last.number("heading"), 1e-3);
    EXPECT_NEAR(state["pose"]["heading"].get<double>(), 20 - 5 + 2, 1e-9);
    EXPECT_NEAR(state["target"]["offset"].get<double>(), last.number("offset"), 0.01);
    EXPECT_NEAR(state["target"]["width"].get<double>(), last.number("size"), 0.01);
    EXPECT_EQ(state["target"]["visible"], last["visible"] == "1");
    EXPECT_EQ(state["targets"], json::parse(R"([{"kind":"ball","x":0.0,"y":2.0,"width":0.2,"height":0.2}])"));

    EXPECT_EQ(state["words"]["total"], 11);
    EXPECT_EQ(state["words"]["counts"], json({{"pz", 1}, {"pf", 3}, {"pb", 0}, {"pl", 5}, {"pr", 2}}));
    EXPECT_EQ(state["words"]["garbage"], std::stoi(sim.logWith("total").back()["total"]));
    ASSERT_EQ(state["words"]["recent"].size(), words.size());
    for (size_t i = 0; i < words.size(); ++i) {
        EXPECT_EQ(state["words"]["recent"][i]["word"], words[i]["word"]);
        EXPECT_NEAR(state["words"]["recent"][i]["t"].get<double>(), words[i].t, 0.01);
    }
    EXPECT_EQ(state["controller"]["connected"], true);
    EXPECT_EQ(state["controller"]["peer"], sim.logWith("controller").front()["peer"]);
    EXPECT_EQ(state["track"].size(), 4u) << "the start and three steps forward";
    ASSERT_FALSE(state["history"].empty());
    EXPECT_LE(state["history"].back()[0].get<double>(), state["t"].get<double>());

    controller.close();
    ASSERT_TRUE(sim.waitForLog("reason", 1, 5s));
    EXPECT_EQ(pageState(sim)["controller"]["connected"], false);
}

// The controls as another site in the same browser would try them: refused,
// logged, and the world as it was. The page's own request, with its token, works.
TEST(Page, ControlsFromAnywhereButThePageChangeNothing) {
    SimProcess sim;
    ASSERT_TRUE(sim.ready()) << sim.process().err();
    const std::string token = pageToken(sim);
    ASSERT_EQ(token.size(), 32u);
    const std::string self = "http://" + sim.host() + ":" + std::to_string(sim.cameraPort());
    const json before = pageState(sim);

    struct Case {
        const char* name;
        httplib::Headers headers;
    };
    const Case cases[] = {
        {"no token", {{"Origin", self}}},
        {"a guessed token", {{"Origin", self}, {"X-Control-Token", std::string(32, 'a')}}},
        {"another site with the token", {{"Origin", "http://evil.example"}, {"X-Control-Token", token}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(postControl(sim, "turn-left", c.headers), 403);
    }
    // A name that points at this machine (DNS rebinding) gets neither the page nor the controls.
    TcpClient rebound(sim.host(), sim.cameraPort());
    ASSERT_TRUE(rebound.send("GET / HTTP/1.1\r\nHost: evil.example:" + std::to_string(sim.cameraPort()) + "\r\n\r\n"));
    const std::string answer = rebound.receive(4096, 5s);
    EXPECT_EQ(answer.rfind("HTTP/1.1 403", 0), 0u) << answer;
    EXPECT_EQ(answer.find(token), std::string::npos);

    json after = pageState(sim);
    for (const char* key : {"pose", "targets", "track"}) EXPECT_EQ(after[key], before[key]) << key;
    EXPECT_EQ(sim.logWith("control").size(), std::size(cases));
    for (const LogLine& line : sim.logWith("control")) EXPECT_EQ(line["control"], "refused");

    EXPECT_EQ(postControl(sim, "turn-left", {{"Origin", self}, {"X-Control-Token", token}}), 200);
    EXPECT_EQ(postControl(sim, "target-right", {{"Origin", self}, {"X-Control-Token", token}}), 200);
    after = pageState(sim);
    EXPECT_NEAR(after["pose"]["heading"].get<double>(), 20 - 5, 1e-9);
    EXPECT_NEAR(after["targets"][0]["x"].get<double>(), 0.1, 1e-9);
    const std::vector<LogLine> controls = sim.logWith("control");
    EXPECT_EQ(controls.back()["control"], "target-right");
    EXPECT_EQ(controls[controls.size() - 2]["control"], "turn-left");
    EXPECT_NEAR(controls[controls.size() - 2].number("heading"), 15, 1e-3);
}

// Pages that stop reading (a tab frozen in the background, a laptop lid shut)
// hold their own connections only: the stream keeps its rate and words still
// arrive at once.
TEST(Page, StalledPagesSlowNeitherTheStreamNorTheController) {
    SimProcess sim;
    ASSERT_TRUE(sim.ready()) << sim.process().err();
    const double alone = streamRate(sim, 50);
    ASSERT_GT(alone, 20.0);

    constexpr int kStalledPages = 4;
    std::vector<std::unique_ptr<TcpClient>> stalled;
    const std::string host = "Host: " + sim.host() + "\r\n";
    for (int i = 0; i < kStalledPages; ++i) {
        // Asks for the page, its state many times over and its picture, and reads nothing.
        auto page = std::make_unique<TcpClient>(sim.host(), sim.cameraPort(), 4096);
        std::string requests;
        for (int r = 0; r < 5; ++r) requests += "GET / HTTP/1.1\r\n" + host + "\r\n";
        for (int r = 0; r < 200; ++r) requests += "GET /state.json HTTP/1.1\r\n" + host + "\r\n";
        page->send(requests);
        auto picture = std::make_unique<TcpClient>(sim.host(), sim.cameraPort(), 4096);
        picture->send("GET /mjpg/video.mjpg HTTP/1.1\r\n" + host + "\r\n");
        auto half = std::make_unique<TcpClient>(sim.host(), sim.cameraPort());
        half->send("GET /state.json HTTP/1.1\r\nHo");
        stalled.push_back(std::move(page));
        stalled.push_back(std::move(picture));
        stalled.push_back(std::move(half));
    }
    std::this_thread::sleep_for(1s);  // long enough for every socket to fill

    TcpClient controller(sim.host(), sim.controllerPort());
    std::thread words([&] {
        for (int i = 0; i < 50; ++i) {
            controller.send("pl\r");
            std::this_thread::sleep_for(40ms);
        }
    });
    const double withStalled = streamRate(sim, 50);
    words.join();
    EXPECT_GT(withStalled, 0.9 * alone) << "alone " << alone << " fps, beside stalled pages " << withStalled;
    EXPECT_TRUE(sim.waitForLog("word", 50, 1s)) << "words were held up";
    EXPECT_EQ(pageState(sim)["words"]["total"], 50);
}

}  // namespace
