#pragma once
// Opening video sources the way both programs need: network streams with time
// limits, RTSP over TCP, local cameras, GStreamer pipelines (the camera module
// among them), and the video libraries kept quiet on the console.

#include "camera_address.hpp"

#include <opencv2/videoio.hpp>

#include <string>

namespace video {

/// Silences OpenCV's, FFmpeg's and libcamera's own console logging, so that the
/// programs' messages are the only ones a user sees; call once at start. A user
/// who sets OPENCV_FFMPEG_LOGLEVEL, OPENCV_LOG_LEVEL or LIBCAMERA_LOG_LEVELS
/// keeps that choice.
void quietVideoLibraries();

/// Makes FFmpeg try RTSP over TCP first (a robot on Wi-Fi loses UDP packets, and
/// with them whole pictures) and open streams without a frame-rate probe, keeping
/// what the user set in OPENCV_FFMPEG_CAPTURE_OPTIONS; call once at start,
/// before any other thread runs.
void configureStreamCapture();

/// Opens an HTTP stream through FFmpeg, giving up on connecting after openTimeoutMs
/// and on a read after readTimeoutMs (a read that times out returns no picture).
bool openNetworkStream(cv::VideoCapture& capture, const std::string& url, int openTimeoutMs, int readTimeoutMs);

/// Opens what the camera address names: a stream as openNetworkStream does, the
/// local camera with its index, or a pipeline through GStreamer (openTimeoutMs
/// and then readTimeoutMs for its first picture, readTimeoutMs for each next).
/// False when it does not open; prints nothing.
bool openCamera(cv::VideoCapture& capture, const settings::CameraAddress& camera, int openTimeoutMs,
                int readTimeoutMs);

/// Why a camera that did not open may not have, in one line for standard error,
/// where more can be said than that it did not: for the camera module, whether
/// GStreamer lacks libcamerasrc (and which package has it) or libcamera found no
/// camera. Empty for the other cameras.
std::string whyNotOpened(const settings::CameraAddress& camera);

}  // namespace video
