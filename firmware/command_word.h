/* The robot's command words, read one byte at a time.
 *
 * A word is three bytes: 'p', a command letter, and a carriage return
 * ("pf\r" forward). The parser knows nothing of the board: the firmware feeds
 * it the bytes of its serial port, the host-side tests the bytes of a table,
 * and a Wi-Fi board could feed it the bytes of a TCP connection.
 */
#ifndef COMMAND_WORD_H
#define COMMAND_WORD_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** What a whole word asks for; COMMAND_NONE while no known word is complete. */
enum command {
    COMMAND_NONE = 0,
    COMMAND_STOP,     /* "pz\r" */
    COMMAND_FORWARD,  /* "pf\r" */
    COMMAND_BACKWARD, /* "pb\r" */
    COMMAND_LEFT,     /* "pl\r" turn left in place */
    COMMAND_RIGHT     /* "pr\r" turn right in place */
};

/** How much of a word has been read; zero-initialised means "between words". */
struct word_parser {
    uint8_t state;
    uint8_t letter;
};

/** Forgets a partly read word, e.g. after a byte was lost on the line. */
void word_parser_reset(struct word_parser *parser);

/** Takes the next byte of the stream. Returns the command of the word this
 *  byte completes, or COMMAND_NONE. A 'p' always starts a new word, so the
 *  parser is back in step one byte after any garbage; an unknown letter or a
 *  broken word gives nothing. */
enum command word_parser_feed(struct word_parser *parser, uint8_t byte);

#ifdef __cplusplus
}
#endif

#endif
