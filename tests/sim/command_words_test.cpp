// The controller's word decoder: byte sequences as they come off a socket
// (whole, split across reads, mixed with garbage) and the words they make.

#include "command_words.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using sim::Word;
using sim::WordDecoder;

// Each row feeds its reads in order to one decoder. The two counts are what stands after the last
// read, and with three bytes per word they add up to the bytes fed: "pl\rpr" is 5 bytes, 3 in Left
// and 2 pending.
struct Case {
    const char* name;
    std::vector<std::string> reads;  // what each recv() returned
    std::vector<Word> words;
    std::uint64_t garbage;
    std::size_t pending;
};

TEST(WordDecoder, ByteSequencesMakeTheirWords) {
    // The nul row passes a length of 6 because a plain literal would end at its first nul byte.
    const Case cases[] = {
        {"each word once", {"pz\rpf\rpb\rpl\rpr\r"}, {Word::Stop, Word::Forward, Word::Backward, Word::Left, Word::Right}, 0, 0},
        {"nothing", {""}, {}, 0, 0},
        {"a word split after p", {"p", "l\r"}, {Word::Left}, 0, 0},
        {"a word split before the return", {"pr", "\r"}, {Word::Right}, 0, 0},
        {"one byte per read", {"p", "f", "\r", "p", "b", "\r"}, {Word::Forward, Word::Backward}, 0, 0},
        {"words across reads", {"pl\rp", "l\rpl", "\r"}, {Word::Left, Word::Left, Word::Left}, 0, 0},
        {"an unfinished word waits", {"pl\rpr"}, {Word::Left}, 0, 2},
        {"a p at the end waits", {"pz\rp"}, {Word::Stop}, 0, 1},
        {"garbage before a word", {"xyz", "pz\r"}, {Word::Stop}, 3, 0},
        {"garbage between words", {"pl\r\n\npl\r"}, {Word::Left, Word::Left}, 2, 0},
        {"a line feed instead of the return", {"pl\npr\r"}, {Word::Right}, 3, 0},
        {"unknown command letter", {"px\rpz\r"}, {Word::Stop}, 3, 0},
        {"upper case is not a word", {"PL\rpl\r"}, {Word::Left}, 3, 0},
        {"a repeated p starts again", {"ppl\r"}, {Word::Left}, 1, 0},
        {"a p where the return belongs starts again", {"plpr\r"}, {Word::Right}, 2, 0},
        {"the letter p is no command", {"pp\r"}, {}, 3, 0},
        {"a lone return", {"\r\r\r"}, {}, 3, 0},
        {"nul bytes", {std::string("\0\0pz\r\0", 6)}, {Word::Stop}, 3, 0},
        {"high bytes", {"\xff\x80pf\r\xfe"}, {Word::Forward}, 3, 0},
        {"garbage split across reads", {"pl", "x", "pr\r"}, {Word::Right}, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new decoder for each row, since a half-read word and the garbage count carry over from
        // one feed to the next.
        WordDecoder decoder;
        std::vector<Word> words;
        for (const std::string& bytes : c.reads)
            for (const Word word : decoder.feed(bytes)) words.push_back(word);
        EXPECT_EQ(words, c.words);
        EXPECT_EQ(decoder.garbageBytes(), c.garbage);
        // An unfinished "pr" counts as pending and not as garbage, because a return in the next
        // read would still complete it.
        EXPECT_EQ(decoder.pendingBytes(), c.pending);
    }
}

TEST(WordDecoder, WordNamesAreTheWireLetters) {
    // The names leave out the return that ends each word in the stream.
    const std::pair<Word, const char*> names[] = {
        {Word::Stop, "pz"}, {Word::Forward, "pf"}, {Word::Backward, "pb"}, {Word::Left, "pl"}, {Word::Right, "pr"}};
    for (const auto& [word, name] : names) EXPECT_EQ(sim::wordName(word), name);
}

// Random words with random garbage (free of "p") between them, cut at random
// places: every word comes out, every garbage byte is counted, nothing is lost.
TEST(WordDecoder, RandomStreamsCutAnywhereKeepEveryWordAndCountEveryByte) {
    // The two tables share an index: letter 3 is 'l' and entry 3 is Word::Left. Reordering one
    // without the other breaks the expected words.
    const std::string letters = "zfblr";
    const std::vector<Word> byLetter = {Word::Stop, Word::Forward, Word::Backward, Word::Left, Word::Right};
    // The fixed seed gives the same streams on every run, so a failing round can be repeated.
    std::mt19937 random(20240601);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string stream;
        std::vector<Word> expected;
        std::uint64_t garbage = 0;
        for (int i = 0; i < 50; ++i) {
            const int junk = int(random() % 4);
            for (int j = 0; j < junk; ++j) {
                char byte = char(random() % 256);
                // Three junk bytes could otherwise spell "pl\r", a real word that expected does
                // not hold.
                if (byte == 'p') byte = 'q';
                stream += byte;
                ++garbage;
            }
            const size_t letter = random() % letters.size();
            stream += std::string("p") + letters[letter] + "\r";
            expected.push_back(byLetter[letter]);
        }
        WordDecoder decoder;
        std::vector<Word> words;
        for (size_t at = 0; at < stream.size();) {
            // Pieces are 0 to 6 bytes long, so a cut can fall inside a word and one piece can hold
            // two words. A length of 0 feeds an empty read, and the loop simply draws again.
            const size_t length = std::min(stream.size() - at, size_t(random() % 7));
            for (const Word word : decoder.feed(std::string_view(stream).substr(at, length))) words.push_back(word);
            at += length;
        }
        EXPECT_EQ(words, expected);
        EXPECT_EQ(decoder.garbageBytes(), garbage);
        // Every stream ends with a complete word, so nothing may be left waiting.
        EXPECT_EQ(decoder.pendingBytes(), 0u);
    }
}

// Whatever arrives, each byte ends up in a word, in the garbage count or pending.
TEST(WordDecoder, AnyBytesAreAccountedFor) {
    std::mt19937 random(7);
    // Five of the ten characters are command letters, so about one position in 200 (1/10 * 5/10 *
    // 1/10) starts a whole word. Fully random bytes would hardly ever make one.
    const std::string alphabet = "pzfblr\rxP\n";
    // One decoder lives through all 2000 reads, so words and garbage also run across their
    // borders.
    WordDecoder decoder;
    std::uint64_t fed = 0, words = 0;
    for (int i = 0; i < 2000; ++i) {
        std::string bytes(random() % 9, ' ');
        for (char& byte : bytes) byte = alphabet[random() % alphabet.size()];
        words += decoder.feed(bytes).size();
        fed += bytes.size();
        // Checked after each read, so a failure stops at the read that caused it. After "pl" and
        // then "x" the sum is 0 + 3 + 0 for 3 bytes fed.
        ASSERT_EQ(3 * words + decoder.garbageBytes() + decoder.pendingBytes(), fed);
    }
}

}  // namespace
