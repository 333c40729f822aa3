#pragma once
// Camera addresses whose passwords hold the characters that end a URL's parts
// early (# ? / @ : % space and more), for the tests that follow each through
// every message naming it. Each password is made of pieces no message holds
// otherwise ("Zq7", "Wx9"), so that a message showing any part of it is caught.
//
// The addresses on 192.0.2.x (a documentation network) are malformed and must be
// refused before anything is contacted; those that parse name a loopback
// address on which nothing listens.

#include <string>
#include <vector>

namespace rt_test {

struct SecretAddress {
    std::string text;      ///< CAMERA_ADDRESS as a user writes it
    std::string password;  ///< what must never be printed, nor any piece of it
    bool parses;           ///< a stream address (it names deadHostPort) rather than a malformed one
    std::string shown;     ///< parses: the address as messages show it; else the whole error line
};

/// The table; deadHostPort is a loopback host:port on which nothing listens.
inline std::vector<SecretAddress> secretAddresses(const std::string& deadHostPort) {
    const std::string reserved = "a / ? or # in a password must be written %2F, %3F or %23, an @ after the host %40";
    const std::string dead = deadHostPort;
    auto error = [](const std::string& shown, const std::string& why) {
        return "CAMERA_ADDRESS \"" + shown + "\": " + why;
    };
    return {
        {"rtsp://admin:se#cret@192.0.2.10/s1", "se#cret", false, error("rtsp://admin:***@192.0.2.10/s1", reserved)},
        {"rtsp://admin:Zq7?Wx9@192.0.2.10:554/live", "Zq7?Wx9", false,
         error("rtsp://admin:***@192.0.2.10:554/live", reserved)},
        {"http://admin:Zq7/Wx9@192.0.2.10/mjpg/video.mjpg", "Zq7/Wx9", false,
         error("http://admin:***@192.0.2.10/mjpg/video.mjpg", reserved)},
        {"rtsp://admin:Zq7://Wx9@192.0.2.10/s1", "Zq7://Wx9", false, error("rtsp://admin:***@192.0.2.10/s1", reserved)},
        {"rtsp://admin:Zq7#Wx9@192.0.2.10:70000/s1", "Zq7#Wx9", false,
         error("rtsp://admin:***@192.0.2.10:70000/s1", reserved)},
        {"rtsp://admin:Zq7@Wx9:Q4k@192.0.2.10:70000/s1", "Zq7@Wx9:Q4k", false,
         error("rtsp://admin:***@192.0.2.10:70000/s1", "the port must be a number from 1 to 65535")},
        {"rtsp://admin:Zq7%Wx9@192.0.2.10:0/s1", "Zq7%Wx9", false,
         error("rtsp://admin:***@192.0.2.10:0/s1", "the port must be a number from 1 to 65535")},
        {"rtsp://admin:Zq7 Wx9@192.0.2.10/s1", "Zq7 Wx9", false,
         error("rtsp://admin:***@192.0.2.10/s1", "spaces and control characters belong in no address")},
        {"rtsp://admin:Zq7\tWx9@192.0.2.10/s1", "Zq7\tWx9", false,
         error("rtsp://admin:***@192.0.2.10/s1", "spaces and control characters belong in no address")},
        {"rstp://admin:Zq7/Wx9@192.0.2.10/s1", "Zq7/Wx9", false,
         error("rstp://admin:***@192.0.2.10/s1", "the scheme must be http://, https://, rtsp:// or rtsps://")},
        {"admin:Zq7#Wx9@192.0.2.10", "Zq7#Wx9", false,
         error("admin:***@192.0.2.10", "a path or a user name needs the whole URL, e.g. http://admin:***@192.0.2.10")},
        {"rtsp:admin:Zq7Wx9@192.0.2.10", "Zq7Wx9", false,
         error("rtsp:***@192.0.2.10", "a path or a user name needs the whole URL, e.g. http://rtsp:***@192.0.2.10")},
        {"admin:Zq7://Wx9@192.0.2.10/s1", "Zq7://Wx9", false,
         error("admin:***@192.0.2.10/s1", "the scheme must be http://, https://, rtsp:// or rtsps://")},
        {"rtsp://admin:Zq7@Wx9@" + dead + "/s1", "Zq7@Wx9", true, "rtsp://admin:***@" + dead + "/s1"},
        {"rtsp://admin:Zq7:Wx9@" + dead + "/s1", "Zq7:Wx9", true, "rtsp://admin:***@" + dead + "/s1"},
        {"http://admin:Zq7%23Wx9@" + dead + "/mjpg/video.mjpg", "Zq7%23Wx9", true,
         "http://admin:***@" + dead + "/mjpg/video.mjpg"},
        {"https://admin:Zq7!$&'()*+,;=Wx9@" + dead + "/video", "Zq7!$&'()*+,;=Wx9", true,
         "https://admin:***@" + dead + "/video"},
    };
}

/// The pieces of a password between the characters that could split it, three
/// characters or longer: none of them may appear where the password must not.
inline std::vector<std::string> secretPieces(const std::string& password) {
    std::vector<std::string> pieces{password};
    std::string piece;
    for (const char c : password + '#') {
        if (std::string("#?/@:% \t!$&'()*+,;=").find(c) == std::string::npos) {
            piece += c;
            continue;
        }
        if (piece.size() >= 3) pieces.push_back(piece);
        piece.clear();
    }
    return pieces;
}

}  // namespace rt_test
