#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Every relative link and picture of the repository's Markdown files resolves:
the file or folder it names exists (in git's list or on disk), and an anchor
(#section) names a heading of the file it points into.

    python3 scripts/check_links.py      # lists the broken links; exit 1 if any (a test)

Links to web pages (http:, https:, mailto:) are not followed. Text in code
blocks and code spans is not read as links.
"""
import os
import re
import subprocess
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
LINK = re.compile(r"!?\[(?:[^\[\]]|\[[^\]]*\])*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")
FENCE = re.compile(r"^(```|~~~).*?^\1", re.S | re.M)
CODE_SPAN = re.compile(r"`[^`\n]*`")


def markdown_files():
    listed = subprocess.run(["git", "-C", ROOT, "ls-files", "--cached", "--others", "--exclude-standard", "*.md"],
                            capture_output=True, text=True, check=True)
    return [path for path in listed.stdout.splitlines() if os.path.isfile(os.path.join(ROOT, path))]


def anchor(heading):
    """GitHub's anchor of a heading: lower case, punctuation dropped, spaces as hyphens."""
    text = re.sub(r"[`*_]", "", heading.strip().lower())
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path):
    with open(path, encoding="utf-8") as source:
        text = FENCE.sub("", source.read())
    found, seen = set(), {}
    for line in text.splitlines():
        match = re.match(r"^#{1,6}\s+(.*?)\s*#*\s*$", line)
        if match:
            name = anchor(match.group(1))
            count = seen.get(name, 0)
            seen[name] = count + 1
            found.add(name if count == 0 else f"{name}-{count}")
    return found


def broken_links(path):
    with open(os.path.join(ROOT, path), encoding="utf-8") as source:
        text = CODE_SPAN.sub("", FENCE.sub("", source.read()))
    problems = []
    for match in LINK.finditer(text):
        target = match.group(1)
        if re.match(r"^[a-z]+:", target):
            continue
        file_part, _, fragment = target.partition("#")
        resolved = os.path.normpath(os.path.join(ROOT, os.path.dirname(path), file_part)) if file_part \
            else os.path.join(ROOT, path)
        if not os.path.exists(resolved):
            problems.append(f"{path}: link to {target}: no such file")
        elif fragment and resolved.endswith(".md") and fragment not in anchors(resolved):
            problems.append(f"{path}: link to {target}: no heading #{fragment} there")
    return problems


def main():
    problems = [problem for path in markdown_files() for problem in broken_links(path)]
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
