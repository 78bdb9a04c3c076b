#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The public header as its users compile it: pricing/tavrix.h, included twice,
with the table of operations pricing/tavrix_operations.def expanded, compiled
with gcc and clang as C89, C99, C11 and C17 and as C++11, C++14, C++17 and C++20,
each with its strictest warnings as errors (clang: -Weverything; gcc: -Wall
-Wextra -Wpedantic -pedantic-errors and the stricter warnings that are not on
by default). The x86-64 MinGW-w64 compilers, where installed, compile it too
(the declarations take their dllimport branch).

usage: header_language_modes.py PRICING_FOLDER
"""
import os
import shutil
import subprocess
import sys
import tempfile

C_MODES = ["c89", "c99", "c11", "c17"]
CXX_MODES = ["c++11", "c++14", "c++17", "c++20"]
GCC_C = ["-Wall", "-Wextra", "-Wpedantic", "-pedantic-errors", "-Wshadow", "-Wconversion", "-Wsign-conversion",
         "-Wstrict-prototypes", "-Wmissing-prototypes", "-Wold-style-definition", "-Wredundant-decls", "-Wundef",
         "-Wcast-qual", "-Wc++-compat", "-Wdeclaration-after-statement", "-Wmissing-declarations",
         "-Wnested-externs", "-Wbad-function-cast"]
GCC_CXX = ["-Wall", "-Wextra", "-Wpedantic", "-pedantic-errors", "-Wshadow", "-Wconversion", "-Wsign-conversion",
           "-Wold-style-cast", "-Wuseless-cast", "-Wzero-as-null-pointer-constant", "-Wredundant-decls", "-Wundef",
           "-Wcast-qual", "-Wmissing-declarations", "-Wextra-semi"]
# C++98 compatibility warnings say nothing about a C++11 (or later) compilation.
CLANG_C = ["-Weverything", "-pedantic-errors"]
CLANG_CXX = ["-Weverything", "-pedantic-errors", "-Wno-c++98-compat", "-Wno-c++98-compat-pedantic"]

# A user's translation unit: the header twice (its guard), every operation's
# address taken, the table expanded into strings of its names and arguments,
# and no table macro left defined afterwards.
SOURCE = r"""#include "tavrix.h"
#include "tavrix.h"

static const char *const table_entries[] = {
#define TAVRIX_OPERATION(name, snake_name, result, help) #name " " #snake_name " " #result " " help,
#define TAVRIX_ARGUMENT(name, kind, argument, help) #name " " #kind " " #argument " " help,
#define TAVRIX_GNUPLOT(name, gnuplot_name) #name " " #gnuplot_name,
#include "tavrix_operations.def"
    "end of the table"};

#if defined(TAVRIX_OPERATION) || defined(TAVRIX_ARGUMENT) || defined(TAVRIX_GNUPLOT)
#error "the table of operations left a macro defined"
#endif

int main(void) {
#define TAVRIX_OPERATION(name, snake_name, result, help) (void)&name;
#include "tavrix_operations.def"
  return table_entries[0][0] - 'B';
}
"""


def main():
    pricing = sys.argv[1]
    compilers = [("gcc", GCC_C, GCC_CXX), ("clang", CLANG_C, CLANG_CXX)]
    if shutil.which("x86_64-w64-mingw32-gcc-posix"):
        compilers.append(("x86_64-w64-mingw32-gcc-posix", GCC_C, GCC_CXX))
    failures, runs = [], 0
    with tempfile.TemporaryDirectory(prefix="tavrix-header-") as work:
        source = os.path.join(work, "user.c")
        with open(source, "w") as user:
            user.write(SOURCE)
        for compiler, c_flags, cxx_flags in compilers:
            for language, modes, flags in (("c", C_MODES, c_flags), ("c++", CXX_MODES, cxx_flags)):
                for mode in modes:
                    command = [compiler, "-x", language, f"-std={mode}", *flags, "-Werror", "-I", pricing,
                               "-c", source, "-o", os.path.join(work, "user.o")]
                    result = subprocess.run(command, capture_output=True, text=True)
                    runs += 1
                    if result.returncode != 0 or result.stderr:
                        failures.append(f"$ {' '.join(command)}\n{result.stderr}")
                    print(f"{'ok  ' if result.returncode == 0 and not result.stderr else 'FAIL'} {compiler} -std={mode}")
    for failure in failures:
        print(failure)
    print(f"{runs - len(failures)} of {runs} compilations clean")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
