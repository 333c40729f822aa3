#include "console_key.hpp"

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
    if (!readRawConsoleKey()) waitInputByte();
}
