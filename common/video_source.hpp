#pragma once
// Opening video sources the way both programs need: network streams with time
// limits, and the video libraries kept quiet on the console.

#include <opencv2/videoio.hpp>

#include <string>

namespace video {

/// Silences OpenCV's and FFmpeg's own console logging, so that the programs'
/// messages are the only ones a user sees; call once at start. A user who sets
/// OPENCV_FFMPEG_LOGLEVEL or OPENCV_LOG_LEVEL keeps that choice.
void quietVideoLibraries();

/// Opens an HTTP stream through FFmpeg, giving up on connecting after openTimeoutMs
/// and on a read after readTimeoutMs (a read that times out returns no picture).
bool openNetworkStream(cv::VideoCapture& capture, const std::string& url, int openTimeoutMs, int readTimeoutMs);

}  // namespace video
