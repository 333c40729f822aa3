#include "camera_address.hpp"
#include "secret_addresses.hpp"

#include <gtest/gtest.h>

namespace {

using settings::CameraKind;
using settings::parseCameraAddress;

TEST(CameraAddress, EachFormSaysWhatItNames) {
    struct Case {
        const char* text;
        CameraKind kind;
        const char* url;  // kStream
        int index;        // kLocalCamera
        const char* shown;
    };
    const Case cases[] = {
        {"camera.lab", CameraKind::kStream, "http://camera.lab/mjpg/video.mjpg", -1, "http://camera.lab/mjpg/video.mjpg"},
        {"192.0.2.10:8080", CameraKind::kStream, "http://192.0.2.10:8080/mjpg/video.mjpg", -1,
         "http://192.0.2.10:8080/mjpg/video.mjpg"},
        {"[::1]:81", CameraKind::kStream, "http://[::1]:81/mjpg/video.mjpg", -1, "http://[::1]:81/mjpg/video.mjpg"},
        {"http://192.0.2.10:8080/?action=stream", CameraKind::kStream, "http://192.0.2.10:8080/?action=stream", -1,
         "http://192.0.2.10:8080/?action=stream"},
        {"http://cam:81/stream", CameraKind::kStream, "http://cam:81/stream", -1, "http://cam:81/stream"},
        {"HTTPS://phone.lab/video?size=vga&fps=15", CameraKind::kStream, "HTTPS://phone.lab/video?size=vga&fps=15", -1,
         "HTTPS://phone.lab/video?size=vga&fps=15"},
        {"rtsp://192.0.2.30:554/stream1", CameraKind::kStream, "rtsp://192.0.2.30:554/stream1", -1,
         "rtsp://192.0.2.30:554/stream1"},
        {"rtsp://admin:s3cret@192.0.2.30:554/Streaming/101", CameraKind::kStream,
         "rtsp://admin:s3cret@192.0.2.30:554/Streaming/101", -1, "rtsp://admin:***@192.0.2.30:554/Streaming/101"},
        {"rtsp://viewer@cam/live", CameraKind::kStream, "rtsp://viewer@cam/live", -1, "rtsp://viewer@cam/live"},
        {"http://u:p@ss:w@rd@cam:8080/stream.mjpg", CameraKind::kStream, "http://u:p@ss:w@rd@cam:8080/stream.mjpg", -1,
         "http://u:***@cam:8080/stream.mjpg"},
        {"rtsps://u:pw@cam:322/x", CameraKind::kStream, "rtsps://u:pw@cam:322/x", -1, "rtsps://u:***@cam:322/x"},
        {"0", CameraKind::kLocalCamera, "", 0, "camera 0"},
        {"2", CameraKind::kLocalCamera, "", 2, "camera 2"},
        {"99", CameraKind::kLocalCamera, "", 99, "camera 99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const settings::CameraAddress address = parseCameraAddress(c.text);
        ASSERT_EQ(address.kind, c.kind) << address.error;
        EXPECT_EQ(address.url, c.url);
        if (c.kind == CameraKind::kLocalCamera) {
            EXPECT_EQ(address.deviceIndex, c.index);
        }
        EXPECT_EQ(address.shown, c.shown);
        EXPECT_EQ(address.error, "");
    }
}

// A pipeline is opened as given but for what its appsink needs to hand over
// newest-first BGR pictures; the camera module's short form stands for one.
TEST(CameraAddress, PipelinesAndTheCameraModuleNameTheirPipelineAndShowWhatWasGiven) {
    struct Case {
        const char* text;
        CameraKind kind;
        const char* pipeline;
        const char* shown;
    };
    const Case cases[] = {
        {"videotestsrc ! video/x-raw,width=640,height=480 ! videoconvert ! appsink", CameraKind::kPipeline,
         "videotestsrc ! video/x-raw,width=640,height=480 ! videoconvert ! videoconvert ! video/x-raw,format=BGR ! "
         "appsink max-buffers=1 drop=true sync=false",
         "videotestsrc ! video/x-raw,width=640,height=480 ! videoconvert ! appsink"},
        // BGR asked for already, by the caps before the sink or by its own, is not converted again.
        {"videotestsrc ! videoconvert ! video/x-raw,format=BGR ! appsink", CameraKind::kPipeline,
         "videotestsrc ! videoconvert ! video/x-raw,format=BGR ! appsink max-buffers=1 drop=true sync=false",
         "videotestsrc ! videoconvert ! video/x-raw,format=BGR ! appsink"},
        {"videotestsrc ! videoconvert ! video/x-raw,format=(string)BGR,width=320 ! appsink", CameraKind::kPipeline,
         "videotestsrc ! videoconvert ! video/x-raw,format=(string)BGR,width=320 ! appsink max-buffers=1 drop=true "
         "sync=false",
         "videotestsrc ! videoconvert ! video/x-raw,format=(string)BGR,width=320 ! appsink"},
        {"videotestsrc ! videoconvert ! appsink caps=video/x-raw,format=BGR", CameraKind::kPipeline,
         "videotestsrc ! videoconvert ! appsink caps=video/x-raw,format=BGR max-buffers=1 drop=true sync=false",
         "videotestsrc ! videoconvert ! appsink caps=video/x-raw,format=BGR"},
        // BGRx and BGRA are other formats; GRAY8 asked for before the sink is converted.
        {"videotestsrc ! video/x-raw,format=BGRx ! appsink", CameraKind::kPipeline,
         "videotestsrc ! video/x-raw,format=BGRx ! videoconvert ! video/x-raw,format=BGR ! appsink max-buffers=1 "
         "drop=true sync=false",
         "videotestsrc ! video/x-raw,format=BGRx ! appsink"},
        // What the sink is told already stays; spaces around the whole are dropped.
        {"  v4l2src ! jpegdec ! appsink name=opencvsink sync=true max-buffers=2  ", CameraKind::kPipeline,
         "v4l2src ! jpegdec ! videoconvert ! video/x-raw,format=BGR ! appsink name=opencvsink sync=true max-buffers=2 "
         "drop=true",
         "v4l2src ! jpegdec ! appsink name=opencvsink sync=true max-buffers=2"},
        // Passwords in a pipeline are never shown: a URL's, and a property that names one.
        {"souphttpsrc location=http://viewer:s3cret@192.0.2.10/mjpg/video.mjpg ! multipartdemux ! jpegdec ! appsink",
         CameraKind::kPipeline,
         "souphttpsrc location=http://viewer:s3cret@192.0.2.10/mjpg/video.mjpg ! multipartdemux ! jpegdec ! "
         "videoconvert ! video/x-raw,format=BGR ! appsink max-buffers=1 drop=true sync=false",
         "souphttpsrc location=http://viewer:***@192.0.2.10/mjpg/video.mjpg ! multipartdemux ! jpegdec ! appsink"},
        {"rtspsrc location=rtsp://192.0.2.30/live user-id=admin user-pw=s3cret ! decodebin ! appsink",
         CameraKind::kPipeline,
         "rtspsrc location=rtsp://192.0.2.30/live user-id=admin user-pw=s3cret ! decodebin ! videoconvert ! "
         "video/x-raw,format=BGR ! appsink max-buffers=1 drop=true sync=false",
         "rtspsrc location=rtsp://192.0.2.30/live user-id=admin user-pw=*** ! decodebin ! appsink"},
        {"libcamera", CameraKind::kLibcamera,
         "libcamerasrc ! video/x-raw,width=640,height=480,framerate=30/1 ! videoconvert ! video/x-raw,format=BGR ! "
         "appsink max-buffers=1 drop=true sync=false",
         "libcamera"},
        {"libcamera:1280x720@15", CameraKind::kLibcamera,
         "libcamerasrc ! video/x-raw,width=1280,height=720,framerate=15/1 ! videoconvert ! video/x-raw,format=BGR ! "
         "appsink max-buffers=1 drop=true sync=false",
         "libcamera:1280x720@15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const settings::CameraAddress address = parseCameraAddress(c.text);
        ASSERT_EQ(address.kind, c.kind) << address.error;
        EXPECT_EQ(address.pipeline, c.pipeline);
        EXPECT_EQ(address.shown, c.shown);
        EXPECT_EQ(address.url, "");
        EXPECT_EQ(address.error, "");
    }
}

TEST(CameraAddress, MalformedFormsGiveOneLineThatNeverShowsThePassword) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"", "CAMERA_ADDRESS \"\": empty"},
        {"cam:", "CAMERA_ADDRESS \"cam:\": the port must be a number from 1 to 65535"},
        {"cam:0", "CAMERA_ADDRESS \"cam:0\": the port must be a number from 1 to 65535"},
        {"cam:65536", "CAMERA_ADDRESS \"cam:65536\": the port must be a number from 1 to 65535"},
        {"cam:80a", "CAMERA_ADDRESS \"cam:80a\": the port must be a number from 1 to 65535"},
        {":8080", "CAMERA_ADDRESS \":8080\": no host name"},
        {"cam lab", "CAMERA_ADDRESS \"cam lab\": spaces and control characters belong in no address"},
        {"ca*m", "CAMERA_ADDRESS \"ca*m\": the host name has a character no host name has"},
        {"8080", "CAMERA_ADDRESS \"8080\": a local camera index goes from 0 to 99; a network camera is host:port or a URL"},
        {"-1", "CAMERA_ADDRESS \"-1\": no host name begins with - or ."},
        {"192.0.2.10:8080/?action=stream",
         "CAMERA_ADDRESS \"192.0.2.10:8080/?action=stream\": a path or a user name needs the whole URL, e.g. "
         "http://192.0.2.10:8080/?action=stream"},
        {"admin:s3cret@cam:554/live",
         "CAMERA_ADDRESS \"admin:***@cam:554/live\": a path or a user name needs the whole URL, e.g. "
         "http://admin:***@cam:554/live"},
        {"ftp://cam/video", "CAMERA_ADDRESS \"ftp://cam/video\": the scheme must be http://, https://, rtsp:// or rtsps://"},
        {"htp://u:pw@cam/video",
         "CAMERA_ADDRESS \"htp://u:***@cam/video\": the scheme must be http://, https://, rtsp:// or rtsps://"},
        {"http://", "CAMERA_ADDRESS \"http://\": no host name"},
        {"rtsp://u:pw@/live", "CAMERA_ADDRESS \"rtsp://u:***@/live\": no host name"},
        {"rtsp://@cam/live", "CAMERA_ADDRESS \"rtsp://@cam/live\": no user name before @"},
        {"rtsp://u:pw@cam:99999/live", "CAMERA_ADDRESS \"rtsp://u:***@cam:99999/live\": the port must be a number from 1 to 65535"},
        {"http://[::1/x", "CAMERA_ADDRESS \"http://[::1/x\": the [ of an IPv6 address has no ]"},
        {"rtsp://u:pa/ss@cam/live",
         "CAMERA_ADDRESS \"rtsp://u:***@cam/live\": a / ? or # in a password must be written %2F, %3F or %23, an @ "
         "after the host %40"},
        // Control characters are written out, so the message stays one line and
        // sends nothing to the terminal; the password is masked before.
        {"cam\nlab", "CAMERA_ADDRESS \"cam\\nlab\": spaces and control characters belong in no address"},
        {"127.0.0.1:8080\r", "CAMERA_ADDRESS \"127.0.0.1:8080\\r\": spaces and control characters belong in no address"},
        {"\x1b[2Jcam", "CAMERA_ADDRESS \"\\x1b[2Jcam\": spaces and control characters belong in no address"},
        {"rtsp://u:pw\n@cam\x1b]0;x\x07/live",
         "CAMERA_ADDRESS \"rtsp://u:***@cam\\x1b]0;x\\x07/live\": spaces and control characters belong in no address"},
        {"cam\\lab", "CAMERA_ADDRESS \"cam\\\\lab\": the host name has a character no host name has"},
        {"cam/x\ty", "CAMERA_ADDRESS \"cam/x\\ty\": spaces and control characters belong in no address"},
        // A pipeline may have spaces, never a control character; it ends in the sink the programs read.
        {"videotestsrc ! videoconvert\n ! appsink",
         "CAMERA_ADDRESS \"videotestsrc ! videoconvert\\n ! appsink\": control characters belong in no pipeline"},
        {"souphttpsrc location=http://u:s3cret@cam/x ! jpegdec ! appsink\t",
         "CAMERA_ADDRESS \"souphttpsrc location=http://u:***@cam/x ! jpegdec ! appsink\\t\": control characters belong "
         "in no pipeline"},
        {"videotestsrc ! autovideosink", "CAMERA_ADDRESS \"videotestsrc ! autovideosink\": a GStreamer pipeline as the "
                                         "camera ends in appsink"},
        {"videotestsrc ! appsink ! fakesink", "CAMERA_ADDRESS \"videotestsrc ! appsink ! fakesink\": a GStreamer "
                                              "pipeline as the camera ends in appsink"},
        {"videotestsrc ! appsinks", "CAMERA_ADDRESS \"videotestsrc ! appsinks\": a GStreamer pipeline as the camera "
                                    "ends in appsink"},
        {"souphttpsrc user-pw=s3cret ! appsink2",
         "CAMERA_ADDRESS \"souphttpsrc user-pw=*** ! appsink2\": a GStreamer pipeline as the camera ends in appsink"},
        {" ! ", "CAMERA_ADDRESS \"!\": a GStreamer pipeline as the camera ends in appsink"},
        {"videotestsrc ! ", "CAMERA_ADDRESS \"videotestsrc !\": a GStreamer pipeline as the camera ends in appsink"},
        {"videotestsrc!appsink", "CAMERA_ADDRESS \"videotestsrc!appsink\": the host name has a character no host name has"},
        // The camera module's size and rate.
        {"libcamera:", "CAMERA_ADDRESS \"libcamera:\": the camera module is libcamera or libcamera:WIDTHxHEIGHT@FPS, e.g. "
                       "libcamera:1280x720@30"},
        {"libcamera:1280x720", "CAMERA_ADDRESS \"libcamera:1280x720\": the camera module is libcamera or "
                               "libcamera:WIDTHxHEIGHT@FPS, e.g. libcamera:1280x720@30"},
        {"libcamera:30@1280x720", "CAMERA_ADDRESS \"libcamera:30@1280x720\": the camera module is libcamera or "
                                  "libcamera:WIDTHxHEIGHT@FPS, e.g. libcamera:1280x720@30"},
        {"libcamera:0x480@30", "CAMERA_ADDRESS \"libcamera:0x480@30\": the camera module is libcamera or "
                               "libcamera:WIDTHxHEIGHT@FPS, e.g. libcamera:1280x720@30; sides from 1 to 9999, FPS from 1 to 240"},
        {"libcamera:640x480@241", "CAMERA_ADDRESS \"libcamera:640x480@241\": the camera module is libcamera or "
                                  "libcamera:WIDTHxHEIGHT@FPS, e.g. libcamera:1280x720@30; sides from 1 to 9999, FPS from 1 to 240"},
        {"libcamera:640x-480@30", "CAMERA_ADDRESS \"libcamera:640x-480@30\": the camera module is libcamera or "
                                  "libcamera:WIDTHxHEIGHT@FPS, e.g. libcamera:1280x720@30; sides from 1 to 9999, FPS from 1 to 240"},
        {"libcamera:640x480@30 ", "CAMERA_ADDRESS \"libcamera:640x480@30 \": spaces and control characters belong in no "
                                  "address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const settings::CameraAddress address = parseCameraAddress(c.text);
        EXPECT_EQ(address.kind, CameraKind::kInvalid);
        EXPECT_EQ(address.error, c.error);
        EXPECT_EQ(address.error.find('\n'), std::string::npos);
        for (const char* secret : {"s3cret", "pw@", "pa/ss"}) EXPECT_EQ(address.error.find(secret), std::string::npos);
    }
}

// Whatever lies between the scheme and the last @ is the user information, so a
// password that holds the characters ending a URL's parts is masked as a whole,
// in the error of a malformed address as in the address shown.
TEST(CameraAddress, APasswordOfAnyCharactersIsMaskedInEveryMessage) {
    for (const rt_test::SecretAddress& c : rt_test::secretAddresses("127.0.0.1:9")) {
        SCOPED_TRACE(c.text);
        const settings::CameraAddress address = parseCameraAddress(c.text);
        if (c.parses) {
            ASSERT_EQ(address.kind, CameraKind::kStream) << address.error;
            EXPECT_EQ(address.url, c.text);
            EXPECT_EQ(address.shown, c.shown);
        } else {
            EXPECT_EQ(address.kind, CameraKind::kInvalid) << "a documentation address would be opened";
            EXPECT_EQ(address.error, c.shown);
        }
        for (const std::string& piece : rt_test::secretPieces(c.password)) {
            EXPECT_EQ(address.error.find(piece), std::string::npos) << piece;
            EXPECT_EQ(address.shown.find(piece), std::string::npos) << piece;
            EXPECT_EQ(settings::maskPassword(c.text).find(piece), std::string::npos) << piece;
        }
    }
}

}  // namespace
