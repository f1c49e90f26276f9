#!/usr/bin/env python3
"""Checks one benchmark program's run: every case it lists has a result, and
none reports an error. Prints why not and exits 1; prints nothing otherwise.

    bench-results.py LISTED-CASES RESULTS.json
"""
import json
import re
import sys


def main():
    with open(sys.argv[1]) as f:
        listed = [line.strip() for line in f if line.strip()]
    try:
        with open(sys.argv[2]) as f:
            text = f.read()
    except OSError:
        text = ""
    problems = []
    try:
        runs = json.loads(text).get("benchmarks", [])
    except ValueError:
        # A program that died leaves its results unfinished: what it finished still counts.
        runs = [{"run_name": name} for name in re.findall(r'"run_name":\s*"((?:[^"\\]|\\.)*)"', text)]
        problems.append("its results end early")
    seen = set()
    for run in runs:
        name = run.get("run_name", run.get("name", ""))
        seen.add(name)
        seen.add(run.get("name", name))
        if run.get("error_occurred"):
            problems.append("%s: %s" % (name, run.get("error_message", "error")))
    missing = [name for name in listed if name not in seen]
    if missing:
        shown = ", ".join(missing[:5]) + (" and %d more" % (len(missing) - 5) if len(missing) > 5 else "")
        problems.append("no result for " + shown)
    if problems:
        print("; ".join(problems))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
