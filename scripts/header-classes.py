#!/usr/bin/env python3
"""Lists the headers whose top-level classes do not match the file's name, the
candidates for a header per class. One line per header, most classes first:

    KIND  CLASSES  PATH  NAMES

KIND is "none" when no class carries the file's name, "extra" when others sit
beside it (often the class's own small helpers, which may stay). Tests,
benchmarks, the platform layer and the SDK headers are left out.

    header-classes.py [FOLDER...]     (run from the top of the tree)
"""
import os
import re
import subprocess
import sys

CLASS = re.compile(r'^(?:class|struct)\s+(?:\w+\s+)?(\w+)\s*(?:final\s*)?(?::[^{;]*)?\{', re.M)
SKIPPED = ('internal_sdks/', 'platform/')


def headers(folders):
    patterns = [folder.rstrip('/') + '/*.h' for folder in folders] or ['*.h']
    listed = subprocess.run(['git', 'ls-files', '--', *patterns], capture_output=True, text=True,
                            check=True).stdout.split()
    return [h for h in listed if '/test/' not in h and '/bench/' not in h and not h.startswith(SKIPPED)]


def main():
    found = []
    for path in headers(sys.argv[1:]):
        with open(path, errors='replace') as f:
            names = CLASS.findall(f.read())
        if not names:
            continue
        base = os.path.basename(path)[:-2]
        others = [n for n in names if n != base]
        if base not in names:
            found.append(('none', len(names), path, names))
        elif others:
            found.append(('extra', len(names), path, others))
    for kind, count, path, names in sorted(found, key=lambda entry: (-entry[1], entry[2])):
        print(f"{kind}\t{count}\t{path}\t{' '.join(names)}")


if __name__ == '__main__':
    main()
