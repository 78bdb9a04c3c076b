#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Failure lines and trimming, driven by the fault-injecting stand-in library
(stand_in_library.cpp) put ahead of the real Tavrix.xll on LD_LIBRARY_PATH (on
Windows: beside a copy of tavrix_timing.exe, where the loader looks first).

Each scenario states, per x, which grid points must get a Black failure line,
which an ImpliedBlackVolatility failure line, and the evaluations and successful
counts of the summary line; the whole report must also equal the model's
(report_model.py, run against the same stand-in), times masked."""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import report_model  # noqa: E402

arguments = report_model.test_arguments()

JUST_BELOW_DBL_MAX = float.fromhex("0x1.ffffffffffffep+1023")

# (what, faults, command line, per x: (Black failures, inversion failures,
# evaluations, successful)). Faults are "phase:call=value" (see the stand-in);
# with n = 8 the grid's lower half is points 0-3, the upper half 4-7, and the
# toy model prices every point strictly between 0 and 1.
SCENARIOS = [
    ("no fault", "", "8 1", [([], [], 8, 8)]),
    ("zero price at the lower end", "black:0=0", "8 1", [([0], [], 7, 7)]),
    ("run of prices <= 0 at the lower end", "black:0=-1,black:1=0", "8 1", [([0, 1], [], 6, 6)]),
    ("NaN price at the lower end is not trimmed", "black:0=nan", "8 1", [([0], [0], 8, 7)]),
    ("NaN price with sigma 0 at the lower end", "lower:0=0,black:0=nan", "8 1", [([0], [], 7, 7)]),
    ("negative sigma at the lower end", "lower:0=-1", "8 1", [([0], [], 7, 7)]),
    ("zero price inside is inverted", "black:3=0", "8 1", [([3], [], 8, 8)]),
    ("negative price inside", "black:4=-0.5", "8 1", [([4], [4], 8, 7)]),
    ("NaN price inside", "black:3=nan", "8 1", [([3], [3], 8, 7)]),
    ("zero price at the upper end is inverted", "black:7=0", "8 1", [([7], [], 8, 8)]),
    ("negative price at the upper end", "black:7=-1", "8 1", [([7], [7], 8, 7)]),
    ("NaN price at the upper end is trimmed", "black:7=nan", "8 1", [([7], [], 7, 7)]),
    ("price 1 and NaN at the upper end", "black:6=nan,black:7=1", "8 1", [([6], [], 6, 6)]),
    ("NaN sigma inside", "lower:3=nan", "8 1", [([3], [3], 8, 7)]),
    ("NaN sigma at the lower end", "lower:0=nan", "8 1", [([0], [0], 8, 7)]),
    ("infinite sigma inside", "lower:1=inf", "8 1", [([], [1], 8, 7)]),
    ("infinite sigma at the lower end", "lower:0=inf", "8 1", [([], [0], 8, 7)]),
    ("search fails all 31 tries", "search:*=max", "8 1", [([], [], 4, 4)]),
    ("search gives infinity 31 times", "search:*=inf", "8 1", [([], [], 4, 4)]),
    ("search succeeds at the 31st try", "search:*=max,search:30=1000", "8 1", [([], [], 8, 8)]),
    ("search ends on NaN", "search:0=nan", "8 1", [([4, 5, 6, 7], [], 4, 4)]),
    ("timed result DBL_MAX", "timed:0=max", "8 1", [([], [0], 8, 7)]),
    ("timed result -DBL_MAX", "timed:5=-max", "8 1", [([], [5], 8, 7)]),
    ("timed results inf, -inf, NaN", "timed:2=inf,timed:3=-inf,timed:4=nan", "8 1", [([], [2, 3, 4], 8, 5)]),
    ("timed result just below DBL_MAX succeeds", f"timed:6={JUST_BELOW_DBL_MAX!r}", "8 1", [([], [], 8, 8)]),
    ("failure index counts from the grid start", "black:0=0,timed:0=max", "8 1", [([0], [1], 7, 6)]),
    ("every inversion fails", "timed:*=nan", "8 1", [([], list(range(8)), 8, 0)]),
    ("no usable point: every price 0", "black:*=0", "8 1", [(list(range(8)), [], 0, 0)]),
    ("no usable point: every price 1", "black:*=1", "8 1", [([], [], 0, 0)]),
    ("accuracy factor 0: ratio sum 0", "factor:*=0", "8 1", [([], [], 8, 8)]),
    ("n = 5, NaN price at the upper end", "black:4=nan", "5 1", [([4], [], 4, 4)]),
    ("n = 4, x = 0, zero price at the lower end", "black:0=0", "4 0", [([0], [], 3, 3)]),
    # Every sigma of the grid in %.17g: the grid's arithmetic to the last bit.
    ("every price 0, n = 12", "black:*=0", "12 1 2", [(list(range(12)), [], 0, 0)] * 2),
    ("every price 0, n = 13", "black:*=0", "13 2 0.3", [(list(range(13)), [], 0, 0)] * 2),
    ("faults in every x", "black:0=0,timed:1=-max", "8 1 -2 0", [([0], [2], 7, 6)] * 3),
]

# The improvement factor, where a scenario fixes it without the model.
IMPROVEMENT = {
    "every inversion fails": {"nan", "-nan"},
    "no usable point: every price 0": {"nan", "-nan"},
    "no usable point: every price 1": {"nan", "-nan"},
    "accuracy factor 0: ratio sum 0": {"inf"},
}

IDENTIFICATION = ("\nLoaded stand-in DLLName#8 revision 7 [6 bit BuildConfiguration#5 running on CPUName#4] compiled "
                  "with CompilerVersion#3 on BuildDate#2 from DLLDirectory#1 .\n\n")

BLACK_FAILURE = re.compile(r"^(\d+): Black\(.*\) returned \S+\.$")
INVERSION_FAILURE = re.compile(r"^(\d+): ImpliedBlackVolatility\(.*\) returned \S+\.$")
SUMMARY = re.compile(r"^# Total implied volatility evaluations: (-?\d+)\tAverage time: .*\tAverage volatility \[(-?\d+)\]")
IMPROVEMENT_LINE = re.compile(r"^This means the method is on average (\S+) times more accurate", re.M)


def per_x_figures(report):
    """(Black failures, inversion failures, evaluations, successful) of each x."""
    figures, black, inversion = [], [], []
    for line in report.split("\n"):
        if match := BLACK_FAILURE.match(line):
            black.append(int(match.group(1)))
        elif match := INVERSION_FAILURE.match(line):
            inversion.append(int(match.group(1)))
        elif match := SUMMARY.match(line):
            figures.append((black, inversion, int(match.group(1)), int(match.group(2))))
            black, inversion = [], []
    return figures


class Failures(unittest.TestCase):
    def test_scenarios(self):
        library_folder = os.path.dirname(os.path.realpath(arguments.fault_library))
        program = arguments.fault_program if report_model.windows() else arguments.program
        for what, faults, command_line, expected_figures in SCENARIOS:
            with self.subTest(what, faults=faults, command_line=command_line):
                run_arguments = command_line.split()
                stand_in = {"TAVRIX_STAND_IN_FAULTS": faults}
                run = report_model.run_program(program, run_arguments,
                                               flush_recorder=arguments.flush_recorder,
                                               environment=dict(stand_in, LD_LIBRARY_PATH=library_folder))
                context = f"\nreport:\n{run.stdout}{run.stderr}"
                self.assertIn(IDENTIFICATION, run.stdout, "the stand-in library was not loaded" + context)
                self.assertEqual(per_x_figures(run.stdout), [(list(b), list(i), e, s)
                                                             for b, i, e, s in expected_figures], context)
                if what in IMPROVEMENT:
                    self.assertIn(IMPROVEMENT_LINE.search(run.stdout).group(1), IMPROVEMENT[what], context)
                expected = report_model.model_report_in_fresh_process(
                    arguments.fault_library, [program] + run_arguments, dict(os.environ, **stand_in))
                problems = report_model.check_report(run, expected)
                self.assertFalse(problems, "\n".join(problems) + context)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
