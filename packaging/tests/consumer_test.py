#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Programs of one's own (consumer/consumer.c and consumer.cpp) built against an
installed Tavrix in every way README.md's "Use it from your code" shows, run,
and their results compared bit for bit with the library's own.

  consumer_test.py installed-tree --build-dir B   cmake --install B into a temporary prefix (and B itself)
  consumer_test.py debian-package --package DEB   dpkg -x DEB into a temporary root
  consumer_test.py windows-zip --package ZIP      unzip ZIP, MinGW-w64 programs under Wine
  consumer_test.py add-subdirectory               the sources built inside the consumer's own project

Common options: --version V (default: project(Tavrix VERSION V) of
CMakeLists.txt), --reference LIB (a Linux
Tavrix.xll whose Black and ImpliedBlackVolatility give the expected numbers;
the Windows build computes the same bits).

On Linux, for C and C++: find_package(Tavrix CONFIG), pkg-config, and by hand
with gcc and clang; each program must report the premium D*Black(F,K,sigma,T,1)
and the implied volatility of premium/D that the reference gives for the inputs
it prints, and must have loaded the installed Tavrix.xll (DLLDirectory). The
installed tavrix_timing and the plug-in (through gnuplot) must load it too, the
installed files must be exactly the expected ones, and the versions must be V.
For Windows: the zip's files, a MinGW consumer by hand against the header and
import library, one against an import library made from Tavrix.def alone
(dlltool), whose names must be exactly the DLL's exports, and find_package with
the MinGW toolchain; each consumer runs under Wine ($WINEPREFIX).
"""
import argparse
import ctypes
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, os.pardir, os.pardir))
CONSUMER = os.path.join(HERE, "consumer")
sys.path.insert(0, os.path.join(SOURCE, "cmake"))
from tavrix_operations import library_exports, read_operations  # noqa: E402

TABLE = read_operations(os.path.join(SOURCE, "pricing", "tavrix_operations.def"))
OPERATIONS = [operation.name for operation in TABLE]
EXPORTS = library_exports(TABLE)
failures = []
CMAKE = "cmake"


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message)
    return condition


def run(command, **options):
    """Runs a command, printing it; its standard output, or None (and a failure) if it fails."""
    print("$ " + " ".join(command), flush=True)
    result = subprocess.run(command, capture_output=True, text=True, **options)
    if result.returncode != 0:
        check(False, f"{' '.join(command)} exited with {result.returncode}:\n{result.stdout}{result.stderr}")
        return None
    return result.stdout


class Reference:
    """The library's own results, from a Linux Tavrix.xll through ctypes."""

    def __init__(self, path):
        library = ctypes.CDLL(os.path.abspath(path))
        for name, count in (("Black", 5), ("ImpliedBlackVolatility", 5)):
            function = getattr(library, name)
            function.restype, function.argtypes = ctypes.c_double, [ctypes.c_double] * count
        self.library = library

    def check_report(self, what, output, library_folder, with_operations):
        """Checks a consumer's report; library_folder: where its Tavrix.xll must have come from."""
        values = dict(line.split(" ", 1) for line in output.splitlines() if " " in line)
        try:
            number = {key: float.fromhex(values[key]) for key in
                      ("forward", "strike", "volatility", "expiry", "discount_factor", "premium", "implied_volatility")}
        except (KeyError, ValueError) as error:
            return check(False, f"{what}: unreadable report ({error!r}):\n{output}")
        forward, strike, expiry, discount = number["forward"], number["strike"], number["expiry"], number["discount_factor"]
        premium = discount * self.library.Black(forward, strike, number["volatility"], expiry, 1.0)
        volatility = self.library.ImpliedBlackVolatility(number["premium"] / discount, forward, strike, expiry, 1.0)
        check(number["premium"] == premium,
              f"{what}: premium {number['premium'].hex()}, the library's own {premium.hex()}")
        check(number["implied_volatility"] == volatility,
              f"{what}: implied volatility {number['implied_volatility'].hex()}, the library's own {volatility.hex()}")
        check(abs(volatility / number["volatility"] - 1) < 1e-14, f"{what}: {volatility!r} is not the volatility priced")
        folder, _, name = values.get("library", "").rpartition(" ")
        check(name == "Tavrix.xll" and same_folder(folder, library_folder),
              f"{what}: loaded {values.get('library')!r}, not Tavrix.xll from {library_folder}")
        if with_operations:
            check(values.get("operations", "").split() == OPERATIONS,
                  f"{what}: operations {values.get('operations')!r} from the installed table, {OPERATIONS} expected")
        print(f"ok: {what}: premium {number['premium'].hex()}, implied volatility {volatility.hex()}, from {folder}")


def windows_to_linux(path):
    """Wine's Z:\\... for a Linux path."""
    return path[2:].replace("\\", "/") if re.match(r"^[A-Za-z]:\\", path) else path


def plain_path(path):
    """No "." or ".." component and no doubled separator (DLLDirectory(), pkg-config's paths)."""
    parts = path.replace("\\", "/").split("/")
    return not any(part in (".", "..") for part in parts) and "" not in parts[1:]


def same_folder(reported, expected):
    check(plain_path(reported), f"{reported!r} is not a plain path")
    reported = windows_to_linux(reported)
    return os.path.isdir(reported) and os.path.samefile(reported, expected)


def relative_files(root):
    """Every file and symbolic link under root, relative to it."""
    found = set()
    for folder, _, files in os.walk(root):
        for name in files:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def package_files(libdir):
    return {"bin/tavrix_timing", "include/tavrix.h", "include/tavrix_operations.def",
            f"{libdir}/Tavrix.xll", f"{libdir}/libtavrix.so", f"{libdir}/tavrix/tavrix_in_gnuplot.so",
            f"{libdir}/cmake/Tavrix/TavrixConfig.cmake", f"{libdir}/cmake/Tavrix/TavrixConfigVersion.cmake",
            f"{libdir}/cmake/Tavrix/TavrixTargets.cmake", f"{libdir}/cmake/Tavrix/TavrixTargets-release.cmake",
            f"{libdir}/pkgconfig/tavrix.pc", "share/doc/tavrix/README.md", "share/doc/tavrix/copyright"}


def same_file(installed, source, what):
    with open(installed, "rb") as one, open(source, "rb") as other:
        check(one.read() == other.read(), f"{what}: {installed} differs from {source}")


def check_licence(copyright_file):
    """Debian's machine-readable copyright file, with the licence text of LICENSE."""
    with open(copyright_file) as installed, open(os.path.join(SOURCE, "LICENSE")) as source:
        text, licence = installed.read(), source.read()
    check(text.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"),
          f"{copyright_file}: no Format line")
    check("\nFiles: *\nCopyright: The Tavrix developers\nLicense: MIT\n" in text, f"{copyright_file}: no Files paragraph")
    body = licence.split("\n\n", 2)[2].strip()
    indented = "\n".join(" " + line if line else " ." for line in body.splitlines())
    check("\nLicense: MIT\n" + indented + "\n" in text, f"{copyright_file}: not LICENSE's text")


def check_linux_tree(prefix, version, reference, work, sysroot=None):
    """An installed Linux tree under prefix: files, versions, consumers, the benchmark, the plug-in.
    sysroot: the folder an unpacked package lies in (its files name /usr)."""
    libraries = glob.glob(os.path.join(prefix, "lib*", "**", "Tavrix.xll"), recursive=True)
    if not check(len(libraries) == 1, f"{prefix}: one lib*/.../Tavrix.xll expected, found {libraries}"):
        return
    libdir_path = os.path.dirname(libraries[0])
    libdir = os.path.relpath(libdir_path, prefix)
    found = relative_files(prefix)
    expected = package_files(libdir)
    check(found == expected, f"{prefix}: installed files differ: missing {sorted(expected - found)}, "
                             f"extra {sorted(found - expected)}")
    link = os.path.join(libdir_path, "libtavrix.so")
    check(os.path.islink(link) and os.readlink(link) == "Tavrix.xll", f"{link} is not a link to Tavrix.xll")
    same_file(os.path.join(prefix, "include", "tavrix.h"), os.path.join(SOURCE, "pricing", "tavrix.h"), "header")
    with open(os.path.join(prefix, "share", "doc", "tavrix", "README.md")) as readme:
        check(f"Version {version}" in readme.read(), f"the installed README.md does not say \"Version {version}\"")
    check_licence(os.path.join(prefix, "share", "doc", "tavrix", "copyright"))
    same_file(os.path.join(prefix, "include", "tavrix_operations.def"),
              os.path.join(SOURCE, "pricing", "tavrix_operations.def"), "table of operations")
    environment = {key: value for key, value in os.environ.items() if key not in ("LD_LIBRARY_PATH", "LD_PRELOAD")}

    def check_program(what, program, with_operations):
        output = run([program], env=environment)
        if output is not None:
            reference.check_report(what, output, libdir_path, with_operations)

    # find_package(Tavrix 1.0 CONFIG REQUIRED), C and C++.
    build = os.path.join(work, "find_package")
    if run([CMAKE, "-S", CONSUMER, "-B", build, f"-DCMAKE_PREFIX_PATH={prefix}", "-DCMAKE_BUILD_TYPE=Release"],
           env=environment) is not None and run([CMAKE, "--build", build], env=environment) is not None:
        with open(os.path.join(build, "tavrix_version.txt")) as found_version:
            check(found_version.read() == version, f"find_package found another version than {version}")
        check_program("C, find_package", os.path.join(build, "consumer_c"), False)
        check_program("C++, find_package", os.path.join(build, "consumer_cpp"), True)

    # pkg-config.
    pkg_environment = dict(environment, PKG_CONFIG_PATH=os.path.join(libdir_path, "pkgconfig"))
    if sysroot is not None:
        pkg_environment["PKG_CONFIG_SYSROOT_DIR"] = sysroot
    modversion = run(["pkg-config", "--modversion", "tavrix"], env=pkg_environment)
    check(modversion is not None and modversion.strip() == version, f"pkg-config --modversion tavrix: {modversion!r}")
    flags = run(["pkg-config", "--cflags", "--libs", "tavrix"], env=pkg_environment)
    pc_libdir = run(["pkg-config", "--variable=libdir", "tavrix"], env=pkg_environment)
    if flags is not None and pc_libdir is not None:
        check(os.path.samefile(pc_libdir.strip(), libdir_path), f"tavrix.pc's libdir {pc_libdir!r}")
        for path in [pc_libdir.strip()] + [flag[2:] for flag in flags.split() if flag[:2] in ("-I", "-L")]:
            check(plain_path(path), f"pkg-config gives {path!r}, not a plain path")
        for compiler, source, what in (("cc", "consumer.c", "C"), ("c++", "consumer.cpp", "C++")):
            program = os.path.join(work, f"pkg_config_{what}")
            if run([compiler, os.path.join(CONSUMER, source), *flags.split(), f"-Wl,-rpath,{pc_libdir.strip()}",
                    "-o", program], env=environment) is not None:
                check_program(f"{what}, pkg-config", program, what == "C++")

    # By hand, with gcc and clang, the strictest usual warnings as errors.
    include, warnings = os.path.join(prefix, "include"), ["-Wall", "-Wextra", "-Wpedantic", "-Werror"]
    for compiler, source, what in (("gcc", "consumer.c", "C"), ("g++", "consumer.cpp", "C++"),
                                   ("clang", "consumer.c", "C"), ("clang++", "consumer.cpp", "C++")):
        program = os.path.join(work, f"by_hand_{compiler}")
        if run([compiler, *warnings, os.path.join(CONSUMER, source), f"-I{include}", f"-L{libdir_path}", "-ltavrix",
                f"-Wl,-rpath,{libdir_path}", "-o", program], env=environment) is not None:
            check_program(f"{what}, by hand with {compiler}", program, what == "C++")

    # The installed benchmark and plug-in find the installed library.
    report = run([os.path.join(prefix, "bin", "tavrix_timing"), "4", "1"], env=environment)
    if report is not None:
        loaded = re.search(r"^Loaded Tavrix\.xll .* from (.*) \.$", report, re.M)
        check(loaded and same_folder(loaded.group(1), libdir_path),
              f"installed tavrix_timing: {loaded.group(0) if loaded else report!r}")
        check("times more accurate" in report, f"installed tavrix_timing: no grand summary in {report!r}")
    plugin = os.path.join(libdir_path, "tavrix", "tavrix_in_gnuplot")
    script = (f'import dlldirectory(u) from "{plugin}:dlldirectory"\n'
              f'import black(F,K,v,T,q) from "{plugin}:black"\n'
              'set print "-"\nprint dlldirectory(0)\nprint sprintf("%.17g", black(104.5, 90, 0.25, 1.5, 1))\n')
    printed = run(["gnuplot"], input=script, env=environment)
    if printed is not None and check(len(printed.splitlines()) == 2, f"gnuplot printed {printed!r}"):
        folder, price = printed.splitlines()
        check(same_folder(folder, libdir_path), f"the installed plug-in loaded Tavrix.xll from {folder!r}")
        expected_price = reference.library.Black(104.5, 90.0, 0.25, 1.5, 1.0)
        check(float(price) == expected_price, f"gnuplot's black {price}, the library's own {expected_price!r}")
        print(f"ok: installed tavrix_timing and plug-in load {libdir_path}")


def installed_tree(arguments, reference, work):
    prefix = os.path.join(work, "prefix")
    if run([CMAKE, "--install", arguments.build_dir, "--prefix", prefix]) is not None:
        check_linux_tree(prefix, arguments.version, reference, work)
    # The build tree itself, by hand: its bin/ has the link name too.
    bin_folder = os.path.join(os.path.abspath(arguments.build_dir), "bin")
    program = os.path.join(work, "build_tree_consumer")
    if run(["gcc", "-Wall", "-Wextra", "-Wpedantic", "-Werror", os.path.join(CONSUMER, "consumer.c"),
            "-I", os.path.join(SOURCE, "pricing"), f"-L{bin_folder}", "-ltavrix", f"-Wl,-rpath,{bin_folder}",
            "-o", program]) is not None:
        output = run([program])
        if output is not None:
            reference.check_report("C, by hand against the build tree", output, bin_folder, False)


def debian_package(arguments, reference, work):
    fields = {}
    for field in ("Package", "Version", "Architecture", "Depends"):
        fields[field] = (run(["dpkg-deb", "-f", arguments.package, field]) or "").strip()
    check(fields["Package"] == "tavrix" and fields["Version"] == arguments.version and fields["Architecture"] == "amd64",
          f"{arguments.package}: control fields {fields}")
    check(fields["Depends"].startswith("libc6"), f"{arguments.package}: Depends {fields['Depends']!r}")
    description = run(["dpkg-deb", "-f", arguments.package, "Description"]) or ""
    missing = [name for name in OPERATIONS if not re.search(rf"\b{name}\b", description)]
    check(not missing, f"{arguments.package}: the description names no {missing}")
    root = os.path.join(work, "root")
    if run(["dpkg", "-x", arguments.package, root]) is not None:
        check(sorted(os.listdir(root)) == ["usr"], f"{arguments.package} installs outside /usr: {os.listdir(root)}")
        check_linux_tree(os.path.join(root, "usr"), arguments.version, reference, work, sysroot=root)


def windows_zip(arguments, reference, work):
    top = f"tavrix-{arguments.version}-windows-x64"
    expected = {f"{top}/{name}" for name in (
        "README.md", "doc/README.md", "bin/Tavrix.xll", "bin/tavrix_timing.exe", "bin/tavrix_in_gnuplot.dll",
        "lib/libtavrix.dll.a", "lib/Tavrix.def", "include/tavrix.h", "include/tavrix_operations.def",
        "lib/cmake/Tavrix/TavrixConfig.cmake", "lib/cmake/Tavrix/TavrixConfigVersion.cmake",
        "lib/cmake/Tavrix/TavrixTargets.cmake", "lib/cmake/Tavrix/TavrixTargets-release.cmake",
        "lib/pkgconfig/tavrix.pc", "README-Excel.md", "Tavrix-example.xlsx", "LICENSE")}
    with zipfile.ZipFile(arguments.package) as archive:
        found = {name for name in archive.namelist() if not name.endswith("/")}
        archive.extractall(work)
    check(found == expected, f"{arguments.package}: missing {sorted(expected - found)}, extra {sorted(found - expected)}")
    root = os.path.join(work, top)
    same_file(os.path.join(root, "include", "tavrix.h"), os.path.join(SOURCE, "pricing", "tavrix.h"), "header")
    same_file(os.path.join(root, "LICENSE"), os.path.join(SOURCE, "LICENSE"), "licence")

    # tavrix.pc takes the prefix from its folder; with --define-prefix the paths are plain.
    flags = run(["pkg-config", "--define-prefix", "--cflags", "--libs", "tavrix"],
                env=dict(os.environ, PKG_CONFIG_PATH=os.path.join(root, "lib", "pkgconfig")))
    if flags is not None:
        expected_flags = [f"-I{os.path.join(root, 'include')}", f"-L{os.path.join(root, 'lib')}", "-ltavrix"]
        check(flags.split() == expected_flags, f"the zip's tavrix.pc gives {flags.strip()!r}, not {expected_flags}")
    gcc, gxx = f"{arguments.mingw}-gcc-posix", f"{arguments.mingw}-g++-posix"
    wine = [os.path.join(SOURCE, "cmake", "run_under_wine.sh"), arguments.wine]

    def run_beside_library(what, program, with_operations):
        # Windows finds Tavrix.xll in the program's own folder.
        folder = os.path.dirname(program)
        shutil.copy(os.path.join(root, "bin", "Tavrix.xll"), folder)
        output = run(wine + [program], cwd=folder)
        if output is not None:
            reference.check_report(what, output.replace("\r\n", "\n"), folder, with_operations)

    # By hand against the header and the MinGW import library: C with -ltavrix;
    # C++ linked self-contained (-static, which makes -l look for static
    # libraries only, so the import library is named by its path). printf's %a
    # needs MinGW-w64's own printf in C; C++ asks for it itself.
    by_hand = os.path.join(work, "by_hand")
    os.makedirs(by_hand)
    include, lib = os.path.join(root, "include"), os.path.join(root, "lib")
    for compiler, source, what, linking in (
            (gcc, "consumer.c", "C", ["-D__USE_MINGW_ANSI_STDIO=1", "-L", lib, "-ltavrix"]),
            (gxx, "consumer.cpp", "C++", ["-static", os.path.join(lib, "libtavrix.dll.a")])):
        program = os.path.join(by_hand, f"consumer_{what.replace('+', 'p')}.exe")
        if run([compiler, "-Wall", "-Wextra", "-Wpedantic", "-Werror", os.path.join(CONSUMER, source), "-I", include,
                *linking, "-o", program]) is not None:
            run_beside_library(f"MinGW {what}, by hand", program, what == "C++")

    # Tavrix.def names exactly the DLL's C exports (beside them are only the Excel
    # add-in's), and an import library made from it alone works.
    with open(os.path.join(root, "lib", "Tavrix.def")) as definition:
        text = definition.read()
    check(re.search(r'^LIBRARY "Tavrix\.xll"$', text, re.M) is not None, "Tavrix.def names no LIBRARY \"Tavrix.xll\"")
    names = re.findall(r"^\s+([A-Za-z_][A-Za-z0-9_]*)\s*$", text.split("EXPORTS", 1)[-1], re.M)
    check(names == EXPORTS, f"Tavrix.def exports {names}, the table {EXPORTS}")
    run([sys.executable, os.path.join(SOURCE, "cmake", "check_windows_binary.py"), "--objdump",
         f"{arguments.mingw}-objdump", "--binary", os.path.join(root, "bin", "Tavrix.xll"), "--excel-addin", "--exports", *names])
    from_def = os.path.join(work, "from_def")
    os.makedirs(from_def)
    import_library = os.path.join(from_def, "tavrix_from_def.a")
    program = os.path.join(from_def, "consumer_c.exe")
    if run([f"{arguments.mingw}-dlltool", "-d", os.path.join(root, "lib", "Tavrix.def"), "-l", import_library]) is not None \
            and run([gcc, "-D__USE_MINGW_ANSI_STDIO=1", os.path.join(CONSUMER, "consumer.c"), "-I",
                     os.path.join(root, "include"), import_library, "-o", program]) is not None:
        run_beside_library("MinGW C, import library from Tavrix.def", program, False)

    # find_package with the MinGW toolchain.
    build = os.path.join(work, "find_package")
    if run([CMAKE, "-S", CONSUMER, "-B", build, f"-DCMAKE_TOOLCHAIN_FILE={arguments.toolchain}",
            f"-DTavrix_DIR={os.path.join(root, 'lib', 'cmake', 'Tavrix')}", "-DCMAKE_BUILD_TYPE=Release"]) is not None \
            and run([CMAKE, "--build", build]) is not None:
        with open(os.path.join(build, "tavrix_version.txt")) as found_version:
            check(found_version.read() == arguments.version, "find_package found another version")
        run_beside_library("MinGW C, find_package", os.path.join(build, "consumer_c.exe"), False)
        run_beside_library("MinGW C++, find_package", os.path.join(build, "consumer_cpp.exe"), True)


def add_subdirectory(arguments, reference, work):
    """The consumer's project builds Tavrix from its sources (add_subdirectory) without
    GoogleTest; Tavrix adds no test and no -Werror to it."""
    build = os.path.join(work, "add_subdirectory")
    configured = run([CMAKE, "-S", CONSUMER, "-B", build, f"-DTAVRIX_SOURCE_DIR={SOURCE}", "-DCMAKE_BUILD_TYPE=Release",
                      "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON", "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON"])
    if configured is None or run([CMAKE, "--build", build, "-j", "4"]) is None:
        return
    with open(os.path.join(build, "tavrix_version.txt")) as found_version:
        check(found_version.read() == arguments.version, "add_subdirectory: another version than " + arguments.version)
    with open(os.path.join(build, "compile_commands.json")) as commands:
        check("-Werror" not in commands.read(), "add_subdirectory: Tavrix compiles with -Werror inside another project")
    listed = run(["ctest", "--test-dir", build, "-N"])
    check(listed is not None and "Total Tests: 0" in listed, f"add_subdirectory: tests in the consumer's build: {listed!r}")
    library_folder = os.path.join(build, "tavrix", "bin")
    for program, with_operations in (("consumer_c", False), ("consumer_cpp", True)):
        output = run([os.path.join(build, program)])
        if output is not None:
            reference.check_report(f"{program}, add_subdirectory", output, library_folder, with_operations)


def project_version():
    with open(os.path.join(SOURCE, "CMakeLists.txt")) as lists:
        return re.search(r"^project\(Tavrix VERSION ([0-9]+\.[0-9]+\.[0-9]+)\b", lists.read(), re.M).group(1)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("mode", choices=("installed-tree", "debian-package", "windows-zip", "add-subdirectory"))
    parser.add_argument("--version", default=project_version())
    parser.add_argument("--reference", required=True)
    parser.add_argument("--build-dir")
    parser.add_argument("--package")
    parser.add_argument("--mingw", default="x86_64-w64-mingw32")
    parser.add_argument("--toolchain", default=os.path.join(SOURCE, "cmake", "mingw-w64-x86_64.cmake"))
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--wine", default=shutil.which("wine") or "wine")
    arguments = parser.parse_args()
    global CMAKE
    CMAKE = arguments.cmake
    reference = Reference(arguments.reference)
    with tempfile.TemporaryDirectory(prefix="tavrix-consumers-") as work:
        {"installed-tree": installed_tree, "debian-package": debian_package,
         "windows-zip": windows_zip, "add-subdirectory": add_subdirectory}[arguments.mode](arguments, reference, work)
    if failures:
        print(f"{len(failures)} failure(s)")
        return 1
    print(f"{arguments.mode}: every consumer built, ran and agreed with the library")
    return 0


if __name__ == "__main__":
    sys.exit(main())
