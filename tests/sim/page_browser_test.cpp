// robot_sim's page in a real browser: headless Chromium loads it from a running
// simulator while a controller sends words, and the rendered page shows the
// robot and the target where the state says, a word list that grows with the
// words, and a plot with points. A screenshot is kept as a test artefact.

#include "chromium.hpp"
#include "other_site.hpp"
#include "page_client.hpp"
#include "sim_process.hpp"

#include <opencv2/imgcodecs.hpp>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

namespace {

using namespace sim_test;
using nlohmann::json;

using Attributes = std::map<std::string, std::string>;

// The attributes of every element of the DOM whose opening tag contains marker.
std::vector<Attributes> elementsWith(const std::string& dom, const std::string& marker) {
    static const std::regex attribute(R"re(([\w:-]+)="([^"]*)")re");
    std::vector<Attributes> found;
    for (size_t at = dom.find(marker); at != std::string::npos; at = dom.find(marker, at + 1)) {
        const size_t open = dom.rfind('<', at);
        const std::string tag = dom.substr(open, dom.find('>', at) - open);
        Attributes attributes;
        for (std::sregex_iterator it(tag.begin(), tag.end(), attribute), end; it != end; ++it)
            attributes[(*it)[1]] = (*it)[2];
        found.push_back(std::move(attributes));
    }
    return found;
}

Attributes elementWith(const std::string& dom, const std::string& marker) {
    const auto all = elementsWith(dom, marker);
    return all.empty() ? Attributes{} : all.front();
}

// The numbers in a text such as "translate(0.1 0.2) rotate(-15)".
std::vector<double> numbersIn(const std::string& text) {
    static const std::regex number(R"([-+]?[0-9]*\.?[0-9]+(?:e[-+]?[0-9]+)?)");
    std::vector<double> numbers;
    for (std::sregex_iterator it(text.begin(), text.end(), number), end; it != end; ++it)
        numbers.push_back(std::stod(it->str()));
    return numbers;
}

double number(const Attributes& attributes, const std::string& name) {
    const auto it = attributes.find(name);
    return it == attributes.end() ? std::nan("") : std::stod(it->second);
}

class PageInBrowser : public ::testing::Test {
protected:
    void SetUp() override {
        const auto executable = rt_test::findChromium();
        ASSERT_TRUE(executable) << "chromium not found: scripts/install-deps.sh installs it, or set RT_CHROMIUM";
        browser_.emplace(*executable);
    }

    std::string load(const SimProcess& sim) {
        const std::string dom = browser_->dumpDom(sim.streamUrl("/"));
        EXPECT_NE(dom.find("<h1>robot_sim</h1>"), std::string::npos) << browser_->lastErrors();
        return dom;
    }

    std::optional<rt_test::HeadlessChromium> browser_;
};

TEST_F(PageInBrowser, ShowsTheRobotTheTargetTheWordsAndThePlot) {
    SimProcess sim({"--turn-step", "0.5", "--move-step", "0.05"});
    ASSERT_TRUE(sim.ready()) << sim.process().err();
    TcpClient controller(sim.host(), sim.controllerPort());
    std::string script;
    for (int i = 0; i < 20; ++i) script += "pl\r";
    for (int i = 0; i < 10; ++i) script += "pf\r";
    ASSERT_TRUE(controller.send(script + "pr\rpz\r"));
    ASSERT_TRUE(sim.waitForLog("word", 32, 5s));

    const std::string dom = load(sim);
    const json state = pageState(sim);  // nothing has moved since the words
    ASSERT_FALSE(state.is_null());

    Attributes robot = elementWith(dom, "id=\"robot\"");
    EXPECT_NEAR(number(robot, "data-x"), state["pose"]["x"].get<double>(), 1e-9);
    EXPECT_NEAR(number(robot, "data-y"), state["pose"]["y"].get<double>(), 1e-9);
    EXPECT_NEAR(number(robot, "data-heading"), state["pose"]["heading"].get<double>(), 1e-9);
    // Where the map draws it: at the pose, turned by the heading (the map's y is flipped).
    const std::vector<double> placed = numbersIn(robot["transform"]);
    ASSERT_EQ(placed.size(), 3u) << robot["transform"];
    EXPECT_NEAR(placed[0], state["pose"]["x"].get<double>(), 1e-9);
    EXPECT_NEAR(placed[1], state["pose"]["y"].get<double>(), 1e-9);
    EXPECT_NEAR(placed[2], -state["pose"]["heading"].get<double>(), 1e-9);
    EXPECT_GT(state["pose"]["y"].get<double>(), 0.4) << "ten steps forward";

    const Attributes ball = elementWith(dom, "class=\"target ball\"");
    EXPECT_NEAR(number(ball, "data-x"), state["targets"][0]["x"].get<double>(), 1e-9);
    EXPECT_NEAR(number(ball, "data-y"), state["targets"][0]["y"].get<double>(), 1e-9);
    const Attributes circle = elementsWith(dom.substr(dom.find("class=\"target ball\"")), "<circle").front();
    EXPECT_NEAR(number(circle, "cx"), state["targets"][0]["x"].get<double>(), 1e-9);
    EXPECT_NEAR(number(circle, "cy"), state["targets"][0]["y"].get<double>(), 1e-9);
    EXPECT_GT(number(elementWith(dom, "id=\"track\""), "data-points"), 5);

    EXPECT_EQ(elementWith(dom, "id=\"words\"")["data-total"], "32");
    EXPECT_EQ(elementsWith(dom, "<li data-word=").size(), 20u) << "the newest twenty words are listed";
    EXPECT_EQ(elementWith(dom, "<li data-word=")["data-word"], "pz") << "the newest first";
    EXPECT_EQ(elementWith(dom, "td data-word=\"pl\"").size(), 1u);
    EXPECT_NE(dom.find("<td data-word=\"pl\">20</td>"), std::string::npos);
    EXPECT_EQ(elementWith(dom, "id=\"controller\"")["data-connected"], "true");
    EXPECT_EQ(elementsWith(dom, "data-action=").size(), 5u) << "turn left and right, move the target both ways, reset";

    EXPECT_GT(number(elementWith(dom, "id=\"offset-line\""), "data-points"), 5) << "the plot has no points";
    EXPECT_GT(number(elementWith(dom, "id=\"width-line\""), "data-points"), 5);
    // Two seconds of the page's time: about twelve updates a second, ten at the least.
    EXPECT_GE(number(elementWith(dom, "<body"), "data-updates"), 15);

    // More words: the list grows.
    ASSERT_TRUE(controller.send("pr\rpr\rpr\rpr\rpr\r"));
    ASSERT_TRUE(sim.waitForLog("word", 37, 5s));
    const std::string later = load(sim);
    EXPECT_EQ(elementWith(later, "id=\"words\"")["data-total"], "37");
    EXPECT_NE(later.find("<td data-word=\"pr\">6</td>"), std::string::npos);

    std::filesystem::create_directories(RT_ARTEFACT_DIR);
    const std::string png = std::string(RT_ARTEFACT_DIR) + "/robot_sim_page.png";
    ASSERT_TRUE(browser_->screenshot(sim.streamUrl("/"), png, 1280, 1100)) << browser_->lastErrors();
    const cv::Mat shot = cv::imread(png);
    EXPECT_EQ(shot.size(), cv::Size(1280, 1100));
}

// Another site open in the same browser tries every way a page has to reach
// the controls: a plain form, a simple fetch, a fetch with a guessed token
// (which needs a preflight the simulator never grants), and reading the page to
// learn the token. The robot does not move, and what reached the server is
// logged as refused.
TEST_F(PageInBrowser, AnotherSiteInTheBrowserCannotDriveTheRobot) {
    SimProcess sim;
    ASSERT_TRUE(sim.ready()) << sim.process().err();
    std::string attack = R"(<!doctype html><html><body data-read="" data-guess="">
<form id="form" method="POST" action="CONTROL" enctype="text/plain" target="sink">
<input type="hidden" name='{"action":"turn-left","pad":"' value='"}'></form>
<iframe name="sink"></iframe>
<script>
document.getElementById("form").submit();
fetch("CONTROL", {method: "POST", mode: "no-cors", body: '{"action":"turn-left"}'});
fetch("CONTROL", {method: "POST", body: '{"action":"turn-left"}',
                  headers: {"X-Control-Token": "0".repeat(32), "Content-Type": "application/json"}})
  .then(r => { document.body.dataset.guess = "answered " + r.status; })
  .catch(() => { document.body.dataset.guess = "blocked"; });
fetch("PAGE").then(r => r.text()).then(() => { document.body.dataset.read = "read"; })
  .catch(() => { document.body.dataset.read = "blocked"; });
</script></body></html>)";
    for (const auto& [name, url] : {std::pair<std::string, std::string>{"CONTROL", sim.streamUrl("/control")},
                                    {"PAGE", sim.streamUrl("/")}})
        for (size_t at; (at = attack.find(name)) != std::string::npos;) attack.replace(at, name.size(), url);
    const rt_test::OtherSite site({{"/", attack}});
    ASSERT_TRUE(site.running());

    const std::string dom = browser_->dumpDom(site.url("/"));
    EXPECT_NE(dom.find("data-read=\"blocked\""), std::string::npos) << "another site read the page and its token";
    EXPECT_NE(dom.find("data-guess=\"blocked\""), std::string::npos) << "a fetch with a token went through";
    ASSERT_TRUE(sim.waitForLog("control", 2, 5s)) << "the form and the simple fetch did not arrive";
    for (const LogLine& line : sim.logWith("control")) {
        EXPECT_EQ(line["control"], "refused");
        EXPECT_EQ(line.has("reason") ? line["reason"] : "", "cross-origin");
    }
    EXPECT_EQ(pageState(sim)["pose"]["heading"], 20.0);
}

}  // namespace
