#!/usr/bin/env python3
"""Time of the trim-line cut on a plate of cubic hexahedra.

A plate of n x n x 1 hexahedra (1 mm, raised to cubic order by
"*CHANGE_P-ORDER") is cut through its thickness by a zigzag line of S
segments with a seed node at one corner, at the first step past 1e-9 s. The
run ends a few steps later. The cut is the whole "geometry functions" line
of the timing report (slot 14; the deck uses no coordinate systems). Per
case the table gives elements, segments, the seconds of that line and the
one-minute load average before the run (the machine may be shared: read the
figures with the load). The work is elements x corners x segments
evaluations in each of the two element passes.

    python3 bench/trim_cut_speed.py [--quentar build/quentar] [--n 100] [--segments 100]
                                    [--threads 1] [--smoke]

--smoke   a 10 x 10 plate and 10 segments, as a quick check
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

import machine


def deck(n, segments, trim_time=1e-9):
    h = 0.001
    out = ['*UNIT_SYSTEM', 'SI', '*NODE']
    ident = lambda i, j, k: 1 + i + (n + 1) * (j + (n + 1) * k)
    for k in range(2):
        for j in range(n + 1):
            for i in range(n + 1):
                out.append(f'{ident(i, j, k)}, {i * h:.6g}, {j * h:.6g}, {k * h:.6g}')
    out.append('*ELEMENT_SOLID')
    e = 0
    for j in range(n):
        for i in range(n):
            e += 1
            c = [ident(i, j, 0), ident(i + 1, j, 0), ident(i + 1, j + 1, 0), ident(i, j + 1, 0),
                 ident(i, j, 1), ident(i + 1, j, 1), ident(i + 1, j + 1, 1), ident(i, j + 1, 1)]
            out.append(', '.join(str(v) for v in [e, 1] + c))
    out += ['*CHANGE_P-ORDER', '"raise"', '         6         1         3         0',
            '*PART', '"plate"', '1, 1', '*MAT_ELASTIC', '"steel"', '         1    7850.0    2.1e11       0.3',
            '*TRIM', f'{6:10d}{1:10d}{1:10d}{trim_time:10.3e}{0.0:10.3f}{0.0:10.3f}{1.0:10.3f}{0.0:10.3f}         0']
    # A zigzag across the plate at about 60 % of its height.
    for s in range(segments + 1):
        x = -h + (n + 2) * h * s / segments
        y = (0.6 * n + (0.7 if s % 2 else 0.2)) * h
        out.append(f'{x:20.6e}{y:20.6e}{0.0:20.6e}')
    out += ['*OUTPUT', '1.0, 1.0', '*TIME', '3e-7, 0.6', '*END']
    return '\n'.join(out) + '\n'


def main():
    p = argparse.ArgumentParser()
    p.add_argument('--quentar', default=os.path.join(os.path.dirname(__file__), '..', 'build', 'quentar'))
    p.add_argument('--n', type=int, default=100)
    p.add_argument('--segments', type=int, default=100)
    p.add_argument('--threads', default='1')
    p.add_argument('--smoke', action='store_true')
    a = p.parse_args()
    n, segments = (10, 10) if a.smoke else (a.n, a.segments)
    folder = tempfile.mkdtemp(prefix='trim_speed_')
    try:
        load = os.getloadavg()[0]
        env = dict(os.environ, OMP_NUM_THREADS=a.threads, OMP_WAIT_POLICY='passive')
        seconds = []
        # The same run with the line due after the end: what the slot costs
        # without a cut.
        for trim_time in (1e-9, 1.0):
            with open(os.path.join(folder, 'plate.k'), 'w') as f:
                f.write(deck(n, segments, trim_time))
            r = subprocess.run([os.path.abspath(a.quentar), 'i=plate.k'], cwd=folder, env=env,
                               capture_output=True, text=True)
            if r.returncode != 0:
                sys.exit(r.stdout + r.stderr)
            m = re.search(r'geometry functions\s+([0-9.]+)', r.stdout)
            seconds.append(float(m.group(1)) if m else float('nan'))
        print(machine.describe())
        print(f'{"elements":>10} {"segments":>9} {"cut [s]":>9} {"no cut [s]":>11} {"load":>6}')
        print(f'{n * n:10d} {segments:9d} {seconds[0]:9.3f} {seconds[1]:11.3f} {load:6.1f}')
    finally:
        shutil.rmtree(folder)


if __name__ == '__main__':
    main()
