#include "frame_memory.hpp"

namespace frame_memory {

void keepFreedBuffers() {}  // the C runtime of Windows has no such settings

}  // namespace frame_memory
