# The Windows build's unit tests, under Wine (CMAKE_CROSSCOMPILING_EMULATOR, set
# by the toolchain file). Each test binary is one ctest test that runs all of its
# cases in one Wine process: listing the cases first would start Wine once more
# per binary, at build time, without the prefix below. The tests share a Wine
# prefix that the run makes (fixture wine.prefix: wineboot, windows on Wine's
# null display driver, as QT_QPA_PLATFORM=offscreen does natively) and removes
# (wine.cleanup: its wineserver stopped, the folder deleted).
include(${PROJECT_SOURCE_DIR}/cmake/windows-runtime.cmake)
set(RT_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
# For scripts that start this build's programs under Wine (scripts/test-windows.sh).
file(WRITE ${CMAKE_BINARY_DIR}/wine-environment.sh "export WINEPATH='${RT_WINEPATH}' WINEDEBUG=-all\n")
set(wine_prefix_script ${CMAKE_CURRENT_LIST_DIR}/wine_prefix.sh)
add_test(NAME wine.prefix COMMAND sh ${wine_prefix_script} make ${RT_WINE_PREFIX})
add_test(NAME wine.cleanup COMMAND sh ${wine_prefix_script} remove ${RT_WINE_PREFIX})
set_tests_properties(wine.prefix PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 120 LABELS wine)
set_tests_properties(wine.cleanup PROPERTIES FIXTURES_CLEANUP wine_prefix TIMEOUT 60 LABELS wine)

# rt_unit_tests(NAME SOURCES ... LIBS ... [TIMEOUT s]): a test binary run whole under Wine.
function(rt_unit_tests name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  # A crash fails the test whatever the exit code: Wine ends a program whose thread
  # crashed as it exited with that thread's exit code, often 0.
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine_prefix TIMEOUT ${ARG_TIMEOUT} LABELS wine
    ENVIRONMENT "WINEPREFIX=${RT_WINE_PREFIX};WINEDEBUG=-all;WINEPATH=${RT_WINEPATH}"
    FAIL_REGULAR_EXPRESSION "wine: Unhandled")
endfunction()

# The process tests are native programs that start this build's programs
# (scripts/test-windows.sh); here their targets exist only so that the folders'
# lists read the same, and are never built.
function(rt_process_tests name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;PROGRAMS" ${ARGN})
  add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
endfunction()

# Labels name cases of a binary; here each binary is one test, so there is nothing to label.
function(rt_label_tests target label)
endfunction()
