#!/usr/bin/env python3
"""Writes the entry times of a whole CTest run for cmake/test-costs.txt.

    cmake/test-costs.py CTEST_OUTPUT [--least SECONDS] > cmake/test-costs.txt

CTEST_OUTPUT is what ctest printed (scripts/measure-build --keep leaves it as test.log); best a run
on as few processors as CI has. Entries shorter than --least (1 s) are left out: their order does
not change how a run ends."""
import re
import sys

# Only entries that passed: a failure's time (a timeout, a hang cut short) says nothing of its cost.
ENTRY = re.compile(r"Test +#\d+: (\S+) \.*\s*Passed\s+([0-9.]+) sec")


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    least = 1.0
    if "--least" in argv:
        least = float(argv[argv.index("--least") + 1])
    times = {}
    with open(argv[1], errors="replace") as f:
        for line in f:
            m = ENTRY.search(line)
            if m:
                times[m.group(1)] = float(m.group(2))
    if not times:
        print(f"{argv[1]}: no entry times found", file=sys.stderr)
        return 1
    print("# Seconds each entry took in a whole run (cmake/test-costs.py); CTest starts the longest first.")
    for name, seconds in sorted(times.items(), key=lambda item: (-item[1], item[0])):
        if seconds >= least:
            print(f"{name} 1 {seconds:.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
