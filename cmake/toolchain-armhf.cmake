# Raspberry Pi OS 32-bit (Debian 12 armhf): cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-armhf.cmake
set(RT_TARGET_ARCH armhf)
set(RT_TARGET_TRIPLET arm-linux-gnueabihf)
set(RT_TARGET_PROCESSOR arm)
set(RT_TARGET_QEMU qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-debian-cross.cmake)
