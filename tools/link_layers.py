#!/usr/bin/env python3
"""Checks the static libraries of a build against the room layer order.

Each library lib*.a of the build belongs to the room of its folder (the
build folder mirrors the tree; a folder inside a room, such as
ext/module_sph/cplus, belongs to that room). For every symbol a library
leaves undefined, the libraries that give it a strong definition are found
(nm); a library whose room lies in a higher layer than the one that needs it
is an upward call: a single pass of the linker over the libraries in layer
order can leave it unresolved, depending on which members were pulled in
before. The replaceable allocation functions (the solver's own operator new
of core/run) are left out: the C++ library defines them too.

  link_layers.py BUILD --order tools/layers.txt

Prints each upward library edge with up to five of its symbols, and the
count; the exit status is 1 when there is any (2 on a usage error).
"""
import argparse
import collections
import os
import re
import subprocess
import sys

# Strong definitions in nm's letters (text, data, read-only data, bss,
# small data, common).
STRONG = set('TDRBGSC')
# operator new / new[] / delete / delete[] in all their overloads.
ALLOCATION = re.compile(r'^_Z(nw|na|dl|da)')


def read_order(path):
    layer = {}
    with open(path) as f:
        lines = [line.split('#', 1)[0].split() for line in f]
    for index, rooms in enumerate(r for r in lines if r):
        for room in rooms:
            layer[room] = index
    return layer


def room_of(folder, layer):
    """The longest room of the order that is the folder or holds it."""
    best = None
    for room in layer:
        if (folder == room or folder.startswith(room + '/')) and (best is None or len(room) > len(best)):
            best = room
    return best


def symbols(archive):
    """(strong definitions, undefined references) of an archive."""
    out = subprocess.run(['nm', '--format=posix', archive], capture_output=True, text=True, check=True).stdout
    defined, undefined = set(), set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) < 2 or parts[0].endswith(']:') or line.endswith(':'):
            continue
        name, kind = parts[0], parts[1]
        if kind == 'U':
            undefined.add(name)
        elif kind in STRONG:
            defined.add(name)
    return defined, undefined - defined


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('build')
    parser.add_argument('--order', required=True)
    args = parser.parse_args()
    layer = read_order(args.order)
    libraries = {}
    for folder, _, files in os.walk(args.build):
        for name in files:
            if not (name.startswith('libquentar') and name.endswith('.a')):
                continue
            room = room_of(os.path.relpath(folder, args.build), layer)
            if room is None:
                print('no room for %s' % os.path.join(folder, name), file=sys.stderr)
                return 2
            libraries[name[3:-2]] = (room, os.path.join(folder, name))
    if not libraries:
        print('no quentar libraries under %s' % args.build, file=sys.stderr)
        return 2
    definers = collections.defaultdict(set)
    needs = {}
    for library, (room, path) in libraries.items():
        defined, undefined = symbols(path)
        for name in defined:
            definers[name].add(library)
        needs[library] = undefined
    upward = 0
    for library in sorted(libraries):
        room = libraries[library][0]
        edges = collections.defaultdict(list)
        for name in needs[library]:
            if ALLOCATION.match(name):
                continue
            for other in definers.get(name, ()):
                if layer[libraries[other][0]] > layer[room]:
                    edges[other].append(name)
        for other, names in sorted(edges.items()):
            upward += 1
            print('%s (%s) -> %s (%s): %d symbols' % (library, room, other, libraries[other][0], len(names)))
            for name in sorted(names)[:5]:
                print('    ' + name)
    print('upward library edges: %d (%d libraries)' % (upward, len(libraries)))
    return 1 if upward else 0


if __name__ == '__main__':
    sys.exit(main())
