#pragma once
// The robot controller's wire format: three-byte command words ("p", a command
// letter, carriage return), decoded from a byte stream that may hold anything.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace sim {

enum class Word { Stop, Forward, Backward, Left, Right };

/// The two-letter name of a word as it is written in the log: "pz", "pf", "pb", "pl", "pr".
std::string_view wordName(Word word);

/// Turns a byte stream into words. Pure: no I/O, no clock, any input is valid.
/// Bytes that do not form a word are skipped and counted, and decoding picks up
/// again at the next "p"; a word split across feeds is still one word.
class WordDecoder {
public:
    /// Decodes bytes, continuing any word that the previous feed left unfinished.
    /// Returns the words completed by these bytes, in order.
    std::vector<Word> feed(std::string_view bytes);

    /// Bytes skipped so far because they did not belong to a word.
    std::uint64_t garbageBytes() const { return garbage_; }
    /// Bytes of an unfinished word held for the next feed (0, 1 or 2).
    std::size_t pendingBytes() const { return pending_; }

private:
    void skipPending();

    char command_ = 0;       // the command letter, once seen
    std::size_t pending_ = 0;
    std::uint64_t garbage_ = 0;
};

}  // namespace sim
