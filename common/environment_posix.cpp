/*
 * Edits the process environment through POSIX setenv and unsetenv.
 */
#include "environment.hpp"

#include <cstdlib>

namespace environment {

// keepExisting is inverted because setenv's third argument means overwrite.
void setVariable(const char* name, const char* value, bool keepExisting) {
    ::setenv(name, value, keepExisting ? 0 : 1);
}

void unsetVariable(const char* name) { ::unsetenv(name); }

}  // namespace environment
