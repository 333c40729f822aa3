#pragma once
// A video file played as the camera: any file FFmpeg reads (camera_tool's
// Motion JPEG record.avi, a phone's MP4), frame after frame, from the start
// again after its last frame.

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <string>

namespace sim {

class Recording {
public:
    /// Opens path and reads its first frame; false with a one-line reason when
    /// the file is missing, is no video FFmpeg reads, or holds no frame.
    bool open(const std::string& path, std::string* error);

    /// Frames per second the file gives; 0 when it gives none that is usable.
    double fps() const { return fps_; }
    /// The size of its first frame.
    cv::Size size() const { return first_.size(); }

    /// The next frame into picture (8-bit BGR), the first again after the last.
    /// False only when the file cannot be read from its start any more (it was
    /// removed or cut short meanwhile); picture is then left as it was.
    bool next(cv::Mat& picture);

private:
    bool reopen();

    std::string path_;
    cv::VideoCapture capture_;
    cv::Mat first_;   // read while opening, served before the frames after it
    cv::Mat frame_;   // the last one read
    bool firstPending_ = false;
    double fps_ = 0;
};

}  // namespace sim
