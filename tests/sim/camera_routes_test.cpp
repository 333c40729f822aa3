// The camera's request handling, fed raw requests: what each request gets back.

#include "offline_camera.hpp"

#include <gtest/gtest.h>

namespace {

const std::string kHost = "Host: 127.0.0.1:8080\r\n";

TEST(CameraRoutes, EachRequestGetsItsAnswer) {
    sim::FrameHub hub;
    hub.close();  // a stream answers its header and ends at once
    sim::EventLog log;
    sim::OfflineCamera camera(hub, log);
    struct Case {
        const char* name;
        std::string request;
        std::string statusLine;  // empty: no answer at all
        std::string contains;
    };
    const Case cases[] = {
        {"the stream", "GET /mjpg/video.mjpg HTTP/1.1\r\n" + kHost + "\r\n", "HTTP/1.1 200 OK",
         "Content-Type: multipart/x-mixed-replace; boundary=robotsimframe\r\n"},
        {"the stream with a query", "GET /mjpg/video.mjpg?fps=5 HTTP/1.1\r\n" + kHost + "\r\n", "HTTP/1.1 200 OK",
         "multipart/x-mixed-replace"},
        {"only the head of the stream", "HEAD /mjpg/video.mjpg HTTP/1.1\r\n" + kHost + "\r\n", "HTTP/1.1 200 OK",
         "multipart/x-mixed-replace"},
        // FFmpeg asks for the stream from its first byte; a live stream has no bytes to count.
        {"the stream from its first byte", "GET /mjpg/video.mjpg HTTP/1.1\r\n" + kHost + "Range: bytes=0-\r\n\r\n",
         "HTTP/1.1 200 OK", "multipart/x-mixed-replace"},
        {"a later part of the stream", "GET /mjpg/video.mjpg HTTP/1.1\r\n" + kHost + "Range: bytes=100-200\r\n\r\n",
         "HTTP/1.1 200 OK", "multipart/x-mixed-replace"},
        {"HTTP/1.0", "GET /mjpg/video.mjpg HTTP/1.0\r\n" + kHost + "\r\n", "HTTP/1.1 200 OK", "multipart/x-mixed-replace"},
        {"the root", "GET / HTTP/1.1\r\n" + kHost + "\r\n", "HTTP/1.1 404 Not Found", "404 Not Found\n"},
        {"a longer path", "GET /mjpg/video.mjpg/x HTTP/1.1\r\n" + kHost + "\r\n", "HTTP/1.1 404 Not Found", "404 Not Found\n"},
        {"another method", "DELETE /mjpg/video.mjpg HTTP/1.1\r\n" + kHost + "\r\n", "HTTP/1.1 404 Not Found", ""},
        {"no version", "GET /mjpg/video.mjpg\r\n\r\n", "HTTP/1.1 400 Bad Request", ""},
        {"garbage", std::string("\x01\x02\xff garbage\r\n\r\n"), "HTTP/1.1 400 Bad Request", ""},
        {"nothing", "", "", ""},
        // The server waits for the rest, as long as its read timeout, then closes without a word.
        {"a request cut short", "GET /mjpg/vid", "", ""},
        // A site that points its own name at this machine reads nothing, not even the stream.
        {"no Host", "GET /mjpg/video.mjpg HTTP/1.1\r\n\r\n", "HTTP/1.1 403 Forbidden", "forbidden: unknown host\n"},
        {"a name as Host", "GET /mjpg/video.mjpg HTTP/1.1\r\nHost: evil.example:8080\r\n\r\n", "HTTP/1.1 403 Forbidden",
         "forbidden: unknown host\n"},
        {"a name as Host, elsewhere", "GET /x HTTP/1.1\r\nHost: evil.example\r\n\r\n", "HTTP/1.1 403 Forbidden",
         "forbidden: unknown host\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string answer = camera.answer(c.request);
        if (c.statusLine.empty()) {
            EXPECT_EQ(answer, "");
            continue;
        }
        EXPECT_EQ(answer.substr(0, c.statusLine.size() + 2), c.statusLine + "\r\n");
        EXPECT_NE(answer.find(c.contains), std::string::npos) << answer;
        EXPECT_EQ(hub.viewers(), 0) << "a viewer that has gone still counts";
    }
}

}  // namespace
