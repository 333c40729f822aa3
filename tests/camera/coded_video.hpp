#pragma once
// Pictures that carry their own number, in cells large enough to survive
// Motion JPEG twice (the source file, then the recording), and the video files
// made of them: so a test can tell exactly which frames a recording holds.

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace camera_test {

/// The picture size the tests use: not square, so width and height cannot swap unseen.
inline const cv::Size kPictureSize(96, 64);

/// A picture of kPictureSize showing number (0 .. 4095) as black and white cells.
cv::Mat codedPicture(int number);

/// The number a coded picture shows, or -1 when the picture is not one.
int pictureNumber(const cv::Mat& picture);

/// Writes count coded pictures, numbered from 0, as a Motion JPEG AVI at 25 fps.
bool writeCodedVideo(const std::string& path, int count);

/// The numbers of every frame of a video file, in order; empty when it does not open.
std::vector<int> videoNumbers(const std::string& path);

/// What ffprobe says about a file's first video stream.
struct ProbedStream {
    std::string codecTag;   ///< e.g. "MJPG"
    std::string frameRate;  ///< e.g. "25/1"
    int width = 0;
    int height = 0;
    int frames = 0;  ///< frames decoded, counted by reading the whole stream
};
ProbedStream probeVideo(const std::string& path);

}  // namespace camera_test
