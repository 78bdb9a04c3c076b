#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Cross-builds everything for 64-bit Windows with MinGW-w64 (Tavrix.xll,
# tavrix_timing.exe, tavrix_in_gnuplot.dll and the Windows test programs) and
# runs the Windows tests under Wine through CTest. Installs the toolchain, Wine
# and what the build needs when they are missing (apt-get, as root).
#
# Folders (TAVRIX_WINDOWS_BUILD_DIR, default build-windows):
#   build-windows             the cross build; its tests run here
#   build-windows-googletest  GoogleTest built with the MinGW toolchain
#   build-windows-linux       the Linux build of the same sources, which the
#                             timing tests' report model calls and compares with
#   build-windows-dist        scripts/dist_windows.sh's build of the zip
# Wine runs in a fresh prefix in a temporary folder, removed at the end.
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/require_packages.sh
source_dir=$PWD
build_dir=${TAVRIX_WINDOWS_BUILD_DIR:-build-windows}
jobs=$(nproc)
start_seconds=$SECONDS

# Debian packages, as "command-or-file package" pairs.
required=(
  "cmake cmake"
  "g++ g++"
  "python3 python3"
  "/usr/include/gtest/gtest.h libgtest-dev"
  "/usr/src/googletest/CMakeLists.txt googletest"
  "x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix"
  "wine wine"
  "/usr/lib/wine/wine64 wine64"
)
require_packages "${required[@]}"

# A fresh Wine prefix. Its first start sets it up, which takes a while, so it
# is done once here, with the server kept running until the end; the set-up
# of Mono and Gecko, which nothing here needs, is switched off.
prefix=$(mktemp -d "${TMPDIR:-/tmp}/tavrix-wine-XXXXXX")
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$prefix"
}
trap cleanup EXIT
echo "== Wine prefix $prefix"
wineserver -p
wineboot -i >/dev/null 2>&1 || true

toolchain=$source_dir/cmake/mingw-w64-x86_64.cmake

# GoogleTest for MinGW, from Debian's sources.
googletest=$build_dir-googletest
if [[ ! -f $googletest/install/lib/cmake/GTest/GTestConfig.cmake ]]; then
  echo "== GoogleTest for MinGW-w64"
  cmake -S /usr/src/googletest -B "$googletest/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON \
    -DCMAKE_INSTALL_PREFIX="$source_dir/$googletest/install" >/dev/null
  cmake --build "$googletest/build" -j "$jobs" >/dev/null
  cmake --install "$googletest/build" >/dev/null
fi

# The Linux build of the same sources: the library and the stand-in that the
# report model calls, and the program the Windows reports are compared with.
echo "== Linux build for the report model"
cmake --preset release -B "$build_dir-linux" >/dev/null
cmake --build "$build_dir-linux" -j "$jobs" --target tavrix tavrix_timing timing_fault_library >/dev/null

echo "== Windows build"
# The windows preset (CMakePresets.json): the MinGW-w64 toolchain, Release.
cmake --preset windows -B "$build_dir" \
  -DGTest_DIR="$source_dir/$googletest/install/lib/cmake/GTest" \
  -DTAVRIX_LINUX_BUILD_DIR="$source_dir/$build_dir-linux" >/dev/null
cmake --build "$build_dir" -j "$jobs"

echo "== Windows tests under Wine"
status=0
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" || status=$?

# The release zip (scripts/dist_windows.sh, its own build folder) and programs
# built against it with MinGW-w64 as its README says, run under Wine.
echo "== The Windows zip and programs built against it"
if TAVRIX_WINDOWS_DIST_BUILD_DIR="$build_dir-dist" bash scripts/dist_windows.sh >/dev/null; then
  python3 packaging/tests/consumer_test.py windows-zip --package "$(ls dist/tavrix-*-windows-x64.zip)" \
    --reference "$build_dir-linux/bin/Tavrix.xll" --toolchain "$toolchain" || status=1
else
  status=1
fi
echo "== scripts/test_windows.sh: $((SECONDS - start_seconds)) s, exit status $status"
exit $status
