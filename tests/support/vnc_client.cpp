/*
 * Connects to a VNC server through libvncclient, reads its screen as a picture and sends it
 * pointer and key events. client_ is set only when the connection succeeds; otherwise error_ keeps
 * what the library logged, and the methods do nothing or return an empty picture. No thread runs
 * here: server messages are handled in update(), so the framebuffer moves on only during that
 * call, which pointer() and key() make after each event.
 */
#include "vnc_client.hpp"

#include <rfb/rfbclient.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace rt_test {
namespace {

constexpr int kBitsPerSample = 8;
constexpr int kSamplesPerPixel = 3;
constexpr int kBytesPerPixel = 4;
constexpr int kDragSteps = 8;
constexpr auto kEventGap = std::chrono::milliseconds(60);
constexpr auto kMessageWait = std::chrono::milliseconds(20);
constexpr int kLogLine = 512;

// The library logs through two global functions: what it says goes to the
// client being set up instead of the console.
std::mutex logMutex;
std::string* logTarget = nullptr;

// Cuts a message at 511 characters, and drops it when no constructor is running.
void collect(const char* format, ...) {
    char line[kLogLine];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (logTarget != nullptr) *logTarget += line;
}

int tag;  // the address keys this object's data in the library's client

char* answerPassword(rfbClient* client) {
    const auto* password = static_cast<const std::string*>(rfbClientGetClientData(client, &tag));
    return ::strdup(password->c_str());  // the library frees it
}

}  // namespace

VncClient::VncClient(const std::string& host, int port, const std::string& password) : password_(password) {
    // Held for the whole set-up, because the log functions and logTarget are shared by the
    // process.
    const std::lock_guard<std::mutex> lock(logMutex);
    logTarget = &error_;
    rfbClientLog = collect;
    rfbClientErr = collect;
    rfbClient* client = rfbGetClient(kBitsPerSample, kSamplesPerPixel, kBytesPerPixel);
    client->serverHost = ::strdup(host.c_str());
    client->serverPort = port;
    client->GetPassword = answerPassword;
    // Must precede rfbInitClient, whose handshake may call answerPassword to look the password up
    // under this tag.
    rfbClientSetClientData(client, &tag, &password_);
    // On failure the library has already freed the client.
    if (rfbInitClient(client, nullptr, nullptr)) {
        client_ = client;
        // A successful connection logs too, and that is no error.
        error_.clear();
    }
    logTarget = nullptr;
}

VncClient::~VncClient() {
    if (client_ != nullptr) rfbClientCleanup(client_);
}

void VncClient::update(std::chrono::milliseconds span) {
    if (client_ == nullptr) return;
    const auto deadline = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < deadline) {
        // The library takes microseconds, so 20 ms goes in as 20000. Short waits let the loop
        // check its deadline on a silent server.
        const int waiting = WaitForMessage(client_, static_cast<unsigned>(
                                                        std::chrono::microseconds(kMessageWait).count()));
        if (waiting < 0 || (waiting > 0 && !HandleRFBServerMessage(client_))) return;
    }
}

cv::Mat VncClient::screen() const {
    if (client_ == nullptr || client_->frameBuffer == nullptr) return {};
    const rfbPixelFormat& format = client_->format;
    // Wraps the library's buffer without copying; bgr has memory of its own, so the result
    // outlives later updates.
    const cv::Mat pixels(client_->height, client_->width, CV_32SC1, client_->frameBuffer);
    cv::Mat bgr(pixels.size(), CV_8UC3);
    for (int y = 0; y < pixels.rows; ++y) {
        const auto* in = pixels.ptr<std::uint32_t>(y);
        auto* out = bgr.ptr<cv::Vec3b>(y);
        for (int x = 0; x < pixels.cols; ++x) {
            // With shifts of 16, 8 and 0 for red, green and blue and maxima of 255, 0x00FF8040
            // becomes blue 64, green 128, red 255.
            const std::uint32_t p = in[x];
            out[x] = {static_cast<uchar>((p >> format.blueShift) & format.blueMax),
                      static_cast<uchar>((p >> format.greenShift) & format.greenMax),
                      static_cast<uchar>((p >> format.redShift) & format.redMax)};
        }
    }
    return bgr;
}

void VncClient::pointer(cv::Point at, bool leftDown) {
    if (client_ == nullptr) return;
    // The event carries the button's state, not a change: repeated calls with leftDown true move
    // with the button held.
    SendPointerEvent(client_, at.x, at.y, leftDown ? rfbButton1Mask : 0);
    update(kEventGap);
}

void VncClient::drag(cv::Point from, cv::Point to) {
    pointer(from, false);
    pointer(from, true);
    // Multiplying before dividing makes the last step land exactly on to. From (0, 0) to (80, 40)
    // the first step is (10, 5) and the eighth (80, 40).
    for (int step = 1; step <= kDragSteps; ++step) pointer(from + (to - from) * step / kDragSteps, true);
    pointer(to, false);
}

void VncClient::key(std::uint32_t keysym) {
    if (client_ == nullptr) return;
    SendKeyEvent(client_, keysym, TRUE);
    // Gives the press time of its own before the release follows.
    update(kEventGap);
    SendKeyEvent(client_, keysym, FALSE);
    update(kEventGap);
}

}  // namespace rt_test
