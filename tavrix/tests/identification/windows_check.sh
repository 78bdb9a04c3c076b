#!/bin/sh
# Cross-builds Tavrix.xll for 64-bit Windows and checks it by hand:
#   - the DLL imports only DLLs that Windows itself ships,
#   - it exports exactly the operations declared in pricing/tavrix.h, under
#     their plain names,
#   - a small Windows program (windows_identification_test.cpp) finds
#     DLLName, DLLDirectory, CPUName and CompilerVersion as expected under
#     Wine, for the linked DLL and for a copy loaded with LoadLibraryA.
# Needs: apt-get install -y g++-mingw-w64-x86-64-posix wine64
# Usage: windows_check.sh [build folder]   (default: <source>/build-windows-identification)
set -eu

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../../.." && pwd)
build_dir=${1:-$source_dir/build-windows-identification}
triplet=x86_64-w64-mingw32

cmake -S "$source_dir" -B "$build_dir" -DTAVRIX_TESTS=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build_dir" --target tavrix -j8 >/dev/null
dll=$build_dir/bin/Tavrix.xll
status=0

# Imports: Windows system DLLs only (no libstdc++-6, libgcc_s_seh-1,
# libwinpthread-1), and whatever else is named after the file.
check_imports() {
  imports=$($triplet-objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p')
  echo "$(basename "$1") imports: $(echo $imports)"
  file=$1
  shift
  for name in $imports; do
    for allowed in "$@"; do
      [ "$name" = "$allowed" ] && continue 2
    done
    case $(echo "$name" | tr 'A-Z' 'a-z') in
      kernel32.dll|msvcrt.dll|ntdll.dll|user32.dll|advapi32.dll|ucrtbase.dll|api-ms-win-*.dll) ;;
      *) echo "FAILED: $(basename "$file") imports $name, which Windows does not ship"; status=1 ;;
    esac
  done
}
check_imports "$dll"

# Exports: exactly the operations of the header.
declared=$(sed -n 's/^TAVRIX_API[^(]*[ *]\([A-Za-z_][A-Za-z0-9_]*\)(.*/\1/p' "$source_dir/pricing/tavrix.h" | LC_ALL=C sort)
exported=$($triplet-objdump -p "$dll" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[ *[0-9]*\] //p' | LC_ALL=C sort)
if [ "$declared" = "$exported" ]; then
  echo "Tavrix.xll exports the $(echo "$declared" | wc -l) operations of tavrix.h and nothing else"
else
  echo "FAILED: exports differ from tavrix.h (- declared only, + exported only):"
  printf '%s\n' "$declared" > "$build_dir/declared_operations.txt"
  printf '%s\n' "$exported" > "$build_dir/exported_operations.txt"
  diff -u "$build_dir/declared_operations.txt" "$build_dir/exported_operations.txt" || true
  status=1
fi

# The Windows program, beside the DLL, built with the project's warning flags.
# The expected compiler is the one CMake detected for the cross build.
compiler_version=$(sed -n 's/^set(CMAKE_CXX_COMPILER_VERSION "\(.*\)")$/\1/p' "$build_dir"/CMakeFiles/*/CMakeCXXCompiler.cmake)
program=$build_dir/bin/tavrix_identification_windows_test.exe
$triplet-g++-posix -std=c++17 -O2 -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Werror \
  -DTAVRIX_EXPECTED_COMPILER="\"MinGW-w64 GCC $compiler_version\"" \
  -I "$source_dir/pricing" "$here/windows_identification_test.cpp" \
  "$build_dir/lib/libTavrix.dll.a" -static -static-libgcc -static-libstdc++ -o "$program"
check_imports "$program" Tavrix.xll

# A fresh Wine prefix, set up quietly first (its first start reports on the
# set-up, and on the 32-bit half that wine64 alone lacks).
prefix=$(mktemp -d "${TMPDIR:-/tmp}/tavrix-wine-XXXXXX")
WINEPREFIX=$prefix WINEDEBUG=-all wineboot -i >/dev/null 2>&1 || true
if WINEPREFIX=$prefix WINEDEBUG=-all wine "$program"; then :; else status=1; fi
WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
rm -rf "$prefix"

[ $status -eq 0 ] && echo "windows check passed" || echo "windows check FAILED"
exit $status
