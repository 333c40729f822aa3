#pragma once
// CAMERA_ADDRESS, parsed once into what it names: a stream URL (HTTP, HTTPS or
// RTSP, a host[:port] becoming the classic MJPEG path), a local camera index, a
// GStreamer pipeline, or the Raspberry Pi's camera module through libcamera.

#include <string>

namespace settings {

/// What a camera address names.
enum class CameraKind {
    kInvalid,      ///< the text is no address; error says why
    kStream,       ///< a network stream at url
    kLocalCamera,  ///< the local video device with index deviceIndex
    kPipeline,     ///< a GStreamer pipeline given by the user, to open as pipeline
    kLibcamera,    ///< the camera module through libcamerasrc, opened as pipeline
};

struct CameraAddress {
    CameraKind kind = CameraKind::kInvalid;
    /// kStream: the URL to open, credentials included; never shown (use shown).
    std::string url;
    /// kLocalCamera: the device index.
    int deviceIndex = -1;
    /// kPipeline and kLibcamera: the GStreamer pipeline to open, its appsink made
    /// to hand over 8-bit BGR pictures, newest first; never shown (use shown).
    std::string pipeline;
    /// How the address may appear in a message: the URL with its password as "***"
    /// and its control characters escaped (text::printable), "camera N" for a
    /// local camera, the pipeline as given with its passwords masked, or the
    /// short form "libcamera" or "libcamera:WIDTHxHEIGHT@FPS".
    std::string shown;
    /// kInvalid: one line saying what is wrong, with the text as shown.
    std::string error;
};

/// Parses the text of CAMERA_ADDRESS:
///   host or host:port      -> http://host[:port]/mjpg/video.mjpg
///   scheme://...           -> used exactly as given (http, https, rtsp, rtsps)
///   a whole number         -> the local camera with that index
///   ... ! ... ! appsink    -> a GStreamer pipeline (the one form with spaces)
///   libcamera[:WxH@FPS]    -> the camera module at that size and rate (640x480@30)
/// Anything else comes back as kInvalid with a one-line error.
CameraAddress parseCameraAddress(const std::string& text);

/// The text with its password replaced by "***": the user information is
/// whatever lies between the scheme (or the start of a text without one) and the
/// last @ of the whole text, and its password all after its first ':'. Text
/// without a password comes back unchanged; a path holding an @ may be masked too.
std::string maskPassword(const std::string& url);

/// The user's pipeline with its appsink made to hand over what the programs read:
/// "videoconvert ! video/x-raw,format=BGR" before the appsink unless the caps just
/// before it (or its own caps) already say format=BGR, and the appsink told
/// max-buffers=1 drop=true sync=false, each where the pipeline does not set it.
std::string bgrNewestFirst(const std::string& pipeline);

}  // namespace settings
