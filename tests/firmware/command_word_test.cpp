// The firmware's word parser on the host: byte streams in, commands out.

#include "command_word.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the whole stream through one fresh, zeroed parser, so no half word leaks from one case into
// the next. COMMAND_NONE results are dropped, so an empty vector means that no byte completed a
// known word.
std::vector<command> commandsOf(const std::string& stream) {
    word_parser parser{};
    std::vector<command> commands;
    for (const char c : stream) {
        const command got = word_parser_feed(&parser, static_cast<uint8_t>(c));
        if (got != COMMAND_NONE) commands.push_back(got);
    }
    return commands;
}

TEST(CommandWord, StreamsGiveTheCommandsOfTheirWholeKnownWords) {
    struct Case {
        const char* name;
        std::string stream;
        std::vector<command> expected;
    };
    // In "pfpl\r" the second p starts a new word, so only COMMAND_LEFT comes out. The garbage case
    // gives its length, 6, because the string would otherwise end at the embedded zero byte and
    // lose the \xff.
    const Case cases[] = {
        {"stop", "pz\r", {COMMAND_STOP}},
        {"forward", "pf\r", {COMMAND_FORWARD}},
        {"backward", "pb\r", {COMMAND_BACKWARD}},
        {"left", "pl\r", {COMMAND_LEFT}},
        {"right", "pr\r", {COMMAND_RIGHT}},
        {"one per word", "pf\rpf\rpl\rpz\r", {COMMAND_FORWARD, COMMAND_FORWARD, COMMAND_LEFT, COMMAND_STOP}},
        {"half words", "pfp", {}},
        {"unknown letter", "px\r", {}},
        {"capital letter", "pF\r", {}},
        {"line feed instead of return", "pf\n", {}},
        {"no letter", "p\r", {}},
        {"letter without p", "f\r", {}},
        {"garbage then a word", std::string("xy\r\n\0\xff", 6) + "pb\r", {COMMAND_BACKWARD}},
        {"p resynchronises a half word", "pfpl\r", {COMMAND_LEFT}},
        {"repeated p", "pppr\r", {COMMAND_RIGHT}},
        {"return as the letter", "p\r\rpf\r", {COMMAND_FORWARD}},
        {"line feed between words", "pf\r\npb\r\n", {COMMAND_FORWARD, COMMAND_BACKWARD}},
        {"unknown word then a known one", "pq\rpz\r", {COMMAND_STOP}},
        {"extra byte breaks the word", "pff\rpl\r", {COMMAND_LEFT}},
    };
    // EXPECT_EQ lets the remaining cases run after a mismatch, and the trace names the one that
    // failed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(commandsOf(c.stream), c.expected);
    }
}

// Without the reset, the final return would complete "pf\r" and give COMMAND_FORWARD.
TEST(CommandWord, ResetForgetsAHalfWord) {
    word_parser parser{};
    word_parser_feed(&parser, 'p');
    word_parser_feed(&parser, 'f');
    word_parser_reset(&parser);
    EXPECT_EQ(word_parser_feed(&parser, '\r'), COMMAND_NONE);
}

}  // namespace
