#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""tavrix_timing.exe under Wine beside the Linux build of the same sources.

- The reports of the same small runs agree line for line, but for the time
  figures and the identification line: with the real libraries, and with the
  stand-in libraries and their faults (report_model.py, test_report.py and
  test_failures.py have the runs).
- The identification line names the Windows library actually loaded: the
  Tavrix.xll beside the program, by its Windows folder.
- Elapsed times are converted with the clock's own rate: with the stand-in
  sleeping a known time in every timed call, the average time per evaluation
  is that time in microseconds, not a thousandth or a thousand times of it.

usage: test_windows_builds.py <the arguments of the other timing tests>
"""
import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import report_model  # noqa: E402
from test_failures import SCENARIOS  # noqa: E402
from test_report import RUNS  # noqa: E402

arguments = report_model.test_arguments()
assert report_model.windows(), "this test compares a Windows build with the Linux one"

# Beyond the report checks' runs: the invocation example's values of x on
# small grids, where every elementary function of the grid and the library is
# met many times.
INVOCATION_XS = ["0", "1E-14", "1E-8", "1E-4", "0.001", "0.01", "0.05", "0.1", "0.25", "0.5", "1", "2", "4", "8",
                 "16", "32", "64", "128", "256", "512"]
COMPARED_RUNS = RUNS + [["64"] + INVOCATION_XS, ["100"] + INVOCATION_XS, ["1000", "0.001", "0.5", "64"]]

SLEEP_MILLISECONDS = 25
AVERAGE_TIME = re.compile(r"\tAverage time: (\S+) microseconds\t")
GRAND_AVERAGE = re.compile(r"different values for x:  (\S+)  microseconds per evaluation")


def linux_run(program, run_arguments, environment=None):
    """The Linux build's report (LF line ends), exit status and standard error."""
    env = {key: value for key, value in os.environ.items() if key not in ("LD_PRELOAD", "LD_LIBRARY_PATH")}
    env.update(environment or {})
    completed = subprocess.run([program] + run_arguments, stdin=subprocess.DEVNULL, capture_output=True, env=env,
                               check=False)
    return completed.returncode, completed.stdout.decode(), completed.stderr.decode()


def comparable(report):
    """The report without what may differ between the builds: the program's
    name, the time figures and the identification line."""
    text = report_model.mask_identification(report_model.mask_times(report))
    return re.sub(r"^\n[^\t\n]*\t", "\nPROGRAM\t", text, count=1)


class WindowsBesideLinux(unittest.TestCase):
    def compare(self, run_arguments, windows_program, linux_program, environment=None):
        status, linux_report, linux_error = linux_run(linux_program, run_arguments, environment)
        self.assertEqual((status, linux_error), (0, ""), "the Linux build failed")
        run = report_model.run_program(windows_program, run_arguments, environment=environment)
        self.assertEqual((run.windows_exit_code, run.stderr), (0, ""), run.stdout)
        difference = report_model.compare_lines(comparable(linux_report), comparable(run.stdout))
        self.assertFalse(difference, "Linux report against the Windows one: " + difference + "\nWindows report:\n" +
                         run.stdout)

    def test_reports_of_the_real_libraries_agree(self):
        for run_arguments in COMPARED_RUNS:
            with self.subTest(command_line=" ".join(run_arguments)):
                self.compare(run_arguments, arguments.program, arguments.linux_program)

    def test_reports_of_the_stand_in_libraries_agree(self):
        # The Linux program finds the Linux stand-in through LD_LIBRARY_PATH, the
        # Windows copy its stand-in beside itself.
        library_folder = os.path.dirname(os.path.realpath(arguments.fault_library))
        for what, faults, command_line, _ in SCENARIOS:
            with self.subTest(what, faults=faults, command_line=command_line):
                self.compare(command_line.split(), arguments.fault_program, arguments.linux_program,
                             {"TAVRIX_STAND_IN_FAULTS": faults, "LD_LIBRARY_PATH": library_folder})

    def test_identification_names_the_library_beside_the_program(self):
        linux = report_model.load_library(arguments.library)
        run = report_model.run_program(arguments.program, ["4", "1"])
        folder = report_model.windows_path(os.path.dirname(arguments.program))
        pattern = (r"\nLoaded Tavrix\.xll revision (-?\d+) \[64 bit (.*) running on (.*)\] compiled with "
                   r"(MinGW-w64 GCC \d+\.\d+\.\d+) on (\d{4}-\d\d-\d\d) from (.*) \.\n\n")
        match = re.search(pattern, run.stdout)
        self.assertIsNotNone(match, run.stdout)
        revision, configuration, cpu, _, _, directory = match.groups()
        self.assertEqual(directory, folder)
        self.assertEqual((int(revision), configuration, cpu),
                         (linux.Revision(), linux.BuildConfiguration().decode(), linux.CPUName().decode()))

    def test_elapsed_time_is_converted_with_the_clock_rate(self):
        run = report_model.run_program(arguments.fault_program, ["8", "1", "2"],
                                       environment={"TAVRIX_STAND_IN_TIMED_SLEEP_MS": str(SLEEP_MILLISECONDS)})
        self.assertEqual((run.windows_exit_code, run.stderr), (0, ""), run.stdout)
        figures = [float(figure) for figure in AVERAGE_TIME.findall(run.stdout) + GRAND_AVERAGE.findall(run.stdout)]
        self.assertEqual(len(figures), 3, run.stdout)
        # Each call sleeps at least the time asked for; a busy machine may add
        # to it, but not a factor of ten.
        expected = SLEEP_MILLISECONDS * 1000.0
        for figure in figures:
            self.assertGreaterEqual(figure, 0.9 * expected, run.stdout)
            self.assertLess(figure, 10 * expected, run.stdout)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
