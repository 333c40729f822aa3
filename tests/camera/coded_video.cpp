#include "coded_video.hpp"

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "process.hpp"

#include <chrono>
#include <cstdlib>
#include <sstream>

namespace camera_test {
namespace {

constexpr int kColumns = 4;
constexpr int kRows = 3;  // 12 cells: numbers 0 .. 4095
constexpr int kBright = 255;
constexpr int kThreshold = 128;
// A cell is read from its middle only, away from the blur of its edges.
constexpr double kCoreShare = 0.5;

cv::Rect cell(int bit) {
    const int w = kPictureSize.width / kColumns;
    const int h = kPictureSize.height / kRows;
    return {(bit % kColumns) * w, (bit / kColumns) * h, w, h};
}

cv::Rect core(const cv::Rect& r) {
    const int w = static_cast<int>(r.width * kCoreShare);
    const int h = static_cast<int>(r.height * kCoreShare);
    return {r.x + (r.width - w) / 2, r.y + (r.height - h) / 2, w, h};
}

constexpr auto kProbeTimeout = std::chrono::seconds(20);

}  // namespace

cv::Mat codedPicture(int number) {
    cv::Mat picture(kPictureSize, CV_8UC3, cv::Scalar::all(0));
    for (int bit = 0; bit < kColumns * kRows; ++bit)
        if (number & (1 << bit)) picture(cell(bit)).setTo(cv::Scalar::all(kBright));
    return picture;
}

int pictureNumber(const cv::Mat& picture) {
    if (picture.size() != kPictureSize) return -1;
    cv::Mat grey;
    cv::cvtColor(picture, grey, cv::COLOR_BGR2GRAY);
    int number = 0;
    for (int bit = 0; bit < kColumns * kRows; ++bit)
        if (cv::mean(grey(core(cell(bit))))[0] > kThreshold) number |= 1 << bit;
    return number;
}

bool writeCodedVideo(const std::string& path, int count) {
    cv::VideoWriter writer(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25.0, kPictureSize, true);
    if (!writer.isOpened()) return false;
    for (int i = 0; i < count; ++i) writer << codedPicture(i);
    return true;
}

std::vector<int> videoNumbers(const std::string& path) {
    std::vector<int> numbers;
    cv::VideoCapture capture(path);
    cv::Mat frame;
    while (capture.read(frame)) numbers.push_back(pictureNumber(frame));
    return numbers;
}

ProbedStream probeVideo(const std::string& path) {
    rt_test::ProcessOptions options;
    options.args = {"-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                    "stream=codec_tag_string,r_frame_rate,width,height,nb_read_frames",
                    "-of", "default=noprint_wrappers=1", path};
    options.closeStdin = true;
    rt_test::Process ffprobe("/usr/bin/ffprobe", options);
    ffprobe.wait(kProbeTimeout);
    std::istringstream lines(ffprobe.out());
    ProbedStream probed;
    std::string line;
    while (std::getline(lines, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        if (key == "codec_tag_string") probed.codecTag = value;
        if (key == "r_frame_rate") probed.frameRate = value;
        if (key == "width") probed.width = std::atoi(value.c_str());
        if (key == "height") probed.height = std::atoi(value.c_str());
        if (key == "nb_read_frames") probed.frames = std::atoi(value.c_str());
    }
    return probed;
}

}  // namespace camera_test
