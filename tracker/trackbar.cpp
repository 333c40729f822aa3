/*
 * Ties an int to a slider through a callback that writes through the raw pointer, so the int must
 * outlive the trackbar.
 */
#include "trackbar.hpp"

#include "gui.hpp"

namespace {
void storePosition(int position, void* variable) { *static_cast<int*>(variable) = position; }
}  // namespace

void bindTrackbar(const std::string& name, const std::string& window, int* variable, int maximum) {
    const int start = *variable;
    gui::createTrackbar(name, window, maximum, storePosition, variable, start);
    *variable = start;
}
