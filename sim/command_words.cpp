/*
 * Decodes controller bytes with a small state machine: pending_ counts the bytes of the current
 * word already accepted, and it and command_ outlive each feed call.
 */
#include "command_words.hpp"

#include <optional>

namespace sim {
namespace {

constexpr char kWordStart = 'p';
constexpr char kWordEnd = '\r';

std::optional<Word> wordForLetter(char letter) {
    switch (letter) {
        case 'z': return Word::Stop;
        case 'f': return Word::Forward;
        case 'b': return Word::Backward;
        case 'l': return Word::Left;
        case 'r': return Word::Right;
        default: return std::nullopt;
    }
}

}  // namespace

std::string_view wordName(Word word) {
    switch (word) {
        case Word::Stop: return "pz";
        case Word::Forward: return "pf";
        case Word::Backward: return "pb";
        case Word::Left: return "pl";
        case Word::Right: return "pr";
    }
    // Reached only by a value outside the enumerators.
    return "p?";
}

void WordDecoder::skipPending() {
    // Must add the count before zeroing it, or the dropped bytes go missing from the garbage
    // total.
    garbage_ += pending_;
    pending_ = 0;
}

std::vector<Word> WordDecoder::feed(std::string_view bytes) {
    std::vector<Word> words;
    for (const char byte : bytes) {
        // "ppf\r" drops the first p (garbage 1), restarts on the second and yields Forward.
        if (pending_ == 1 && !wordForLetter(byte)) skipPending();
        if (pending_ == 2 && byte != kWordEnd) skipPending();

        // A byte that broke a word is looked at again as a possible start.
        switch (pending_) {
            case 0:
                if (byte == kWordStart)
                    pending_ = 1;
                else
                    ++garbage_;
                break;
            case 1:
                command_ = byte;
                pending_ = 2;
                break;
            default:
                // The optional holds a value here, because a letter reaches command_ only after
                // passing the wordForLetter check above.
                words.push_back(*wordForLetter(command_));
                pending_ = 0;
                break;
        }
    }
    return words;
}

}  // namespace sim
