# SPDX-License-Identifier: MIT
"""Shared fixtures of the package's tests: the repository's paths, the table of
operations, the library the package carries (loaded once more through ctypes, to
compare with the C exports) and the committed reference tables."""
import ctypes
import os
import sys

import numpy as np
import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "cmake"))
from tavrix_operations import read_operations  # noqa: E402

import tavrix  # noqa: E402

OPERATIONS = read_operations()
C_TYPES = {"real": ctypes.c_double, "integer": ctypes.c_int, "string": ctypes.c_char_p}


@pytest.fixture(scope="session")
def library():
    """Tavrix.xll beside the extension, its exports declared from the table."""
    handle = ctypes.CDLL(tavrix.library_path())
    for operation in OPERATIONS:
        function = getattr(handle, operation.name)
        function.restype = C_TYPES[operation.result]
        function.argtypes = [C_TYPES[argument.kind] for argument in operation.arguments]
    return handle


def read_table(name, columns):
    """Columns of a reference table in tavrix/tests/reference/, as float64 arrays."""
    path = os.path.join(ROOT, "tavrix", "tests", "reference", name)
    header = None
    rows = []
    with open(path) as table:
        for line in table:
            if line.startswith("# columns:"):
                header = line.split(":", 1)[1].split()
            elif not line.startswith("#") and line.strip():
                rows.append(line.split())
    index = [header.index(column) for column in columns]
    return [np.array([float.fromhex(row[i]) if "0x" in row[i] else float(row[i]) for row in rows])
            for i in index]


def bits(values):
    """The bit patterns of float64 values, so that NaNs and signed zeros compare exactly."""
    return np.ascontiguousarray(values, dtype=np.float64).view(np.uint64)


def hex_of(values):
    return [float(v).hex() for v in np.ravel(values)]
