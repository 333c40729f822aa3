#pragma once
// How the C library's allocator serves the simulator's threads. Each system's
// variant lives in a file of its own (memory_arenas_posix.cpp,
// memory_arenas_win32.cpp).

namespace sim {

/// glibc gives threads that allocate at once arenas of their own; with the
/// server's threads handling pictures and page requests of changing sizes, the
/// resident memory kept growing (by some 2.5 MB in half an hour, with a tracker
/// and the page open). One shared arena keeps it flat. Called before any thread
/// starts; where the C library has no such arenas it does nothing.
void shareOneMemoryArena();

}  // namespace sim
