// bench_page_latency [PICTURES] [FPS]: the delay from a picture reaching imshow
// (gui::Page::picture, as gui::imshow hands it on) to its JPEG received and
// decoded by a client that behaves as the page does: one event stream that
// says when a window has a newer picture, and one fetch at a time of the
// newest. On loopback, with 640 x 480 camera-like pictures at the camera's
// rate (default 300 pictures at 30 a second). Prints the median and the 95th
// percentile, and how many pictures the client saw (newest only: it may skip).

#include "page_server.hpp"

#include <httplib.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kDefaultPictures = 300;
constexpr int kDefaultFps = 30;
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr double kPercentile = 0.95;
const char* const kWindow = "bgr";

// Noise smoothed to a camera picture's detail, so the JPEG is a camera's size.
cv::Mat cameraLikePicture(int seed) {
    cv::Mat picture(kHeight, kWidth, CV_8UC3);
    cv::theRNG().state = static_cast<std::uint64_t>(seed) + 1;
    cv::randu(picture, cv::Scalar::all(0), cv::Scalar::all(255));
    cv::GaussianBlur(picture, picture, cv::Size(9, 9), 3);
    return picture;
}

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
    const int pictures = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultPictures;
    const int fps = argc > 2 ? std::max(1, std::atoi(argv[2])) : kDefaultFps;
    web::PageServer server("bench");
    std::string error;
    if (!server.start("127.0.0.1", 0, &error)) {
        std::cerr << error << std::endl;
        return 1;
    }
    const std::string url = server.url();
    const std::string token = url.substr(url.find("token=") + 6);
    const httplib::Headers headers = {{"Cookie", "rt_page_" + std::to_string(server.port()) + "=" + token}};
    server.windowOpened(kWindow);

    std::mutex mutex;
    std::map<std::uint64_t, Clock::time_point> shownAt;  // sequence -> when imshow had it
    std::map<std::uint64_t, Clock::time_point> seenAt;   // sequence -> when the client had it decoded
    std::atomic<std::uint64_t> announced{0};
    std::atomic<bool> done{false};

    // The page's event stream: the newest sequence of the window.
    std::thread events([&] {
        httplib::Client client("127.0.0.1", server.port());
        client.set_tcp_nodelay(true);  // as browsers do
        const std::regex sequence(R"("sequence":(\d+))");
        client.Get("/events", headers, [&](const char* data, size_t length) {
            const std::string text(data, length);
            for (std::sregex_iterator it(text.begin(), text.end(), sequence), end; it != end; ++it)
                announced = std::max<std::uint64_t>(announced, std::stoull((*it)[1]));
            return !done;
        });
    });
    // The page's picture: one fetch at a time, of the newest, then decoded.
    std::thread fetcher([&] {
        httplib::Client client("127.0.0.1", server.port());
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true);
        std::uint64_t shown = 0;
        while (!done) {
            if (announced <= shown) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            const auto result = client.Get("/picture?window=bgr", headers);
            if (!result || result->status != 200) continue;
            const std::vector<unsigned char> jpeg(result->body.begin(), result->body.end());
            const cv::Mat decoded = cv::imdecode(jpeg, cv::IMREAD_COLOR);
            const auto now = Clock::now();
            shown = std::stoull(result->get_header_value("X-Sequence"));
            if (decoded.empty()) continue;
            const std::lock_guard<std::mutex> lock(mutex);
            seenAt.emplace(shown, now);
        }
    });
    while (server.pages() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    std::vector<cv::Mat> frames;
    for (int i = 0; i < 8; ++i) frames.push_back(cameraLikePicture(i));
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
    auto next = Clock::now();
    for (int i = 1; i <= pictures; ++i) {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            shownAt[static_cast<std::uint64_t>(i)] = Clock::now();
        }
        server.picture(kWindow, frames[static_cast<size_t>(i) % frames.size()]);
        next += period;
        std::this_thread::sleep_until(next);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    done = true;
    server.stop();
    events.join();
    fetcher.join();

    std::vector<double> delays;
    for (const auto& [sequence, seen] : seenAt) delays.push_back(milliseconds(seen - shownAt.at(sequence)));
    if (delays.empty()) {
        std::cerr << "bench_page_latency: the client saw no picture" << std::endl;
        return 1;
    }
    std::sort(delays.begin(), delays.end());
    const double median = delays[delays.size() / 2];
    const double p95 = delays[std::min(delays.size() - 1, static_cast<size_t>(delays.size() * kPercentile))];
    std::printf("imshow to page (loopback, %dx%d at %d fps, JPEG received and decoded): median %.1f ms, 95th "
                "percentile %.1f ms, %zu of %d pictures seen\n",
                kWidth, kHeight, fps, median, p95, delays.size(), pictures);
    return 0;
}
