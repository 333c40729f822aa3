// The raw console key on POSIX terminals: switched out of line mode with termios
// for one read.
#include "console_key.hpp"

#include <termios.h>
#include <unistd.h>

#include <cerrno>

bool readRawConsoleKey() {
    termios saved{};
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved) != 0) return false;
    // Without ISIG, Ctrl-C is a key like any other (as with _getch), so the
    // terminal is always restored before the program ends.
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return false;
    char key = 0;
    while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return true;
}
