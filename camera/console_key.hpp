#pragma once
// One key press on the console, for a message the user has to see before the
// program ends.

/// Waits for one key press on the console, read without echo and without
/// waiting for Enter; the terminal is left as it was found. When standard input
/// is not a terminal, the first byte after the current input line counts as the
/// key, and so does end of input.
void waitConsoleKey();
