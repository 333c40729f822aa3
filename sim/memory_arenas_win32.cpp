#include "memory_arenas.hpp"

namespace sim {

// The Windows C runtime allocates from the process heap: no arenas to limit.
void shareOneMemoryArena() {}

}  // namespace sim
