# FFmpeg for OpenCV's videoio when the target is Windows: OpenCV's CMake asks
# pkg-config only on other systems, so this module asks it instead (the
# toolchain file points pkg-config at the target's prefix). Sets what OpenCV's
# detect_ffmpeg.cmake reads: FFMPEG_FOUND, FFMPEG_INCLUDE_DIRS, FFMPEG_LIBRARIES
# and FFMPEG_<library>_VERSION.
find_package(PkgConfig REQUIRED)
set(FFMPEG_INCLUDE_DIRS "")
set(FFMPEG_LIBRARIES "")
set(_ffmpeg_missing "")
foreach(_ffmpeg_library libavcodec libavformat libavutil libswscale)
  pkg_check_modules(FFMPEG_${_ffmpeg_library} QUIET ${_ffmpeg_library})
  if(FFMPEG_${_ffmpeg_library}_FOUND)
    list(APPEND FFMPEG_INCLUDE_DIRS ${FFMPEG_${_ffmpeg_library}_INCLUDE_DIRS})
    list(APPEND FFMPEG_LIBRARIES ${FFMPEG_${_ffmpeg_library}_LINK_LIBRARIES})
  else()
    list(APPEND _ffmpeg_missing ${_ffmpeg_library})
  endif()
endforeach()
list(REMOVE_DUPLICATES FFMPEG_INCLUDE_DIRS)
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(FFMPEG REQUIRED_VARS FFMPEG_libavcodec_FOUND FFMPEG_libavformat_FOUND
                                  FFMPEG_libavutil_FOUND FFMPEG_libswscale_FOUND
                                  VERSION_VAR FFMPEG_libavformat_VERSION)
unset(_ffmpeg_missing)
unset(_ffmpeg_library)
