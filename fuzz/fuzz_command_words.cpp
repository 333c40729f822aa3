// Any byte stream on the controller port, cut into feeds anywhere: the decoder
// must account for every byte and find the same words however the stream is cut.

#include "command_words.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kWordLength = 3;

[[noreturn]] void fail() { std::abort(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte chooses where the stream is cut, the rest is the stream.
    const unsigned cutSeed = data[0];
    const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);

    sim::WordDecoder whole;
    const std::vector<sim::Word> expected = whole.feed(stream);

    sim::WordDecoder pieces;
    std::vector<sim::Word> found;
    std::size_t offset = 0;
    unsigned cut = cutSeed;
    while (offset < stream.size()) {
        const std::size_t length = std::min<std::size_t>(cut % 7 + 1, stream.size() - offset);
        for (const sim::Word word : pieces.feed(stream.substr(offset, length))) found.push_back(word);
        offset += length;
        cut = cut * 1103515245u + 12345u;
    }

    if (found != expected) fail();
    if (pieces.garbageBytes() != whole.garbageBytes() || pieces.pendingBytes() != whole.pendingBytes()) fail();
    if (whole.pendingBytes() > kWordLength - 1) fail();
    // Every byte is in a word, skipped as garbage, or held for the next feed.
    if (expected.size() * kWordLength + whole.garbageBytes() + whole.pendingBytes() != stream.size()) fail();
    for (const sim::Word word : expected)
        if (sim::wordName(word).size() != 2) fail();
    return 0;
}
