#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Reports of small runs with the real library, line by line against the model
(report_model.py), which works out every value from the library itself; only
the two average-time figures are masked. Standard output must be flushed after
exactly the identification, failure, header and summary lines and at the end."""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import report_model  # noqa: E402

arguments = report_model.test_arguments()

# Command lines after the program name. Grid sizes 4 and 5 (the lower part has
# 2 points in both, the upper part 2 or 3); x = 0 (K = 1, s_c = 2^-26), 1e-14 and
# 1e-8 (header shows "1-" and the distance of beta_max below 1), 1e-4 (exactly
# the threshold: beta_max itself), 0.5, -3 beside 3, and several x in one run.
RUNS = [
    ["4", "0"],
    ["5", "0"],
    ["4", "1e-14"],
    ["5", "1e-14"],
    ["4", "1e-8"],
    ["4", "1e-4"],
    ["5", "1e-4"],
    ["4", "0.5"],
    ["5", "0.5"],
    ["4", "-3", "3"],
    ["5", "3", "-3"],
    ["5", "0", "1e-14", "1e-8", "1e-4", "0.001", "0.5", "1", "-3", "16", "512"],
    ["16", "2"],
    ["12", "1", "2"],
    ["13", "0.3", "4"],
    ["9", "1", "0.25"],
]

HEADER = re.compile(r"^# \|x\|=(\S+)\tnumber_of_points=(\d+)\t.*\tbeta_max=(1-)?", re.M)


class RealLibraryReport(unittest.TestCase):
    def test_report_equals_model(self):
        library = report_model.load_library(arguments.library)
        for run_arguments in RUNS:
            argv = [arguments.program] + run_arguments
            with self.subTest(command_line=" ".join(run_arguments)):
                run = report_model.run_program(arguments.program, run_arguments,
                                               flush_recorder=arguments.flush_recorder)
                expected = report_model.model_report(library, argv)
                # On Windows the model reads the Linux build, whose identification differs.
                problems = report_model.check_report(run, expected, same_identification=not report_model.windows())
                self.assertFalse(problems, "\n".join(problems) + "\nreport:\n" + run.stdout)

    def test_headers_follow_the_threshold_of_the_prefix(self):
        # Independent of the model: one header per x, |x| and n as given, "1-"
        # exactly below 1e-4.
        run_arguments = ["5", "0", "1e-14", "1e-8", "9.9999e-5", "1e-4", "-0.5", "3"]
        run = report_model.run_program(arguments.program, run_arguments)
        headers = HEADER.findall(run.stdout)
        xs = [float(x) for x in run_arguments[1:]]
        self.assertEqual([(float(a), int(n), bool(prefix)) for a, n, prefix in headers],
                         [(abs(x), 5, abs(x) < 1e-4) for x in xs], run.stdout)

    def test_negative_x_is_measured_as_its_absolute_value(self):
        run = report_model.run_program(arguments.program, ["5", "-3", "3"])
        blocks = report_model.mask_times(run.stdout).split("#\n# |x|=")[1:]
        self.assertEqual(len(blocks), 2, run.stdout)
        self.assertEqual(blocks[0], blocks[1].split("\nAverage over")[0], run.stdout)
        name = report_model.base_name(arguments.program)
        self.assertTrue(run.stdout.startswith(f"\n{name}\t5\t-3 3\n"), run.stdout)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
