#include "memory_arenas.hpp"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace sim {

#ifdef __GLIBC__
namespace {
constexpr int kMallocArenas = 1;
}  // namespace

void shareOneMemoryArena() { mallopt(M_ARENA_MAX, kMallocArenas); }
#else
void shareOneMemoryArena() {}  // a C library other than glibc keeps its own ways
#endif

}  // namespace sim
