#include "environment.hpp"

#include <cstdlib>

namespace environment {

// The C runtime's copy of the environment is the one the libraries' getenv reads.
void setVariable(const char* name, const char* value, bool keepExisting) {
    if (keepExisting && std::getenv(name) != nullptr) return;
    ::_putenv_s(name, value);
}

// An empty value removes the variable.
void unsetVariable(const char* name) { ::_putenv_s(name, ""); }

}  // namespace environment
