#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package of the Linux build, dist/tavrix_<version>_amd64.deb:
# Tavrix.xll with its link name libtavrix.so, tavrix.h and tavrix_operations.def,
# the CMake package configuration and tavrix.pc, tavrix_timing and the gnuplot
# plug-in, under /usr (libraries in /usr/lib/x86_64-linux-gnu). Only the
# library and what is installed are built: no tests, no Google Benchmark.
# Installs what the build needs when it is missing (apt-get, as root). Build
# folder: TAVRIX_DEBIAN_BUILD_DIR, default build-debian.
#
#   bash scripts/dist_debian.sh
#   dpkg -i dist/tavrix_*_amd64.deb      # as root, to install it
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/require_packages.sh

required=(
  "cmake cmake"
  "g++ g++"
  "dpkg-shlibdeps dpkg-dev"
)
require_packages "${required[@]}"

build_dir=${TAVRIX_DEBIAN_BUILD_DIR:-build-debian}
# The debian preset (CMakePresets.json): Release under /usr, no tests, no Google Benchmark.
cmake --preset debian -B "$build_dir" >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
rm -f "$build_dir"/tavrix_*_amd64.deb
(cd "$build_dir" && cpack -G DEB >/dev/null)

mkdir -p dist
rm -f dist/tavrix_*_amd64.deb
package=$(ls "$build_dir"/tavrix_*_amd64.deb)
cp "$package" dist/
echo "dist/$(basename "$package"):"
dpkg-deb --info "dist/$(basename "$package")" | sed -n 's/^ \(Package\|Version\|Depends\):/  \1:/p'
dpkg-deb --contents "dist/$(basename "$package")" | awk '{print "  " $6 ($7 ? " " $7 " " $8 : "")}'
