# Where a Windows build's programs find the DLLs they load, outside the build:
# the dependency prefix (OpenCV, FFmpeg, libjpeg, ...) and the MinGW runtime
# (libstdc++, libgcc_s, libwinpthread, libgomp). Sets
#   RT_WINDOWS_DLL_DIRS  those folders (host paths)
#   RT_WINEPATH          one folder for Wine's WINEPATH (its Z: drive), that holds a
#                        link to each of their DLLs: a single folder keeps the ';'
#                        of a Windows path list out of CMake's lists
set(RT_WINDOWS_DLL_DIRS "")
if(RT_WINDOWS_PREFIX)
  file(GLOB_RECURSE prefix_dlls ${RT_WINDOWS_PREFIX}/*.dll)
  foreach(dll ${prefix_dlls})
    get_filename_component(dir ${dll} DIRECTORY)
    list(APPEND RT_WINDOWS_DLL_DIRS ${dir})
  endforeach()
endif()
foreach(runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll libgomp-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
                  OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(IS_ABSOLUTE "${found}" AND EXISTS "${found}")
    get_filename_component(dir ${found} DIRECTORY)
    get_filename_component(dir ${dir} REALPATH)
    list(APPEND RT_WINDOWS_DLL_DIRS ${dir})
  endif()
endforeach()
list(REMOVE_DUPLICATES RT_WINDOWS_DLL_DIRS)

set(dll_links ${CMAKE_BINARY_DIR}/wine-dlls)
file(REMOVE_RECURSE ${dll_links})
file(MAKE_DIRECTORY ${dll_links})
foreach(dir ${RT_WINDOWS_DLL_DIRS})
  file(GLOB dlls ${dir}/*.dll)
  foreach(dll ${dlls})
    get_filename_component(name ${dll} NAME)
    if(NOT EXISTS ${dll_links}/${name})
      file(CREATE_LINK ${dll} ${dll_links}/${name} SYMBOLIC)
    endif()
  endforeach()
endforeach()
string(REPLACE "/" "\\" RT_WINEPATH "Z:${dll_links}")
