#pragma once
// CAMERA_ADDRESS, parsed once into what it names: a stream URL (HTTP, HTTPS or
// RTSP, a host[:port] becoming the classic MJPEG path) or a local camera index.

#include <string>

namespace settings {

/// What a camera address names.
enum class CameraKind {
    kInvalid,      ///< the text is no address; error says why
    kStream,       ///< a network stream at url
    kLocalCamera,  ///< the local video device with index deviceIndex
};

struct CameraAddress {
    CameraKind kind = CameraKind::kInvalid;
    /// kStream: the URL to open, credentials included; never shown (use shown).
    std::string url;
    /// kLocalCamera: the device index.
    int deviceIndex = -1;
    /// How the address may appear in a message: the URL with its password as "***"
    /// and its control characters escaped (text::printable), or "camera N" for a
    /// local camera.
    std::string shown;
    /// kInvalid: one line saying what is wrong, with the text as shown.
    std::string error;
};

/// Parses the text of CAMERA_ADDRESS:
///   host or host:port      -> http://host[:port]/mjpg/video.mjpg
///   scheme://...           -> used exactly as given (http, https, rtsp, rtsps)
///   a whole number         -> the local camera with that index
/// Anything else comes back as kInvalid with a one-line error.
CameraAddress parseCameraAddress(const std::string& text);

/// The text with its password replaced by "***": the user information is
/// whatever lies between the scheme (or the start of a text without one) and the
/// last @ of the whole text, and its password all after its first ':'. Text
/// without a password comes back unchanged; a path holding an @ may be masked too.
std::string maskPassword(const std::string& url);

}  // namespace settings
