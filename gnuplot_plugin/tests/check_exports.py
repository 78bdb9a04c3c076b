#!/usr/bin/env python3
"""The plug-in's dynamic symbol table defines exactly the version function,
under both its names, and the sixteen value functions.

usage: check_exports.py <nm> <plug-in>
"""
import subprocess
import sys

EXPECTED = {
    "gnuplot_version", "_Z15gnuplot_versionv",
    "cpuname", "dllname", "builddate", "dlldirectory", "compilerversion", "buildconfiguration",
    "revision", "bitness", "dblepsilon", "dblmin", "dblmax",
    "black", "impliedblackvolatility", "impliedvolatilityattainableaccuracy", "normalisedblack", "tavrix",
}


def main():
    nm, plugin = sys.argv[1:3]
    listing = subprocess.run([nm, "-D", "--defined-only", plugin], check=True,
                             capture_output=True, text=True).stdout
    # Lines are "address type name"; a versioned name carries "@VERSION".
    defined = {line.split()[-1].split("@")[0] for line in listing.splitlines() if line.strip()}
    missing, extra = sorted(EXPECTED - defined), sorted(defined - EXPECTED)
    if missing or extra:
        print(f"{plugin}:\n  missing: {missing}\n  unexpected: {extra}\n--- nm -D --defined-only\n{listing}")
        return 1
    print(f"{plugin}: exactly the expected symbols")
    return 0


if __name__ == "__main__":
    sys.exit(main())
