// A build without GStreamer (Windows): no element, and OpenCV's back end, if it
// has one of its own, is left to say whether the pipeline opens.
#include "gstreamer_pipeline.hpp"

namespace gstreamer {

bool hasElement(const char*) { return false; }

bool openPipeline(cv::VideoCapture& capture, const std::string& pipeline, int, int) {
    return capture.open(pipeline, cv::CAP_GSTREAMER);
}

}  // namespace gstreamer
