#!/usr/bin/env python3
"""Checks what each test program of a build links against the room layer order.

Each test folder tests/<folder> is one program, test_<folder>, that links the
library of the room it tests (tests/CMakeLists.txt: quentar_test_folder(folder
library ...)); that library brings the rooms below it. This reads the link
step of every test program in the build's build.ninja (its objects and the
libraries it links, not the programs it only waits for) and lists every
object or quentar library of a room above the room of the folder's library,
and every object of another test program.
  test_links.py BUILD --order tools/layers.txt --tests tests/CMakeLists.txt
Prints one line per program (its room, the counts of objects and libraries)
and each offending input; the exit status is 1 when there is any (2 on a
usage error, 77 when the build has no build.ninja).
"""
import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from link_layers import read_order, room_of  # noqa: E402


def test_folders(path):
    """folder -> the first library quentar_test_folder names for it."""
    with open(path) as f:
        text = re.sub(r'#[^\n]*', '', f.read())
    return dict(re.findall(r'quentar_test_folder\(\s*(\w+)\s+(quentar_\w+)', text))


def link_steps(build):
    """program path -> (explicit and implicit inputs) of its link step."""
    with open(os.path.join(build, 'build.ninja')) as f:
        text = f.read().replace('$\n', '')
    steps = {}
    for line in text.splitlines():
        m = re.match(r'build (tests/test_\w+)[^:]*: CXX_EXECUTABLE_LINKER\S* (.*)', line)
        if m:
            inputs = m.group(2).split(' || ')[0].replace(' | ', ' ').split()
            steps[m.group(1)] = inputs
    return steps


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('build')
    parser.add_argument('--order', required=True)
    parser.add_argument('--tests', required=True)
    args = parser.parse_args()
    layer = read_order(args.order)
    if not os.path.exists(os.path.join(args.build, 'build.ninja')):
        print(f'{args.build}: no build.ninja (the check needs the Ninja generator): skipped')
        sys.exit(77)
    archives = {}
    for folder, _, files in os.walk(args.build):
        for name in files:
            if name.startswith('libquentar') and name.endswith('.a'):
                archives[name[3:-2]] = os.path.relpath(os.path.join(folder, name), args.build)
    steps = link_steps(args.build)
    bad = 0
    for folder, library in sorted(test_folders(args.tests).items()):
        program = f'tests/test_{folder}'
        if program not in steps:
            continue
        if library not in archives:
            print(f'{program}: library {library} not built')
            bad += 1
            continue
        own = room_of(archives[library], layer)
        objects = [p for p in steps[program] if p.endswith('.o')]
        libraries = [p for p in steps[program] if os.path.basename(p).startswith('libquentar')]
        wrong = []
        for p in objects + libraries:
            if p.startswith('tests/'):
                if not p.startswith(f'tests/CMakeFiles/test_{folder}.dir/'):
                    wrong.append(p)
                continue
            room = room_of(p, layer)
            if room is None or layer[room] > layer[own]:
                wrong.append(p)
        print(f'{program} ({own}): {len(objects)} objects, {len(libraries)} libraries'
              + (f', {len(wrong)} from above' if wrong else ''))
        for p in wrong:
            print(f'    {p}')
        bad += len(wrong)
    print(f'inputs from above the room of their program: {bad}')
    sys.exit(1 if bad else 0)


if __name__ == '__main__':
    main()
