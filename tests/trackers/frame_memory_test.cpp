/*
 * Checks through glibc's allocator counters that, after keepFreedBuffers, a picture-sized buffer
 * comes from the heap and remains there as free memory once released.
 */
#include "frame_memory.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// 1,228,800 bytes, well above glibc's default mmap threshold of 128 KiB.
constexpr std::size_t kPicture = 640 * 480 * 4;  // a 640 x 480 picture of floats

// A sanitizer's allocator stands in for glibc's malloc, which mallinfo2 describes.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kGlibcAllocator = false;
#else
constexpr bool kGlibcAllocator = true;
#endif

#ifdef __GLIBC__
TEST(FrameMemory, APictureSizedBufferComesFromTheHeapAndStaysThereWhenFreed) {
    if (!kGlibcAllocator) GTEST_SKIP() << "a sanitizer's allocator replaces glibc's malloc in this build";
    // Has to come before the allocation, whose placement malloc decides at once.
    frame_memory::keepFreedBuffers();
    const struct mallinfo2 before = mallinfo2();
    void* buffer = std::malloc(kPicture);
    ASSERT_NE(buffer, nullptr);
    const struct mallinfo2 held = mallinfo2();
    // hblks counts separately mapped blocks, fordblks the free bytes in the heap.
    EXPECT_EQ(held.hblks, before.hblks) << "mapped on its own, given back to the kernel when freed";
    std::free(buffer);
    const struct mallinfo2 after = mallinfo2();
    EXPECT_GE(after.fordblks, kPicture) << "the freed buffer was trimmed off the heap";
}
#else
TEST(FrameMemory, DoesNothingWithoutGlibc) { frame_memory::keepFreedBuffers(); }
#endif

}  // namespace
