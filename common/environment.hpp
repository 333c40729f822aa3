#pragma once
// Setting a variable of this process's environment, for the libraries that take
// their options from it (FFmpeg's log level, OpenCV's capture options). Each
// system's variant lives in a file of its own (environment_posix.cpp,
// environment_win32.cpp).

namespace environment {

/// Sets name to value; with keepExisting, a variable that is already set stays as it is.
void setVariable(const char* name, const char* value, bool keepExisting);

/// Removes name from the environment; nothing happens when it is not set.
void unsetVariable(const char* name);

}  // namespace environment
