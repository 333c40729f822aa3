/*
 * Collects a run's results as text lines and checks them against a kept text file. A Record
 * registers itself as the gui's picture observer, hashes each picture it is handed into a pending
 * list, and shown() moves that list in among the lines, so the caller's order of calls fixes the
 * order of lines. matchesExpected() compares word by word with the file that expectedPath() picks,
 * numbers within a tolerance and other words exactly.
 */
#include "golden.hpp"

#include "gui.hpp"

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace golden {
namespace {

constexpr int kRecordedFrames = 12;  // per scene, tests/golden/data/SCENE/frame_NN.jpg
constexpr double kRelativeTolerance = 1e-5;
constexpr double kAbsoluteTolerance = 1e-6;

// Where OpenCV's own float code gives other bits on another instruction set (its
// matcher's distance sums, say, on NEON), that architecture keeps a record of its
// own, NAME.ARCH.txt, made there from the same code as NAME.txt.
#if defined(__aarch64__)
constexpr const char* kArchitecture = "arm64";
#elif defined(__arm__)
constexpr const char* kArchitecture = "armhf";
#else
constexpr const char* kArchitecture = nullptr;
#endif

// The architecture's own file wins only if it can already be opened. An update goes through the
// same choice, so without that file it rewrites the shared NAME.txt.
std::string expectedPath(const std::string& name) {
    const std::string stem = std::string(RT_GOLDEN_DIR) + "/expected/" + name;
    if (kArchitecture) {
        const std::string own = stem + "." + kArchitecture + ".txt";
        if (std::ifstream(own)) return own;
    }
    return stem + ".txt";
}

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> result;
    for (std::string word; in >> word;) result.push_back(word);
    return result;
}

// A word written by figure(): a number with a fraction or an exponent.
bool isFigure(const std::string& word, double& value) {
    // Integers, nan and inf have none of these characters and are compared as text. A word such as
    // "centre_x" gets past this check but is turned down below, where strtod consumes nothing.
    if (word.find_first_of(".eE") == std::string::npos) return false;
    char* end = nullptr;
    value = std::strtod(word.c_str(), &end);
    return end != word.c_str() && *end == '\0';
}

// The absolute part lets values near zero differ slightly, the relative part takes over for large
// ones. Against 200, the allowance is about 0.002, so 200.001 matches and 200.003 does not.
bool wordsMatch(const std::string& got, const std::string& want) {
    double a = 0, b = 0;
    if (isFigure(got, a) && isFigure(want, b))
        return std::abs(a - b) <= kAbsoluteTolerance + kRelativeTolerance * std::max(std::abs(a), std::abs(b));
    return got == want;
}

bool linesMatch(const std::string& got, const std::string& want) {
    const auto g = words(got), w = words(want);
    if (g.size() != w.size()) return false;
    for (size_t i = 0; i < g.size(); ++i)
        if (!wordsMatch(g[i], w[i])) return false;
    return true;
}

}  // namespace

std::vector<cv::Mat> recordedFrames(const std::string& scene) {
    std::vector<cv::Mat> frames;
    for (int i = 0; i < kRecordedFrames; ++i) {
        char file[32];
        std::snprintf(file, sizeof file, "/frame_%02d.jpg", i);
        const std::string path = std::string(RT_GOLDEN_DIR) + "/data/" + scene + file;
        cv::Mat frame = cv::imread(path, cv::IMREAD_COLOR);
        // A missing picture ends the test here, so no run is compared on a shortened sequence.
        if (frame.empty()) throw std::runtime_error("cannot read " + path);
        frames.push_back(frame);
    }
    return frames;
}

std::string pictureHash(const cv::Mat& picture) {
    std::uint64_t hash = 14695981039346656037ULL;
    const auto add = [&hash](const unsigned char* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 1099511628211ULL;
    };
    // Hashing the shape first keeps pictures with the same bytes but other dimensions or type
    // apart.
    const int header[] = {picture.rows, picture.cols, picture.type()};
    add(reinterpret_cast<const unsigned char*>(header), sizeof header);
    const size_t rowBytes = picture.cols * picture.elemSize();
    // Goes row by row because a Mat's rows may have padding between them, which must not enter the
    // hash.
    for (int y = 0; y < picture.rows; ++y) add(picture.ptr(y), rowBytes);
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

Record::Record(std::string name) : name_(std::move(name)) {
    // The observer holds this object's address, which is why a Record cannot be copied and why the
    // destructor has to take the observer away.
    gui::setPictureObserver([this](const std::string& window, const cv::Mat& picture) {
        pending_.push_back("shown " + window + " " + pictureHash(picture));
    });
}

Record::~Record() { gui::setPictureObserver({}); }

void Record::line(const std::string& text) { lines_.push_back(text); }

void Record::figure(const std::string& label, double value) {
    char text[40];
    // This format always gives a finite value a point and an exponent, 0.5 becoming
    // 5.000000000e-01, which is how isFigure() recognises it later.
    std::snprintf(text, sizeof text, "%.9e", value);
    lines_.push_back(label + " " + text);
}

void Record::shown() {
    // Pictures still pending when matchesExpected() runs are not compared, so call this after each
    // step.
    lines_.insert(lines_.end(), pending_.begin(), pending_.end());
    pending_.clear();
}

::testing::AssertionResult Record::matchesExpected() const {
    const std::string path = expectedPath(name_);
    const char* update = std::getenv("RT_GOLDEN_UPDATE");
    if (update && std::string(update) == "1") {
        std::ofstream out(path);
        for (const auto& text : lines_) out << text << '\n';
        return out ? ::testing::AssertionSuccess() << "wrote " << path
                   : ::testing::AssertionFailure() << "cannot write " << path;
    }
    std::ifstream in(path);
    if (!in) return ::testing::AssertionFailure() << "no " << path << " (RT_GOLDEN_UPDATE=1 makes it)";
    std::vector<std::string> expected;
    for (std::string text; std::getline(in, text);) expected.push_back(text);
    // Runs to the longer of the two lists, so a missing or an extra line fails as well.
    for (size_t i = 0; i < std::max(expected.size(), lines_.size()); ++i) {
        const std::string got = i < lines_.size() ? lines_[i] : "(nothing)";
        const std::string want = i < expected.size() ? expected[i] : "(nothing)";
        if (!linesMatch(got, want))
            return ::testing::AssertionFailure() << path << " line " << i + 1 << ": expected \"" << want
                                                 << "\", got \"" << got << "\"";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace golden
