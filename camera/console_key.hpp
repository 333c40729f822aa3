#pragma once
// One key press on the console, for a message the user has to see before the
// program ends.

/// Waits for one key press on the console, read without echo and without
/// waiting for Enter; the terminal is left as it was found. When standard input
/// is not a terminal, the first byte after the current input line counts as the
/// key, and so does end of input.
void waitConsoleKey();

/// Reads one key straight from the console, without echo and without waiting
/// for Enter, and leaves the terminal as it was found; false, having read
/// nothing, when standard input is no terminal (or cannot be switched). Each
/// system's variant lives in a file of its own (console_key_posix.cpp,
/// console_key_win32.cpp); waitConsoleKey falls back on the input line.
bool readRawConsoleKey();
