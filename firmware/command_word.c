/*
 * Recognises command words with a small state machine whose whole progress lives in the caller's
 * struct, so separate streams can be parsed side by side.
 */
#include "command_word.h"

enum {
    /* Must stay 0, so that a zero-initialised parser starts here without a reset. */
    WAITING_FOR_P = 0,  /* between words */
    WAITING_FOR_LETTER,
    WAITING_FOR_RETURN
};

static enum command command_of(uint8_t letter)
{
    switch (letter) {
    case 'z': return COMMAND_STOP;
    case 'f': return COMMAND_FORWARD;
    case 'b': return COMMAND_BACKWARD;
    case 'l': return COMMAND_LEFT;
    case 'r': return COMMAND_RIGHT;
    default: return COMMAND_NONE;
    }
}

void word_parser_reset(struct word_parser *parser)
{
    parser->state = WAITING_FOR_P;
    parser->letter = 0;
}

enum command word_parser_feed(struct word_parser *parser, uint8_t byte)
{
    /* Tested before the state, so "ppf\r" still gives forward, and 'p' can never serve as a
       command letter. */
    if (byte == 'p') {
        parser->state = WAITING_FOR_LETTER;
        return COMMAND_NONE;
    }
    switch (parser->state) {
    case WAITING_FOR_LETTER:
        parser->letter = byte;
        parser->state = WAITING_FOR_RETURN;
        return COMMAND_NONE;
    case WAITING_FOR_RETURN: {
        /* Any byte ends the word here: in "pfx\r" the 'x' drops it, and the return then arrives
           between words and gives nothing. */
        const enum command command = byte == '\r' ? command_of(parser->letter) : COMMAND_NONE;
        word_parser_reset(parser);
        return command;
    }
    default:
        return COMMAND_NONE;
    }
}
