# The Windows zip, made in the build folder by `cpack -G ZIP`:
#   robot-tracking-VERSION-win64.zip  the programs, the SURF DLL, every DLL they
#   load that Windows does not bring (OpenCV, FFmpeg, libjpeg, libpng, zlib, the
#   MinGW runtime), the sample pictures, the README and docs/, in one folder.
include(${PROJECT_SOURCE_DIR}/cmake/windows-runtime.cmake)

# At install time, the DLLs the installed programs load, found by walking their
# import tables through RT_WINDOWS_DLL_DIRS; a DLL found in none is the system's.
find_program(RT_MINGW_OBJDUMP NAMES x86_64-w64-mingw32-objdump objdump REQUIRED)
find_program(RT_MINGW_STRIP NAMES x86_64-w64-mingw32-strip strip REQUIRED)
install(CODE "
  set(RT_OBJDUMP \"${RT_MINGW_OBJDUMP}\")
  set(RT_STRIP \"${RT_MINGW_STRIP}\")
  set(RT_DLL_DIRS \"${RT_WINDOWS_DLL_DIRS}\")
  set(RT_DESTINATION \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/windows-copy-dlls.cmake\")
" COMPONENT programs)

set(CPACK_PACKAGE_NAME robot-tracking)
set(CPACK_PACKAGE_VENDOR "Robot tracking toolkit")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME win64)
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES ON)
# What a user runs; the SURF library's headers and import library (surf_dev) stay out.
set(CPACK_COMPONENTS_ALL programs surf_runtime)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)  # one zip
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)    # that unpacks into a folder of its own
include(CPack)
