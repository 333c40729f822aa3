# The Debian packages of a cross build (cmake/toolchain-<arch>.cmake): for the
# target's architecture, with the dependencies dpkg-shlibdeps finds in the target
# root: its libraries (-l), their packages and symbols files in the package
# database scripts/cross-build.sh made there, and the target's objdump.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${RT_TARGET_ARCH})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    "${RT_TARGET_ROOT}/lib/${RT_TARGET_TRIPLET}" "${RT_TARGET_ROOT}/usr/lib/${RT_TARGET_TRIPLET}")
set(rt_cpack_environment "${CMAKE_BINARY_DIR}/CPackCrossEnvironment.cmake")
file(WRITE "${rt_cpack_environment}"
     "set(ENV{DPKG_ADMINDIR} \"${RT_TARGET_ROOT}/var/lib/dpkg-shlibdeps\")\n"
     "set(ENV{DEB_HOST_ARCH} \"${RT_TARGET_ARCH}\")\n")
set(CPACK_PROJECT_CONFIG_FILE "${rt_cpack_environment}")
