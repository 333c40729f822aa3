// Any text in CAMERA_ADDRESS: the parser names one kind of camera or says why
// not, and never shows a password it was given, nor a control character unescaped.

#include "camera_address.hpp"
#include "printable_text.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr int kMaxCameraIndex = 99;

[[noreturn]] void fail() { std::abort(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const settings::CameraAddress address = settings::parseCameraAddress(text);
    if ((address.kind == settings::CameraKind::kInvalid) != !address.error.empty()) fail();
    switch (address.kind) {
        case settings::CameraKind::kStream:
            if (address.url.empty() || address.shown != text::printable(settings::maskPassword(address.url))) fail();
            break;
        case settings::CameraKind::kLocalCamera:
            if (address.deviceIndex < 0 || address.deviceIndex > kMaxCameraIndex) fail();
            if (address.shown != "camera " + text) fail();
            break;
        case settings::CameraKind::kPipeline:
        case settings::CameraKind::kLibcamera:
            if (address.pipeline.find("appsink") == std::string::npos) fail();
            if (address.shown.find('\n') != std::string::npos) fail();
            break;
        case settings::CameraKind::kInvalid: break;
    }
    // Masking what is masked already changes nothing more.
    const std::string masked = settings::maskPassword(text);
    if (settings::maskPassword(masked) != masked) fail();
    return 0;
}
