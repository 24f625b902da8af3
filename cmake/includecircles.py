#!/usr/bin/env python3
"""Fails when the modules of the folders given include each other in a circle.

A module is a header and its source (app/title.h and app/title.cpp). A source with no header of its
own (a second implementation of a header, an entry point) belongs to the module of the first header
from its own folder that it includes, as every source includes its own header first. Module a
depends on module b when any of a's files includes b's header. Usage: includecircles.py SOURCE_DIR FOLDER...
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)\.h"', re.M)


def graph(root, folders):
    edges = {}
    for folder in folders:
        for name in sorted(os.listdir(os.path.join(root, folder))):
            stem, ext = os.path.splitext(name)
            if ext not in ('.h', '.cpp'):
                continue
            module = folder + '/' + stem
            with open(os.path.join(root, folder, name), encoding='utf-8') as f:
                included = INCLUDE.findall(f.read())
            own = [m for m in included if m.startswith(folder + '/')]
            if ext == '.cpp' and own and not os.path.exists(os.path.join(root, folder, stem + '.h')):
                module = own[0]
            targets = edges.setdefault(module, set())
            targets.update(m for m in included if m != module and m.split('/')[0] in folders)
    return edges


def circles(edges):
    """Every strongly connected group of more than one module (Tarjan), each sorted."""
    index, low, stack, onstack, found = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        onstack.add(v)
        for w in sorted(edges.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in onstack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                onstack.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                found.append(sorted(group))

    for v in sorted(edges):
        if v not in index:
            visit(v)
    return found


def main():
    root, folders = sys.argv[1], sys.argv[2:]
    edges = graph(root, folders)
    bad = circles(edges)
    for group in bad:
        inside = set(group)
        print('FAIL: these include each other in a circle:')
        for v in group:
            print('  %s -> %s' % (v, ', '.join(sorted(edges[v] & inside))))
    if not bad:
        print('ok: no include circles among %d modules of %s' % (len(edges), ', '.join(folders)))
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
