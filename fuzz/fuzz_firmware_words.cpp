// Any bytes on the robot car's serial line, through the firmware's own word
// parser built for the host: a command comes exactly where 'p', a known letter
// and a carriage return end, and a reset anywhere leaves it as a fresh parser.

#include "command_word.h"

#include <cstdint>
#include <cstdlib>

namespace {

[[noreturn]] void fail() { std::abort(); }

enum command commandOf(std::uint8_t letter) {
    switch (letter) {
        case 'z': return COMMAND_STOP;
        case 'f': return COMMAND_FORWARD;
        case 'b': return COMMAND_BACKWARD;
        case 'l': return COMMAND_LEFT;
        case 'r': return COMMAND_RIGHT;
        default: return COMMAND_NONE;
    }
}

// The word the bytes up to i complete, read straight from the stream: a 'p'
// always starts a word, so only the two bytes before the return matter.
enum command expectedAt(const std::uint8_t* bytes, std::size_t i) {
    if (bytes[i] != '\r' || i < 2 || bytes[i - 2] != 'p' || bytes[i - 1] == 'p') return COMMAND_NONE;
    return commandOf(bytes[i - 1]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte says where a reset comes (as after a lost byte); the rest is the line.
    const std::size_t resetAt = data[0];
    const std::uint8_t* line = data + 1;
    const std::size_t length = size - 1;

    struct word_parser parser = {};
    for (std::size_t i = 0; i < length; ++i)
        if (word_parser_feed(&parser, line[i]) != expectedAt(line, i)) fail();

    struct word_parser resetParser = {};
    struct word_parser fresh = {};
    for (std::size_t i = 0; i < length; ++i) {
        if (i == resetAt) word_parser_reset(&resetParser);
        const enum command got = word_parser_feed(&resetParser, line[i]);
        if (i >= resetAt && got != word_parser_feed(&fresh, line[i])) fail();
    }
    return 0;
}
