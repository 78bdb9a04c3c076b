#!/usr/bin/env bash
# Builds the 64-bit Windows release artefacts with MinGW-w64 into
# dist/windows-x64/: Tavrix.xll, tavrix_timing.exe, tavrix_in_gnuplot.dll and
# the README (packaging/windows-x64/README.md). Installs the toolchain when it
# is missing (apt-get, as root). Build folder: TAVRIX_WINDOWS_DIST_BUILD_DIR,
# default build-windows-dist. scripts/test_windows.sh tests the same build
# under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/require_packages.sh

required=(
  "cmake cmake"
  "python3 python3"
  "x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix"
)
require_packages "${required[@]}"

build_dir=${TAVRIX_WINDOWS_DIST_BUILD_DIR:-build-windows-dist}
cmake -S . -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DTAVRIX_TESTS=OFF >/dev/null
cmake --build "$build_dir" -j "$(nproc)" --target tavrix tavrix_timing tavrix_in_gnuplot

# The artefacts must be self-contained and export what their users look up.
check="python3 cmake/check_windows_binary.py --objdump x86_64-w64-mingw32-objdump"
$check --binary "$build_dir/bin/Tavrix.xll" --exports-from-header pricing/tavrix.h
$check --binary "$build_dir/bin/tavrix_timing.exe" --imports-also Tavrix.xll
$check --binary "$build_dir/bin/tavrix_in_gnuplot.dll" --imports-also Tavrix.xll \
  --exports gnuplot_version _Z15gnuplot_versionv cpuname dllname builddate dlldirectory compilerversion \
            buildconfiguration revision bitness dblepsilon dblmin dblmax black impliedblackvolatility \
            impliedvolatilityattainableaccuracy normalisedblack tavrix

dist=dist/windows-x64
rm -rf "$dist"
mkdir -p "$dist"
cp "$build_dir/bin/Tavrix.xll" "$build_dir/bin/tavrix_timing.exe" "$build_dir/bin/tavrix_in_gnuplot.dll" \
  packaging/windows-x64/README.md "$dist/"
echo "$dist:"
ls -l "$dist"
