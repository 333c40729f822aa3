// The raw console key on POSIX terminals: switched out of line mode with termios
// for one read.
#include "console_key.hpp"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <limits>

namespace {

// From a pipe or a file there is no key to press: the byte after the line
// that held the menu choice stands for it.
void waitInputByte() {
    std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    std::cin.get();
}

}  // namespace

void waitConsoleKey() {
    termios saved{};
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved) != 0) {
        waitInputByte();
        return;
    }
    // Without ISIG, Ctrl-C is a key like any other (as with _getch), so the
    // terminal is always restored before the program ends.
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
        waitInputByte();
        return;
    }
    char key = 0;
    while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}
