// The raw console key on Windows: the console call _getch.
#include "console_key.hpp"

#include <conio.h>
#include <io.h>

#include <cstdio>

bool readRawConsoleKey() {
    if (!_isatty(_fileno(stdin))) return false;
    _getch();
    return true;
}
