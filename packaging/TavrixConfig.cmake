# SPDX-License-Identifier: MIT
# find_package(Tavrix CONFIG): the imported target Tavrix::tavrix, the shared
# library Tavrix.xll with the folder of tavrix.h (and tavrix_operations.def) as
# its include folder; on Windows with the MinGW import library libtavrix.dll.a.
#
#   find_package(Tavrix 1.0 CONFIG REQUIRED)
#   target_link_libraries(my_program PRIVATE Tavrix::tavrix)
#
# Programs linked this way get CMake's build run path to the library's folder;
# an installed program of yours needs its own INSTALL_RPATH (or the library on
# the loader's path, as with the Debian package's /usr/lib).
include("${CMAKE_CURRENT_LIST_DIR}/TavrixTargets.cmake")
