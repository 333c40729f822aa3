#pragma once
// How the C library's allocator treats the picture-sized buffers that OpenCV's calls
// take and give back on every frame. Each system's variant lives in a file of its own
// (frame_memory_posix.cpp, frame_memory_win32.cpp).

#include <cstddef>

namespace frame_memory {

/// Freed memory up to this much stays with the process for the next frame.
inline constexpr std::size_t kKeptBytes = 32u << 20;  // glibc's largest mmap threshold

/// glibc gives a freed buffer above its mmap threshold back to the kernel at once, and
/// trims the heap's free top above its trim threshold. HoughCircles, Canny and
/// adaptiveThreshold take picture-sized buffers on every call, so every frame paid the
/// page faults for them afresh (about two thirds of HoughCircles' time at 640 x 480).
/// With both thresholds at kKeptBytes such buffers come from the heap and stay there.
/// Called once at start; where the C library has no such settings it does nothing.
void keepFreedBuffers();

}  // namespace frame_memory
