# Debian packages, made in the build folder by `cpack -G DEB`:
#   robot-tracking   the programs, the demos' sample pictures, the README and docs/
#   librtsurf1       the SURF shared library
#   librtsurf-dev    its headers, static library, CMake package and pkg-config file
#   python3-rtsurf   the rtsurf Python module on librtsurf1, for the Python it was built for
# The run-time dependencies are what dpkg-shlibdeps finds the binaries linked
# against: OpenCV's libraries (and through libopencv-highgui, Qt), the OpenMP
# runtime (libgomp1) and cpp-httplib's compiled part (libcpp-httplib0.11 on Debian 12,
# libcpp-httplib0.18 on Debian 13).
# Recommended: GStreamer's base plugins (videoconvert, which every pipeline as
# the camera goes through), and on the ARM boards libcamerasrc, the element
# behind CAMERA_ADDRESS=libcamera for a Raspberry Pi's camera module (an amd64
# machine has no such module; its webcams are opened by index).
set(RT_PACKAGE_MAINTAINER "Robot tracking maintainers <maintainers@robot-tracking.invalid>"
    CACHE STRING "Maintainer field of the Debian packages")

set(CPACK_PACKAGE_NAME robot-tracking)
set(CPACK_PACKAGE_VENDOR "Robot tracking toolkit")
set(CPACK_PACKAGE_CONTACT "${RT_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The Debian release the packages are built for, in their version
# (1.0.0-1+deb13): the Depends that dpkg-shlibdeps finds are that release's, two
# releases' packages never share a version, and a newer release's sorts newer.
# A cross build names it (scripts/cross-build.sh); a native one is for this machine's.
set(RT_DEBIAN_VERSION "" CACHE STRING "Debian release number the packages are for (default: this machine's)")
if(NOT RT_DEBIAN_VERSION AND NOT CMAKE_CROSSCOMPILING AND EXISTS /etc/os-release)
  file(STRINGS /etc/os-release version_id REGEX "^VERSION_ID=")
  string(REGEX MATCH "[0-9]+" machine_release "${version_id}")
  set(RT_DEBIAN_VERSION "${machine_release}" CACHE STRING "Debian release number the packages are for" FORCE)
endif()
if(RT_DEBIAN_VERSION)
  set(CPACK_DEBIAN_PACKAGE_RELEASE "1+deb${RT_DEBIAN_VERSION}")
endif()
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL programs surf_runtime surf_dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)  # so what is built against librtsurf1 depends on it
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME robot-tracking)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION science)
if(CMAKE_CROSSCOMPILING AND RT_TARGET_ARCH)
  set(rt_deb_arch ${RT_TARGET_ARCH})
else()
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE rt_deb_arch OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET)
endif()
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_RECOMMENDS "gstreamer1.0-plugins-base")
if(rt_deb_arch STREQUAL "arm64" OR rt_deb_arch STREQUAL "armhf")
  string(APPEND CPACK_DEBIAN_PROGRAMS_PACKAGE_RECOMMENDS ", gstreamer1.0-libcamera")
endif()
set(CPACK_COMPONENT_PROGRAMS_DESCRIPTION
    "camera robot tracking and image-processing demos on OpenCV\nrobot_tracker steers a robot towards a target seen by a network camera with one of six methods; camera_tool views and records cameras; gray_demo, invert_demo, hue_mask_demo and threshold_demo show image operations; robot_sim simulates the camera and the robot.")

set(CPACK_DEBIAN_SURF_RUNTIME_PACKAGE_NAME librtsurf1)
set(CPACK_DEBIAN_SURF_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_SURF_RUNTIME_DESCRIPTION
    "SURF features as a cv::Feature2D for stock OpenCV: shared library\nSURF keypoints and descriptors (Bay et al.) that work with Debian's OpenCV, which has no xfeatures2d.")

set(CPACK_DEBIAN_SURF_DEV_PACKAGE_NAME librtsurf-dev)
set(CPACK_DEBIAN_SURF_DEV_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_SURF_DEV_DEPENDS surf_runtime)
# Its public header includes OpenCV's, and its CMake package finds OpenCV's.
set(CPACK_DEBIAN_SURF_DEV_PACKAGE_DEPENDS "libopencv-dev")
set(CPACK_COMPONENT_SURF_DEV_DESCRIPTION
    "SURF features as a cv::Feature2D for stock OpenCV: development files\nHeaders, static library, CMake package (find_package(RtSurf)) and pkg-config file (rtsurf).")

if(CMAKE_CROSSCOMPILING AND RT_TARGET_ROOT)
  include(${CMAKE_CURRENT_LIST_DIR}/packaging-cross.cmake)
endif()

if(TARGET rtsurf_python)
  list(APPEND CPACK_COMPONENTS_ALL python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-rtsurf)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_COMPONENT_PYTHON_DEPENDS surf_runtime)
  # The extension is built for one Python version (its file name says which);
  # numpy carries its arrays and cv2 its keypoints.
  string(REGEX MATCH "^[0-9]+" python_major "${RT_PYTHON_VERSION}")
  string(REGEX MATCH "[0-9]+$" python_minor "${RT_PYTHON_VERSION}")
  math(EXPR python_next_minor "${python_minor} + 1")
  # dpkg-shlibdeps finds librtsurf.so.1 in the build tree, but no package of it
  # there: that dependency is librtsurf1 itself, of this version.
  list(APPEND CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/features)
  # cv2 too: the keypoints are cv2.KeyPoint, and the module does not import without it.
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
      "python3 (>= ${RT_PYTHON_VERSION}~), python3 (<< ${python_major}.${python_next_minor}), python3-numpy, python3-opencv")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/python/debian/prerm)
  set(CPACK_COMPONENT_PYTHON_DESCRIPTION
      "SURF features for OpenCV's Python (import rtsurf)\nrtsurf.SURF_create with the names and defaults of cv2.xfeatures2d.SURF_create, which Debian's python3-opencv lacks; keypoints are cv2.KeyPoint, descriptors numpy arrays.")
endif()

include(CPack)
