#include "frame_memory.hpp"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace frame_memory {

#ifdef __GLIBC__
void keepFreedBuffers() {
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kKeptBytes));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(kKeptBytes));
}
#else
void keepFreedBuffers() {}  // a C library other than glibc keeps its own ways
#endif

}  // namespace frame_memory
