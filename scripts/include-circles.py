#!/usr/bin/env python3
"""Lists the files under a source folder that need each other in a circle.

A file's header and source count as one unit (Foo.h with Foo.cpp); a unit
needs another when one of its files includes one of the other's. Code in C++
cannot call into another file without including it, so a circle of calls
shows up as a circle of includes; a callback or an interface handed down
breaks one. Prints each circle and exits 1 when there is any.
Usage: include-circles.py [SRC_DIR]   (default: src beside this script)
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def units(src):
    needs = {}
    for folder, _, files in os.walk(src):
        for name in files:
            if not name.endswith(('.h', '.cpp')):
                continue
            path = os.path.join(folder, name)
            unit = os.path.splitext(os.path.relpath(path, src))[0]
            with open(path, encoding='utf-8', errors='replace') as f:
                text = f.read()
            targets = needs.setdefault(unit, set())
            for inc in INCLUDE.findall(text):
                if os.path.exists(os.path.join(src, inc)):
                    target = os.path.splitext(inc)[0]
                    if target != unit:
                        targets.add(target)
    return needs


def circles(needs):
    """Strongly connected components of more than one unit (Tarjan)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in needs.get(v, ()):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    sys.setrecursionlimit(10000)
    for v in sorted(needs):
        if v not in index:
            visit(v)
    return found


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, '..', 'src')
    found = circles(units(src))
    for component in found:
        print('circle: ' + ' <-> '.join(component))
    if not found:
        print('no circles among %d units' % len(units(src)))
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main())
