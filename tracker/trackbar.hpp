#pragma once
#include <string>

/// Creates a trackbar that keeps *variable equal to its slider position, starting
/// at the variable's current value. Binds through a change callback instead of a
/// value pointer, which OpenCV 4 reports as deprecated on the console.
void bindTrackbar(const std::string& name, const std::string& window, int* variable, int maximum);
