#include "video_source.hpp"

#include <opencv2/core/utils/logger.hpp>

#include <cstdlib>
#include <vector>

namespace video {
namespace {
const char* const kFfmpegQuiet = "-8";  // AV_LOG_QUIET
}

void quietVideoLibraries() {
    ::setenv("OPENCV_FFMPEG_LOGLEVEL", kFfmpegQuiet, /*overwrite=*/0);
    if (std::getenv("OPENCV_LOG_LEVEL") == nullptr)
        cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
}

bool openNetworkStream(cv::VideoCapture& capture, const std::string& url, int openTimeoutMs, int readTimeoutMs) {
    const std::vector<int> timeouts = {cv::CAP_PROP_OPEN_TIMEOUT_MSEC, openTimeoutMs, cv::CAP_PROP_READ_TIMEOUT_MSEC,
                                       readTimeoutMs};
    // FFmpeg is the back end that reads HTTP; letting others try the URL only adds their errors.
    return capture.open(url, cv::CAP_FFMPEG, timeouts);
}

}  // namespace video
