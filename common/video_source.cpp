#include "video_source.hpp"

#include "environment.hpp"
#include "gstreamer_pipeline.hpp"

#include <opencv2/core/utils/logger.hpp>

#include <cstdlib>
#include <string>
#include <vector>

namespace video {
namespace {
const char* const kFfmpegQuiet = "-8";  // AV_LOG_QUIET
const char* const kCaptureOptions = "OPENCV_FFMPEG_CAPTURE_OPTIONS";
const char* const kLibcameraQuiet = "*:FATAL";
const char* const kLibcameraElement = "libcamerasrc";
// FFmpeg's options for opening a stream, in OpenCV's "key;value|key;value" form.
struct CaptureOption {
    const char* key;
    const char* value;
};
const CaptureOption kStreamOptions[] = {
    // TCP first, falling back to UDP for a camera without TCP transport (where
    // rtsp_transport=tcp would fail).
    {"rtsp_flags", "prefer_tcp"},
    // No counting of twenty pictures to estimate a frame rate nobody reads: it
    // made every RTSP open (and reopen after a loss) last most of a second.
    {"fpsprobesize", "0"},
    // A live stream has no byte positions to seek to. Told it is seekable or
    // not sure, FFmpeg asks for "Range: bytes=0-", which some cameras refuse
    // (416) where the same request without it gets the stream.
    {"seekable", "0"},
};
}  // namespace

void quietVideoLibraries() {
    environment::setVariable("OPENCV_FFMPEG_LOGLEVEL", kFfmpegQuiet, /*keepExisting=*/true);
    environment::setVariable("LIBCAMERA_LOG_LEVELS", kLibcameraQuiet, /*keepExisting=*/true);
    if (std::getenv("OPENCV_LOG_LEVEL") == nullptr)
        cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
}

void configureStreamCapture() {
    const char* userOptions = std::getenv(kCaptureOptions);
    std::string options = userOptions == nullptr ? "" : userOptions;
    for (const CaptureOption& option : kStreamOptions) {
        if (options.find(option.key) != std::string::npos) continue;  // the user's own choice
        if (!options.empty()) options += '|';
        options += std::string(option.key) + ';' + option.value;
    }
    environment::setVariable(kCaptureOptions, options.c_str(), /*keepExisting=*/false);
}

bool openNetworkStream(cv::VideoCapture& capture, const std::string& url, int openTimeoutMs, int readTimeoutMs) {
    const std::vector<int> timeouts = {cv::CAP_PROP_OPEN_TIMEOUT_MSEC, openTimeoutMs, cv::CAP_PROP_READ_TIMEOUT_MSEC,
                                       readTimeoutMs};
    // FFmpeg is the back end that reads HTTP; letting others try the URL only adds their errors.
    return capture.open(url, cv::CAP_FFMPEG, timeouts);
}

bool openCamera(cv::VideoCapture& capture, const settings::CameraAddress& camera, int openTimeoutMs,
                int readTimeoutMs) {
    switch (camera.kind) {
    case settings::CameraKind::kStream: return openNetworkStream(capture, camera.url, openTimeoutMs, readTimeoutMs);
    // FFmpeg's time limits are for networks; a local device answers at once or not at all.
    case settings::CameraKind::kLocalCamera: return capture.open(camera.deviceIndex);
    // A pipeline's open lasts until its first picture, so it gets the open's time and a read's.
    case settings::CameraKind::kPipeline:
    case settings::CameraKind::kLibcamera:
        return gstreamer::openPipeline(capture, camera.pipeline, openTimeoutMs + readTimeoutMs, readTimeoutMs);
    case settings::CameraKind::kInvalid: break;
    }
    return false;
}

std::string whyNotOpened(const settings::CameraAddress& camera) {
    if (camera.kind != settings::CameraKind::kLibcamera) return "";
    const std::string address = "CAMERA_ADDRESS \"" + camera.shown + "\": ";
    if (!gstreamer::hasElement(kLibcameraElement))
        return address + "GStreamer has no libcamerasrc element; install the package gstreamer1.0-libcamera";
    return address +
           "libcamera found no camera module to open (is its cable in, the camera enabled, no other program using it?)";
}

}  // namespace video
