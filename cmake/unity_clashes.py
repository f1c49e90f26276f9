#!/usr/bin/env python3
"""Lists the sources that must stay out of unity batches.

A batch compiles several sources as one, so two of them that define the same file-local name (in
an anonymous namespace, or static at namespace scope) cannot share it. Reads lines
"<target>\t<source>" and prints, one a line, every source but the first of each target that
defines a file-local name another of its sources defines too.
"""
import collections
import re
import sys

DECLARED = re.compile(r'^\s*(?:static\s+)?(?:inline\s+)?(?:constexpr\s+|const\s+)*'
                      r'(?:struct|class|enum(?:\s+class)?|using|union)\s+(\w+)')
DEFINED = re.compile(r'^\s*(?:static\s+)?(?:inline\s+)?(?:constexpr\s+)?(?:const\s+)?'
                     r'[\w:<>,\*&\s]+?[\s\*&](\w+)\s*(?:\(|=|\[|\{|;)')
NOT_NAMES = {'return', 'operator', 'if', 'for', 'while', 'else', 'switch', 'case', 'delete', 'new'}


def code_of(line):
    line = re.sub(r'"(\\.|[^"\\])*"', '""', line)
    line = re.sub(r"'(\\.|[^'\\])*'", "''", line)
    return line.split('//')[0]


def local_names(path):
    names = set()
    blocks = []  # 'anonymous', 'named' (namespaces) or 'other' for every open brace
    in_comment = False
    try:
        text = open(path, encoding='utf-8', errors='replace').read()
    except OSError:
        return names
    for raw in text.split('\n'):
        line = code_of(raw)
        if in_comment:
            if '*/' not in line:
                continue
            line = line.split('*/', 1)[1]
            in_comment = False
        if '/*' in line and '*/' not in line.split('/*', 1)[1]:
            line = line.split('/*', 1)[0]
            in_comment = True
        at_namespace_scope = all(b in ('anonymous', 'named') for b in blocks)
        file_local = at_namespace_scope and ('anonymous' in blocks or line.lstrip().startswith('static '))
        if file_local and not line.lstrip().startswith('#'):
            match = DECLARED.match(line) or DEFINED.match(line)
            if match and match.group(1) not in NOT_NAMES:
                names.add(match.group(1))
        for ch in line:
            if ch == '{':
                if re.search(r'\bnamespace\s*\{', line):
                    blocks.append('anonymous')
                elif re.search(r'\bnamespace\s+[\w:]+\s*\{', line):
                    blocks.append('named')
                else:
                    blocks.append('other')
            elif ch == '}' and blocks:
                blocks.pop()
    return names


def main():
    sources = collections.defaultdict(list)
    for line in open(sys.argv[1], encoding='utf-8'):
        target, _, source = line.rstrip('\n').partition('\t')
        if source.endswith(('.cpp', '.cc', '.cxx')):
            sources[target].append(source)
    apart = set()
    for target, files in sources.items():
        first = {}
        for source in files:
            for name in local_names(source):
                if name in first and first[name] != source:
                    apart.add(source)
                first.setdefault(name, source)
    for source in sorted(apart):
        print(source)


if __name__ == '__main__':
    main()
