#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Command line of tavrix_timing: the usage text and exit status -1 (255 to the
shell), how number_of_points is read, and the base name the program prints of
the path it was started by.

On Windows (under Wine) the exit status -1 is checked as the whole exit code,
and the base names as argv[0] set by the launcher, the program itself started
from its build folder, Z:\\...\\tavrix_timing.exe among them."""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import report_model  # noqa: E402

arguments = report_model.test_arguments()


def usage_text(name):
    return (f"Usage: {name} <number_of_points> <x> [ <x2> <x3> ...]\n"
            f"\nInvocation example:\n\n   {name}   2097152  0 1E-14 1E-8 1E-4 0.001 0.01 0.05 0.1 0.25 0.5 1 2 4 8 16 32 "
            f"64 128 256 512\n\n")


# number_of_points as typed, and the grid size it must give: strtod, truncated
# toward zero, raised to 4; NaN and values beyond the 32-bit range count as too small.
NUMBER_OF_POINTS = [
    ("1", 4), ("0", 4), ("text", 4), ("1e20", 4), ("-1e20", 4), ("-7", 4), ("nan", 4), ("inf", 4),
    ("2147483648", 4), ("-2147483649", 4), ("3.99", 4), ("4", 4), ("5.99", 5), ("6abc", 6), (" 7", 7),
    ("0x8", 8), ("1e1", 10),
]

# Invocation paths (relative to a scratch folder) and the base name of each:
# after the later of the last slash and the last backslash, or the whole path.
# Names without a slash are found through PATH, which holds the scratch folder.
BASE_NAMES = [
    ("folder/tav_slash", "tav_slash"),
    ("back\\slashed\\tav_back", "tav_back"),
    ("slash/then\\tav_slash_back", "tav_slash_back"),
    ("back\\then/tav_back_slash", "tav_back_slash"),
    ("tav_plain", "tav_plain"),
]

# Windows: argv[0] as a Windows shell passes it (%P is the program's full
# Windows path), and the base name of each.
WINDOWS_BASE_NAMES = BASE_NAMES + [
    ("%P", "tavrix_timing.exe"),
    ("tavrix_timing.exe", "tavrix_timing.exe"),
    ("tavrix_timing", "tavrix_timing"),
    ("Z:tavrix_timing.exe", "Z:tavrix_timing.exe"),
    ("C:/Program Files/Tavrix/tavrix_timing.exe", "tavrix_timing.exe"),
    ("C:\\Program Files\\Tavrix\\tavrix_timing.exe", "tavrix_timing.exe"),
    ("\\\\server\\share\\bin/tavrix_timing.exe", "tavrix_timing.exe"),
    (".\\tavrix_timing.exe", "tavrix_timing.exe"),
]


PROGRAM_NAME = report_model.base_name(arguments.program)


class CommandLine(unittest.TestCase):
    def test_too_few_arguments_print_the_usage_and_exit_with_minus_one(self):
        for run_arguments in ([], ["4"], ["1000000"]):
            with self.subTest(arguments=run_arguments):
                run = report_model.run_program(arguments.program, run_arguments,
                                               flush_recorder=arguments.flush_recorder)
                self.assertEqual(run.status, 255)
                self.assertEqual(run.stdout, "")
                self.assertEqual(run.stderr, usage_text(PROGRAM_NAME))
                if report_model.windows():
                    self.assertEqual(run.windows_exit_code, -1)
                else:
                    # Standard error flushed once, after the second usage line.
                    self.assertEqual(run.flushes, [("stderr", len(run.stderr.encode()))])

    def test_number_of_points(self):
        library = report_model.load_library(arguments.library)
        for text, n in NUMBER_OF_POINTS:
            with self.subTest(number_of_points=text):
                run = report_model.run_program(arguments.program, [text, "1"])
                self.assertTrue(run.stdout.startswith(f"\n{PROGRAM_NAME}\t{n}\t1\n\nLoaded "), run.stdout)
                self.assertIn(f"\tnumber_of_points={n}\t", run.stdout)
                expected = report_model.model_report(library, [arguments.program, text, "1"])
                actual, expected_text = report_model.mask_times(run.stdout), expected.text
                if report_model.windows():  # the model reads the Linux build
                    actual, expected_text = (report_model.mask_identification(actual),
                                             report_model.mask_identification(expected_text))
                self.assertEqual(actual, expected_text)

    @unittest.skipUnless(report_model.windows(), "Windows: argv[0] set by the launcher")
    def test_base_name_on_windows(self):
        for argv0, name in WINDOWS_BASE_NAMES:
            argv0 = argv0.replace("%P", report_model.windows_path(arguments.program))
            with self.subTest(argv0=argv0):
                usage = report_model.run_program(arguments.program, [], argv0=argv0)
                self.assertEqual((usage.windows_exit_code, usage.stdout, usage.stderr), (-1, "", usage_text(name)))
                run = report_model.run_program(arguments.program, ["4", "0.5", "-2"], argv0=argv0)
                self.assertEqual((run.windows_exit_code, run.stderr), (0, ""))
                self.assertTrue(run.stdout.startswith(f"\n{name}\t4\t0.5 -2\n\nLoaded "), run.stdout)

    @unittest.skipUnless(report_model.windows(), "Windows: started by the emulator itself")
    def test_started_by_its_windows_path(self):
        # As from a Windows prompt: Wine gives the program its full path, Z:\...\tavrix_timing.exe.
        for path in (report_model.windows_path(arguments.program), arguments.program):
            with self.subTest(path=path):
                completed = subprocess.run(report_model.EMULATOR + [path], stdin=subprocess.DEVNULL,
                                           capture_output=True, check=False)
                self.assertEqual(completed.returncode, 255)
                self.assertEqual(completed.stderr.decode().replace("\r\n", "\n"), usage_text("tavrix_timing.exe"))

    def test_long_base_name_is_printed_whole(self):
        # Longer than any one conversion's buffer: the name is printed whole, not cut or over-read.
        name = "tavrix_timing_" + "n" * 700
        for argv0 in (name, "some/folder\\" + name):
            with self.subTest(argv0=argv0[:20]):
                usage = report_model.run_program(arguments.program, [], argv0=argv0)
                self.assertEqual((usage.status, usage.stdout, usage.stderr.replace("\r\n", "\n")),
                                 (255, "", usage_text(name)))
                run = report_model.run_program(arguments.program, ["4", "0.5"], argv0=argv0)
                self.assertEqual(run.status, 0, run.stderr)
                self.assertTrue(run.stdout.replace("\r\n", "\n").startswith(f"\n{name}\t4\t0.5\n\nLoaded "),
                                run.stdout[:80])

    @unittest.skipIf(report_model.windows(), "Linux: argv[0] is the path the shell ran")
    def test_base_name(self):
        with tempfile.TemporaryDirectory() as folder:
            for path, _ in BASE_NAMES:
                target = os.path.join(folder, path)
                os.makedirs(os.path.dirname(target), exist_ok=True)
                # $ORIGIN follows the link, so the real Tavrix.xll is found.
                os.symlink(os.path.realpath(arguments.program), target)
            environment = {"PATH": folder}
            for path, name in BASE_NAMES:
                with self.subTest(path=path):
                    usage = report_model.run_program(None, [], argv0=path, cwd=folder,
                                                     environment=environment)
                    self.assertEqual((usage.status, usage.stdout, usage.stderr), (255, "", usage_text(name)))
                    run = report_model.run_program(None, ["4", "0.5", "-2"], argv0=path,
                                                   cwd=folder, environment=environment)
                    self.assertEqual(run.status, 0, run.stderr)
                    self.assertTrue(run.stdout.startswith(f"\n{name}\t4\t0.5 -2\n\nLoaded "), run.stdout)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
