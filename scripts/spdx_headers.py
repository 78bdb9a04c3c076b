#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Every source file of the repository opens with an SPDX-License-Identifier line
(the licence is LICENSE, MIT). Checks the files git tracks, or adds the line.

    python3 scripts/spdx_headers.py            # lists the files without it; exit 1 if any
    python3 scripts/spdx_headers.py --write    # adds it where it is missing

The line goes first, or after a "#!" line; its comment style follows the file's
kind (C89 comments in C files and in headers that open with one, which C89
compilers read). Data files
(reference tables, seed corpora, pictures, Markdown, JSON) carry none.
"""
import os
import subprocess
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
IDENTIFIER = "SPDX-License-Identifier: MIT"
C_STYLE = f"/* {IDENTIFIER} */"
CPP_STYLE = f"// {IDENTIFIER}"
HASH_STYLE = f"# {IDENTIFIER}"
PERCENT_STYLE = f"% {IDENTIFIER}"

BY_SUFFIX = {".c": C_STYLE, ".h": C_STYLE, ".def": C_STYLE, ".cpp": CPP_STYLE, ".cc": CPP_STYLE,
             ".py": HASH_STYLE, ".pyi": HASH_STYLE, ".sh": HASH_STYLE, ".cmake": HASH_STYLE,
             ".gp": HASH_STYLE, ".toml": HASH_STYLE, ".awk": HASH_STYLE, ".in": HASH_STYLE, ".m": PERCENT_STYLE}
BY_NAME = {"CMakeLists.txt": HASH_STYLE, "run": HASH_STYLE}


def comment_line(path, text):
    """The line a file of this kind opens with, or None for a file that carries none.
    A header that opens with a C++ comment gets one too."""
    name = os.path.basename(path)
    if path.startswith("fuzz/corpus/"):
        return None
    line = BY_NAME.get(name) or BY_SUFFIX.get(os.path.splitext(name)[1])
    if line == C_STYLE and text.lstrip().startswith("//"):
        return CPP_STYLE
    return line


def tracked_files():
    listed = subprocess.run(["git", "-C", ROOT, "ls-files", "--cached", "--others", "--exclude-standard"],
                            capture_output=True, text=True, check=True)
    return [path for path in listed.stdout.splitlines() if os.path.isfile(os.path.join(ROOT, path))]


def has_identifier(text):
    return IDENTIFIER in "\n".join(text.splitlines()[:3])


def with_identifier(text, line):
    if text.startswith("#!"):
        first, _, rest = text.partition("\n")
        return f"{first}\n{line}\n{rest}"
    return f"{line}\n{text}"


def main(arguments):
    write = arguments == ["--write"]
    if arguments and not write:
        sys.exit(__doc__)
    missing = []
    for path in tracked_files():
        if comment_line(path, "") is None:
            continue
        with open(os.path.join(ROOT, path), encoding="utf-8") as source:
            text = source.read()
        line = comment_line(path, text)
        if has_identifier(text):
            continue
        missing.append(path)
        if write:
            with open(os.path.join(ROOT, path), "w", encoding="utf-8") as source:
                source.write(with_identifier(text, line))
    for path in missing:
        print(("added: " if write else "no SPDX-License-Identifier line: ") + path)
    if missing and not write:
        print("run: python3 scripts/spdx_headers.py --write")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
