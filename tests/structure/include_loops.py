#!/usr/bin/env python3
"""Fails when files of src/ include each other in a loop.

A file pair (X.h with X.cpp) counts as one node; an edge is an #include "..." of another pair.
Prints each pair that includes the other and each longer loop.
  include_loops.py SOURCE_FOLDER
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def include_graph(root):
    edges = {}
    for folder, _, files in os.walk(root):
        for name in files:
            if not name.endswith(('.h', '.cpp')):
                continue
            path = os.path.join(folder, name)
            node = os.path.splitext(os.path.relpath(path, root))[0]
            with open(path, encoding='utf-8', errors='replace') as source:
                for line in source:
                    match = INCLUDE.match(line)
                    target = match and os.path.splitext(match.group(1))[0]
                    if target and target != node:
                        edges.setdefault(node, set()).add(target)
    return edges


def loops(edges):
    """The strongly connected components of more than one node (Tarjan), without recursion."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    for start in list(edges):
        if start in index:
            continue
        work = [(start, iter(sorted(edges.get(start, ()))))]
        index[start] = low[start] = len(index)
        stack.append(start)
        on_stack.add(start)
        while work:
            node, successors = work[-1]
            successor = next(successors, None)
            if successor is not None:
                if successor not in index:
                    index[successor] = low[successor] = len(index)
                    stack.append(successor)
                    on_stack.add(successor)
                    work.append((successor, iter(sorted(edges.get(successor, ())))))
                elif successor in on_stack:
                    low[node] = min(low[node], index[successor])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    found.append(sorted(component))
    return found


def main():
    edges = include_graph(sys.argv[1])
    pairs = sorted({tuple(sorted((a, b))) for a, targets in edges.items() for b in targets if a in edges.get(b, ())})
    for a, b in pairs:
        print(f'{a} and {b} include each other')
    for component in loops(edges):
        print('include loop through ' + ', '.join(component))
    return 1 if pairs or loops(edges) else 0


if __name__ == '__main__':
    sys.exit(main())
