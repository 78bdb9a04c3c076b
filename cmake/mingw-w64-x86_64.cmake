# SPDX-License-Identifier: MIT
# Cross-build for 64-bit Windows on x86-64 with Debian's MinGW-w64, posix
# threading model:
#   apt-get install -y g++-mingw-w64-x86-64-posix wine64
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# Every binary is linked self-contained: libgcc, libstdc++ and winpthread
# statically, so that only DLLs that Windows itself ships are imported.
# Programs built here run on Linux through Wine (CMAKE_CROSSCOMPILING_EMULATOR),
# which is how CTest runs the Windows tests.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TAVRIX_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TAVRIX_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TAVRIX_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TAVRIX_MINGW_TRIPLET}-windres)

# Libraries and headers from the MinGW sysroot only; programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${TAVRIX_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# printf and friends from MinGW-w64's own C99 implementation, not msvcrt.dll's
# (which knows no %zu and prints infinities as 1.#INF): the same conversions as
# on Linux, in C as in C++ (libstdc++ asks for it too, but only for C++).
set(CMAKE_C_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1")
set(CMAKE_CXX_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1")

set(TAVRIX_MINGW_STATIC_RUNTIME "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${TAVRIX_MINGW_STATIC_RUNTIME}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${TAVRIX_MINGW_STATIC_RUNTIME}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${TAVRIX_MINGW_STATIC_RUNTIME}")

# Wine's own messages off; the Wine prefix is the caller's (WINEPREFIX, or
# ~/.wine when unset). CMake and CTest start programs through run_under_wine.sh,
# which retries a start that Wine itself failed; the test scripts that start
# programs on their own get the plain command, TAVRIX_WINE_COMMAND.
find_program(TAVRIX_WINE NAMES wine wine64)
if(TAVRIX_WINE)
  set(TAVRIX_WINE_COMMAND env WINEDEBUG=-all ${TAVRIX_WINE})
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/run_under_wine.sh ${TAVRIX_WINE})
endif()
