#pragma once
// GStreamer pipelines as cameras, through OpenCV's GStreamer back end, which
// bounds neither an open nor a read in time: here each opened pipeline is
// watched, and one whose appsink gets no picture for too long is ended, so that
// the open or read under way returns without a picture, as a lost network
// stream does. A build without GStreamer has none of its elements and opens no pipeline.

#include <opencv2/videoio.hpp>

#include <string>

namespace gstreamer {

/// True when GStreamer knows an element of that name (its plugin is installed).
bool hasElement(const char* name);

/// Opens the pipeline into capture with OpenCV's GStreamer back end. Its appsink
/// gets firstPictureMs from the start of the open for its first picture, then
/// readTimeoutMs for each next one; past that the pipeline is ended. False when
/// it does not open; prints nothing.
bool openPipeline(cv::VideoCapture& capture, const std::string& pipeline, int firstPictureMs, int readTimeoutMs);

}  // namespace gstreamer
