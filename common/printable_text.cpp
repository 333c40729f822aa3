#include "printable_text.hpp"

#include <array>

namespace text {
namespace {

constexpr unsigned char kDelete = 0x7f;
constexpr unsigned char kFirstPrintable = 0x20;
// UTF-8 writes U+0080 to U+009F as 0xc2 followed by 0x80 to 0x9f; some
// terminals take U+009B as the start of an escape sequence, like ESC [.
constexpr unsigned char kC1Lead = 0xc2;
constexpr unsigned char kC1First = 0x80;
constexpr unsigned char kC1Last = 0x9f;

void appendHex(std::string& out, unsigned char byte) {
    constexpr std::array<char, 16> kDigits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                              '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    out += "\\x";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0f];
}

bool isC1Pair(std::string_view raw, std::size_t at) {
    if (static_cast<unsigned char>(raw[at]) != kC1Lead || at + 1 >= raw.size()) return false;
    const auto next = static_cast<unsigned char>(raw[at + 1]);
    return next >= kC1First && next <= kC1Last;
}

}  // namespace

// Hand-written: neither OpenCV nor the standard library escapes text this way,
// and a locale-dependent std::iscntrl would let a C1 control through in some locales.
std::string printable(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t at = 0; at < raw.size(); ++at) {
        const auto byte = static_cast<unsigned char>(raw[at]);
        switch (byte) {
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        case '\\': out += "\\\\"; continue;
        default: break;
        }
        if (byte < kFirstPrintable || byte == kDelete) {
            appendHex(out, byte);
        } else if (isC1Pair(raw, at)) {
            appendHex(out, byte);
            appendHex(out, static_cast<unsigned char>(raw[++at]));
        } else {
            out += raw[at];
        }
    }
    return out;
}

}  // namespace text
