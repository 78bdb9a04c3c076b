"""Builds the Python package tavrix: the extension tavrix._tavrix, linked against the
Tavrix.xll of the repository's CMake build and installed beside it (run path $ORIGIN).

    pip install --no-build-isolation ./python     # from the checkout's top folder

Tavrix.xll comes from the CMake build in $TAVRIX_BUILD_DIR when that is set (the
folder scripts/test.sh builds; configured there if it is not yet), otherwise from a
build of the library alone in python/build/cmake. Needs Debian's python3-dev,
python3-numpy, python3-setuptools, python3-wheel, cmake and g++.
"""
import os
import re
import shutil
import subprocess
import sys
import sysconfig

import numpy
from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext
from setuptools.command.build_py import build_py

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import tavrix_build  # noqa: E402

LIBRARY = "Tavrix.xll"


def cmake_build_folder():
    folder = os.environ.get("TAVRIX_BUILD_DIR")
    if folder:
        return os.path.abspath(os.path.join(ROOT, folder)), False
    return os.path.join(HERE, "build", "cmake"), True


def build_library():
    """Builds the library with CMake; returns the folder that holds Tavrix.xll."""
    folder, own = cmake_build_folder()
    if not os.path.exists(os.path.join(folder, "CMakeCache.txt")):
        options = ["-DCMAKE_BUILD_TYPE=Release"] + (["-DTAVRIX_TESTS=OFF"] if own else [])
        subprocess.check_call(["cmake", "-S", ROOT, "-B", folder] + options)
    jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(min(6, os.cpu_count() or 1)))
    subprocess.check_call(["cmake", "--build", folder, "--target", "tavrix", "-j", jobs])
    return os.path.join(folder, "bin")


class BuildExtension(build_ext):
    def run(self):
        library_folder = build_library()
        generated = os.path.join(self.build_temp, "generated")
        tavrix_build.write_definitions(os.path.join(generated, "tavrix_definitions.h"))
        for extension in self.extensions:
            extension.include_dirs += [generated]
            extension.library_dirs += [library_folder]
        super().run()
        # The library travels with the extension: the run path $ORIGIN finds it there.
        for extension in self.extensions:
            destination = os.path.dirname(self.get_ext_fullpath(extension.name))
            shutil.copy2(os.path.join(library_folder, LIBRARY), os.path.join(destination, LIBRARY))


class BuildPython(build_py):
    def run(self):
        super().run()
        tavrix_build.write_stubs(os.path.join(self.build_lib, "tavrix"))


def version():
    with open(os.path.join(HERE, "src", "tavrix", "__init__.py")) as source:
        return re.search(r'^__version__ = "([^"]+)"', source.read(), re.M).group(1)


system_includes = [numpy.get_include(), sysconfig.get_paths()["include"]]
warnings = ["-Wall", "-Wextra", "-Wpedantic", "-Wshadow", "-Wconversion", "-Werror"]

setup(
    name="tavrix",
    version=version(),
    description="Black's formula and implied volatilities of Tavrix.xll as numpy ufuncs",
    license="Proprietary",
    python_requires=">=3.9",
    install_requires=["numpy"],
    package_dir={"": "src"},
    packages=["tavrix"],
    package_data={"tavrix": ["py.typed", "*.pyi"]},
    ext_modules=[
        Extension(
            "tavrix._tavrix",
            sources=["src/tavrix/_tavrix.cpp"],
            include_dirs=[os.path.join(ROOT, "pricing")],
            # Rebuilt when the table or the header changes, not only its own source.
            depends=[os.path.join(ROOT, "pricing", "tavrix_operations.def"), os.path.join(ROOT, "pricing", "tavrix.h")],
            language="c++",
            extra_compile_args=["-std=c++17", "-ffp-contract=off", "-fvisibility=hidden"] + warnings
            + [flag for folder in system_includes for flag in ("-isystem", folder)],
            extra_link_args=["-l:" + LIBRARY, "-Wl,-rpath,$ORIGIN", "-Wl,--enable-new-dtags"],
        )
    ],
    cmdclass={"build_ext": BuildExtension, "build_py": BuildPython},
    zip_safe=False,
)
