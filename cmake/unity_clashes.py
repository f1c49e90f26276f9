#!/usr/bin/env python3
"""Puts the sources of every unity target into batches that share no file-local name.

A batch compiles several sources as one, so two of them that define the same file-local name (in
an anonymous namespace, or static at namespace scope) cannot share it; they can still go into
different batches. Reads lines "<target>\t<source>" and the batch size, and prints
"<source>\t<group>" for every source: each source joins the first batch of its target and
language that has room and holds none of its file-local names, so neighbouring sources (which
share the most headers) mostly share a batch.

A source with functions of several clones (target_clones) gets no batch: its resolvers must come
only into what calls them. A batch that a program takes from a static library for another of its
sources would put them in the program, and a shared library that takes the same source from the
library would then need the program's resolvers, which the loader refuses.
"""
import collections
import re
import sys

# What may stand before a declaration: attributes and specifiers, in any order.
SPECIFIERS = (r'(?:(?:\[\[[^\]]*\]\]|template\s*<[^>]*>|alignas\([^)]*\)|static|inline|constexpr|'
              r'constinit|const|thread_local|volatile)\s*)*')
DECLARED = re.compile(r'^\s*' + SPECIFIERS + r'(?:struct|class|enum(?:\s+class)?|using|union)\s+(\w+)')
DEFINED = re.compile(r'^\s*' + SPECIFIERS + r'[\w:<>,\*&\s]+?[\s\*&](\w+)\s*(?:\(|=|\[|\{|;)')
ATTRIBUTES = re.compile(r'^\s*(?:\[\[[^\]]*\]\]\s*)*')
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
        file_local = at_namespace_scope and ('anonymous' in blocks or
                                             ATTRIBUTES.sub('', line).startswith('static '))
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


def has_clones(path):
    try:
        return 'target_clones' in open(path, encoding='utf-8', errors='replace').read()
    except OSError:
        return False


def main():
    size = int(sys.argv[2])
    sources = collections.defaultdict(list)
    for line in open(sys.argv[1], encoding='utf-8'):
        target, _, source = line.rstrip('\n').partition('\t')
        if source.endswith(('.cpp', '.cc', '.cxx')):
            sources[(target, 'cxx')].append(source)
        elif source.endswith('.c'):
            sources[(target, 'c')].append(source)
    for (target, language), files in sources.items():
        kind = '' if language == 'cxx' else 'c'
        batches = []  # [names, count] for every batch of the target and language
        for source in files:
            if has_clones(source):
                continue
            names = local_names(source)
            for number, batch in enumerate(batches):
                if batch[1] < size and not names & batch[0]:
                    break
            else:
                number = len(batches)
                batch = [set(), 0]
                batches.append(batch)
            batch[0] |= names
            batch[1] += 1
            print(f'{source}\t{target}_{kind}{number}')


if __name__ == '__main__':
    main()
