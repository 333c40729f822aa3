# Cross-compiling for 64-bit Windows with Debian's MinGW-w64, posix thread model
# (std::thread). RT_WINDOWS_PREFIX names the folder that scripts/windows-deps.sh
# filled with OpenCV, FFmpeg and the rest, built for this target:
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake -DRT_WINDOWS_PREFIX=<prefix> ...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(RT_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${RT_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RT_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${RT_MINGW_TRIPLET}-windres)

set(RT_WINDOWS_PREFIX "" CACHE PATH "Folder with the Windows builds of the dependencies")
# try_compile projects read this file again; they need the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES RT_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${RT_MINGW_TRIPLET} ${RT_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)   # build tools run here
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)    # libraries, headers and packages only for the target
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees only the target's .pc files, never the host's.
if(RT_WINDOWS_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} "${RT_WINDOWS_PREFIX}/lib/pkgconfig:/usr/${RT_MINGW_TRIPLET}/lib/pkgconfig")
else()
  set(ENV{PKG_CONFIG_LIBDIR} "/usr/${RT_MINGW_TRIPLET}/lib/pkgconfig")
endif()
set(ENV{PKG_CONFIG_PATH} "")

# Programs built here (tests, generators) run under Wine. Debian's wine64 package
# keeps its loader out of PATH; the loader itself avoids the wrapper's wine32 notice.
find_program(RT_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(RT_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${RT_WINE})
endif()
