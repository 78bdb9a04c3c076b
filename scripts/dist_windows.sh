#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the 64-bit Windows release with MinGW-w64 and packs it (CPack) into
# dist/tavrix-<version>-windows-x64.zip, also unpacked beside it:
#   bin/      Tavrix.xll, tavrix_timing.exe, tavrix_in_gnuplot.dll
#   lib/      libtavrix.dll.a (MinGW import library), Tavrix.def (for MSVC's lib /def:),
#             cmake/Tavrix/ (find_package), pkgconfig/tavrix.pc
#   include/  tavrix.h, tavrix_operations.def
#   README.md (packaging/windows-x64/README.md), doc/README.md,
#   README-Excel.md (the Excel add-in's), Tavrix-example.xlsx (its example sheet) and LICENSE
# Only the library and what is installed are built: no tests, no Google
# Benchmark. Installs the toolchain when it is missing (apt-get, as root).
# Build folder: TAVRIX_WINDOWS_DIST_BUILD_DIR, default build-windows-dist.
# scripts/test_windows.sh tests the same sources under Wine, and the zip with
# programs built against it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/require_packages.sh

required=(
  "cmake cmake"
  "python3 python3"
  "x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix"
  "/usr/lib/python3/dist-packages/openpyxl/__init__.py python3-openpyxl"
)
require_packages "${required[@]}"

build_dir=${TAVRIX_WINDOWS_DIST_BUILD_DIR:-build-windows-dist}
# The windows-dist preset (CMakePresets.json): the MinGW-w64 toolchain, Release,
# no tests, no Google Benchmark.
cmake --preset windows-dist -B "$build_dir" >/dev/null
cmake --build "$build_dir" -j "$(nproc)"

# The artefacts must be self-contained and export what their users look up.
check="python3 cmake/check_windows_binary.py --objdump x86_64-w64-mingw32-objdump"
$check --binary "$build_dir/bin/Tavrix.xll" --exports-from-table library --excel-addin
$check --binary "$build_dir/bin/tavrix_timing.exe" --imports-also Tavrix.xll
$check --binary "$build_dir/bin/tavrix_in_gnuplot.dll" --imports-also Tavrix.xll \
  --exports-from-table gnuplot

rm -f "$build_dir"/tavrix-*-windows-x64.zip
(cd "$build_dir" && cpack -G ZIP >/dev/null)
package=$(basename "$(ls "$build_dir"/tavrix-*-windows-x64.zip)")
mkdir -p dist
rm -rf dist/tavrix-*-windows-x64 dist/tavrix-*-windows-x64.zip
cp "$build_dir/$package" dist/
python3 -m zipfile -e "dist/$package" dist/
echo "dist/$package:"
python3 -m zipfile -l "dist/$package"
