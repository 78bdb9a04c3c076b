#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Out of memory: a number_of_points whose four working arrays cannot be
allocated gives one line on standard error naming the number of points and the
bytes, nothing on standard output, and exit status 1.

Linux overcommits memory, so the program runs with its address space limited
(RLIMIT_AS, as `ulimit -v` sets it) below the size of the arrays."""
import os
import resource
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import report_model  # noqa: E402

arguments = report_model.test_arguments()

ADDRESS_SPACE_LIMIT = 1 << 30  # far more than the program needs besides the arrays

# number_of_points as typed, the grid size and the bytes of its four arrays.
TOO_LARGE = [
    ("134217728", 134217728, 4 * 8 * 134217728),
    ("2147483647.9", 2147483647, 4 * 8 * 2147483647),
]


def limit_address_space():
    resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_SPACE_LIMIT, ADDRESS_SPACE_LIMIT))


class OutOfMemory(unittest.TestCase):
    def test_too_many_points(self):
        for text, n, size in TOO_LARGE:
            with self.subTest(number_of_points=text):
                run = report_model.run_program(arguments.program, [text, "1", "2"], preexec_fn=limit_address_space)
                self.assertEqual(run.status, 1, run.stderr)
                self.assertEqual(run.stdout, "")
                lines = run.stderr.splitlines()
                self.assertEqual(len(lines), 1, run.stderr)
                words = lines[0].replace(".", " ").split()
                self.assertIn(str(n), words, run.stderr)
                self.assertIn(str(size), words, run.stderr)

    def test_the_same_limit_leaves_room_for_a_small_run(self):
        run = report_model.run_program(arguments.program, ["1000", "1"], preexec_fn=limit_address_space)
        self.assertEqual((run.status, run.stderr), (0, ""))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
