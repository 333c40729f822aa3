# Raspberry Pi OS 64-bit (Debian 12 arm64): cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-arm64.cmake
set(RT_TARGET_ARCH arm64)
set(RT_TARGET_TRIPLET aarch64-linux-gnu)
set(RT_TARGET_PROCESSOR aarch64)
set(RT_TARGET_QEMU qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-debian-cross.cmake)
