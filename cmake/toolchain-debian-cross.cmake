# Cross-compiling for a Debian-based board (Raspberry Pi OS) with Debian's cross
# compilers against a target root: a directory holding the target's own
# libraries and headers, made by scripts/cross-build.sh. Included by
# toolchain-<arch>.cmake, which names RT_TARGET_ARCH, RT_TARGET_TRIPLET,
# RT_TARGET_PROCESSOR and RT_TARGET_QEMU.
#
# The root comes from -DRT_TARGET_ROOT=..., else the environment's RT_TARGET_ROOT,
# else the cache folder cross-build.sh uses. Programs built here run on this
# machine under qemu-user with that root as the library prefix, which is how
# CTest runs the tests (CMAKE_CROSSCOMPILING_EMULATOR).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${RT_TARGET_PROCESSOR})

if(NOT RT_TARGET_ROOT)
  if(DEFINED ENV{RT_TARGET_ROOT})
    set(RT_TARGET_ROOT "$ENV{RT_TARGET_ROOT}")
  elseif(DEFINED ENV{RT_CACHE_DIR})
    set(RT_TARGET_ROOT "$ENV{RT_CACHE_DIR}/root-${RT_TARGET_ARCH}")
  elseif(DEFINED ENV{XDG_CACHE_HOME})
    set(RT_TARGET_ROOT "$ENV{XDG_CACHE_HOME}/robot-tracking/root-${RT_TARGET_ARCH}")
  else()
    set(RT_TARGET_ROOT "$ENV{HOME}/.cache/robot-tracking/root-${RT_TARGET_ARCH}")
  endif()
endif()
set(RT_TARGET_ROOT "${RT_TARGET_ROOT}" CACHE PATH "Target root of the ${RT_TARGET_ARCH} build (scripts/cross-build.sh makes it)")
if(NOT EXISTS "${RT_TARGET_ROOT}/usr/include")
  message(FATAL_ERROR "no ${RT_TARGET_ARCH} target root at ${RT_TARGET_ROOT}: scripts/cross-build.sh ${RT_TARGET_ARCH} makes one")
endif()
# try_compile projects read this file again and must see the same root.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES RT_TARGET_ARCH RT_TARGET_TRIPLET RT_TARGET_ROOT)

set(CMAKE_C_COMPILER ${RT_TARGET_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${RT_TARGET_TRIPLET}-g++)
set(CMAKE_SYSROOT "${RT_TARGET_ROOT}")
set(CMAKE_LIBRARY_ARCHITECTURE ${RT_TARGET_TRIPLET})

# Libraries, headers and CMake packages from the target root only; programs
# (ffmpeg, pkg-config, the AVR compiler) from this machine.
set(CMAKE_FIND_ROOT_PATH "${RT_TARGET_ROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the target's .pc files and prefixes their paths with the root.
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${RT_TARGET_ROOT}")
set(ENV{PKG_CONFIG_LIBDIR}
    "${RT_TARGET_ROOT}/usr/lib/${RT_TARGET_TRIPLET}/pkgconfig:${RT_TARGET_ROOT}/usr/lib/pkgconfig:${RT_TARGET_ROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# The root's libraries sit where the target's loader looks for them; qemu-user
# finds them there with -L (the root as prefix of every absolute path). Qt's
# look for its plugins does not go through that prefix, so it is told the path.
set(CMAKE_CROSSCOMPILING_EMULATOR ${RT_TARGET_QEMU} -L "${RT_TARGET_ROOT}"
    -E "QT_PLUGIN_PATH=${RT_TARGET_ROOT}/usr/lib/${RT_TARGET_TRIPLET}/qt5/plugins")
