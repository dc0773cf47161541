#!/usr/bin/env python3
"""Cost of node splitting on a stretched bar, for two model sizes and the same crack.

A free bar of n x m x m hexahedra (m = 4 unless --side) (1 mm) of an elastic material stretches at
a uniform rate from its initial velocities. Every element splits (failure
type 3): all interior nodes are copied at set-up. Only the two middle
elements fail (0.2 % strain); the strong rest never does, so the crack is
the same in both sizes (one split step per crack, whatever n). The same bar without splitting (failure type 1,
nothing fails) is the reference. The bar's ends move apart at 2.5 m/s, so the
weak elements reach their strain at 8e-7 n s; --rate R stretches every bar
at R per second instead (the crack at 0.002 / R s whatever n), which keeps
the runs of large bars short. Per case the table gives elements, nodes, the seconds of the element
stages (strains and rotations, stress update, internal forces), of the
"acceleration" line of the timing report (the nodal solve, which holds the
split step: corner damage, decision, tying) and of the "geometry functions"
line (which holds the shared normals of the surface groups), of the whole
run, and the one-minute load average before the run (the machine may be
shared: read the figures with the load). After each pair the split work
(the differences of the acceleration and geometry lines) is given as a
share of the element stages of the splitting run, and per step (the steps
from the last row of dt.out) next to the whole step of the splitting run
(the stages of the timing report without set-up and output).
The split step itself only visits the groups around the crack; the corners'
damage is taken in the element stage (in the "stress update" line) and the
split step visits only the corners listed there; the tying is one pass over
the copies of the groups not held as one node.

With --contact a deformable plate of n x m elastic hexahedra (1 mm thick,
not splitting) lies over the bar's top face, 0.05 mm above it, and strikes it
at 1 m/s through one "*CONTACT" per bar part. The contact reads the copies
of a group held as one node at the group's node: every group is held until
the plate first pushes one of its copies (the top face), from then on that
group is tied. The plate's own time is in both runs of a pair, so it drops
out of the split work; the elements column counts the bar only.

    python3 bench/node_splitting_speed.py [--quentar build/quentar] [--sizes 40 400] [--side 4] [--end T]
                                          [--rate R] [--threads 1] [--contact]
"""
import argparse
import os
import re
import shutil
import subprocess
import tempfile

import machine


def deck(n, split, m=4, end=None, rate=None, contact=False):
    h = 0.001
    out = ['*UNIT_SYSTEM', 'SI', '*NODE']
    ident = lambda i, j, k: 1 + i + (n + 1) * (j + (m + 1) * k)
    for k in range(m + 1):
        for j in range(m + 1):
            for i in range(n + 1):
                out.append(f'{ident(i, j, k)}, {i * h:.6g}, {j * h:.6g}, {k * h:.6g}, 0')
    # The plate's nodes follow the bar's, two layers over its top face.
    plate = lambda i, j, k: ident(n, m, m) + 1 + i + (n + 1) * (j + (m + 1) * k)
    if contact:
        for k in range(2):
            for j in range(m + 1):
                for i in range(n + 1):
                    out.append(f'{plate(i, j, k)}, {i * h:.6g}, {j * h:.6g}, {(m + 0.05 + k) * h:.6g}, 0')
    out.append('*ELEMENT_SOLID')
    e = 0
    for k in range(m):
        for j in range(m):
            for i in range(n):
                e += 1
                part = 2 if i in (n // 2 - 1, n // 2) else 1
                c = [ident(i, j, k), ident(i + 1, j, k), ident(i + 1, j + 1, k), ident(i, j + 1, k)]
                d = [ident(i, j, k + 1), ident(i + 1, j, k + 1), ident(i + 1, j + 1, k + 1), ident(i, j + 1, k + 1)]
                out.append(f'{e}, {part}, ' + ', '.join(str(x) for x in c + d))
    if contact:
        for j in range(m):
            for i in range(n):
                e += 1
                c = [plate(i, j, 0), plate(i + 1, j, 0), plate(i + 1, j + 1, 0), plate(i, j + 1, 0)]
                d = [plate(i, j, 1), plate(i + 1, j, 1), plate(i + 1, j + 1, 1), plate(i, j + 1, 1)]
                out.append(f'{e}, 3, ' + ', '.join(str(x) for x in c + d))
        out += ['*PART', '"plate"', '3, 3', '*MAT_ELASTIC', '"plate"', '3, 100, 1e7, 0.0, 0',
                '*CONTACT', '"plate on strong"', '        21', '         6         1         6         3       0.0',
                '*CONTACT', '"plate on weak"', '        22', '         6         2         6         3       0.0',
                '*SET_NODE', '"plate"', str(n + 2)]
        members = [str(plate(i, j, k)) for k in range(2) for j in range(m + 1) for i in range(n + 1)]
        out += [', '.join(members[q:q + 8]) for q in range(0, len(members), 8)]
        out += ['*INITIAL_VELOCITY', f'1, {n + 2}, 0, 0, -1, 0, 0, 0', '0, 0, 0, 0, 0, 0']
    mode = 3 if split else 1
    out += ['*PART', '"strong"', '1, 1', '*PART', '"weak"', '2, 2',
            '*PROP_DAMAGE_STRAIN', '"strong"', f'1, {mode}', '0, 10.0',
            '*PROP_DAMAGE_STRAIN', '"weak"', f'2, {mode}', f'0, {0.002 if split else 10.0}',
            '*MAT_ELASTIC', '"strong"', '1, 100, 1e7, 0.0, 1',
            '*MAT_ELASTIC', '"weak"', '2, 100, 1e7, 0.0, 2']
    for i in range(n + 1):
        members = [str(ident(i, j, k)) for k in range(m + 1) for j in range(m + 1)]
        out += ['*SET_NODE', f'"plane {i}"', str(i + 1)]
        out += [', '.join(members[q:q + 8]) for q in range(0, len(members), 8)]
        v = 2.5 * (i / n - 0.5) if rate is None else rate * h * (i - n / 2)
        out += ['*INITIAL_VELOCITY', f'1, {i + 1}, {v:.6g}, 0, 0, 0, 0, 0', '0, 0, 0, 0, 0, 0']
    out += ['*OUTPUT', '1.0, 1.0', '*TIME', f'{end if end else n * 2e-6:.6g}', '*END']
    return '\n'.join(out) + '\n'


def seconds(text, label):
    found = re.search(r'^ ' + re.escape(label) + r'\s+([0-9.]+)', text, re.M)
    return float(found.group(1)) if found else float('nan')


def steps_of(folder):
    """Steps of the run: the second last column of the last row of dt.out."""
    try:
        rows = [l.split() for l in open(os.path.join(folder, 'dt.out')) if l.strip() and not l.startswith('#')]
        return int(rows[-1][-2]) if rows else 0
    except (OSError, ValueError, IndexError):
        return 0


def main():
    p = argparse.ArgumentParser()
    p.add_argument('--quentar', default='build/quentar')
    p.add_argument('--sizes', type=int, nargs='+', default=[40, 400])
    p.add_argument('--side', type=int, default=4)
    p.add_argument('--end', type=float, default=None, help='end time (default: n x 2e-6 s, past the crack)')
    p.add_argument('--rate', type=float, default=None, help='strain rate of every bar (default: ends at 2.5 m/s)')
    p.add_argument('--threads', type=int, default=1)
    p.add_argument('--contact', action='store_true', help='a plate strikes the bar through contact')
    a = p.parse_args()
    binary = os.path.abspath(a.quentar)
    print(machine.describe())
    print(f'{"elements":>9} {"splitting":>9} {"nodes":>7} {"elem s":>8} {"accel s":>8} {"geom s":>8} '
          f'{"total s":>8} {"steps":>6} {"load":>5}')
    for n in a.sizes:
        times = {}
        for split in (False, True):
            folder = tempfile.mkdtemp(prefix='quentar_split_')
            try:
                with open(os.path.join(folder, 'bar.k'), 'w') as f:
                    f.write(deck(n, split, a.side, a.end, a.rate, a.contact))
                load = os.getloadavg()[0]
                env = dict(os.environ, OMP_NUM_THREADS=str(a.threads))
                r = subprocess.run([binary, 'i=bar.k'], cwd=folder, env=env, capture_output=True, text=True)
                text = r.stdout + r.stderr
                info = open(os.path.join(folder, 'quentar.info')).read()
                nodes = re.search(r'\[ NUMBER OF NODES \]\s+(\d+)', info)
                total = re.search(r'total time\s+([0-9.]+)', text)
                elements = sum(seconds(text, label) for label in ('strains and rotations', 'stress update',
                                                                   'internal forces'))
                accel, geom = seconds(text, 'acceleration'), seconds(text, 'geometry functions')
                total_s = float(total.group(1)) if total else float('nan')
                # The stages of the time steps (set-up and output left out).
                stepping = sum(seconds(text, label) for label in (
                    'strains and rotations', 'stress update', 'internal forces', 'external forces', 'acceleration',
                    'time step calculation', 'prescribed motion', 'time integration', 'geometry functions'))
                steps = steps_of(folder)
                times[split] = (elements, accel, geom, stepping, steps)
                print(f'{a.side * a.side * n:>9} {"yes" if split else "no":>9} {nodes.group(1) if nodes else "?":>7} '
                      f'{elements:>8.3f} {accel:>8.3f} {geom:>8.3f} '
                      f'{total_s:>8.3f} {steps:>6} {load:>5.1f}')
            finally:
                shutil.rmtree(folder, ignore_errors=True)
        extra = times[True][1] - times[False][1] + times[True][2] - times[False][2]
        share = extra / times[True][0] if times[True][0] > 0 else float('nan')
        steps = times[True][4]
        per_step = 1e3 * extra / steps if steps > 0 else float('nan')
        whole = 1e3 * times[True][3] / steps if steps > 0 else float('nan')
        print(f'{"":>9} split work {extra:.3f} s = {100 * share:.0f} % of the element stages, '
              f'{per_step:.2f} ms per step of {whole:.2f} ms')


if __name__ == '__main__':
    main()
