#!/usr/bin/env python3
"""Cost of "*REFINE" at level 2 on a block, against the same fine mesh given directly.

A block of n x n x n linear hexahedra (one "*COMPONENT_BOX", so the command
file stays small) is refined at level 2 by "*REFINE" and set up in
set-up-only mode ("m=4") on one thread; the same model meshed directly as a
box of 2n x 2n x 2n is set up the same way. Both runs end with the same
8 n^3 hexahedra and (2n + 1)^3 nodes, so the difference of their CPU
seconds (user plus system of the finished run, so other work on the machine
counts little) is the cost of the refinement: selection, face table, nodal
normals, workers, node merge, numbering and records. Per size the table
gives: coarse elements, both CPU times, the refinement's share in ns per
coarse element, and the one-minute load average before the runs (the
machine may be shared: read the figures with the load). The last line
compares the growth of the refinement cost from the smallest to the largest
block with the growth of n log n: a ratio at or below 1 means n log n or
better.

    python3 bench/refine_scaling.py [--quentar build/quentar] [--sizes 22,47]
                                    [--repeat 3] [--smoke]

--sizes   block parameters n (default 22, 47: 10,648 and 103,823 elements)
--repeat  runs per case; the fastest counts (default 3)
--smoke   one small block (n = 6), one run each, as a quick check
"""
import argparse
import math
import os
import resource
import shutil
import subprocess
import sys
import tempfile

import machine

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def make_deck(folder, n, refine):
    lines = ["*UNIT_SYSTEM", "SI", "*PART", '"block"', "1, 1", "*MAT_ELASTIC", '"steel"',
             "         1    7850.0    2.1e11       0.3",
             "*COMPONENT_BOX", '"block"',
             "%10d%10d%10d%10d%10d%10d%10d" % (1, 1, n, n, n, 0, 0),
             "%10.3f%10.3f%10.3f%10.3f%10.3f%10.3f" % (1.0, 1.0, 1.0, 0.0, 0.0, 0.0)]
    if refine:
        lines += ["*REFINE", "%10d%10d%10d" % (6, 1, 2)]
    lines += ["*TIME", "0.001", "*END", ""]
    path = os.path.join(folder, "block%d_%d.k" % (n, refine))
    with open(path, "w") as f:
        f.write("\n".join(lines))
    return path


def cpu_seconds(quentar, deck, work):
    folder = tempfile.mkdtemp(prefix="run_", dir=work)
    env = dict(os.environ)
    env["OMP_NUM_THREADS"] = "1"
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    out = subprocess.run([quentar, "i=" + deck, "m=4"], cwd=folder, env=env, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    shutil.rmtree(folder, ignore_errors=True)
    if out.returncode != 0:
        return None
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quentar", default=os.path.join(ROOT, "build", "quentar"))
    parser.add_argument("--sizes", default="22,47")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--smoke", action="store_true")
    args = parser.parse_args()
    sizes = [6] if args.smoke else [int(n) for n in args.sizes.split(",")]
    repeat = 1 if args.smoke else max(1, args.repeat)
    quentar = os.path.abspath(args.quentar)
    work = tempfile.mkdtemp(prefix="quentar_refine_bench_")
    failed = False
    costs = []
    try:
        print(machine.describe())
        print("%9s %12s %12s %14s %6s" % ("elements", "refined [s]", "direct [s]", "ns/element", "load"))
        for n in sizes:
            elements = n ** 3
            load = os.getloadavg()[0]
            refined = make_deck(work, n, 1)
            direct = make_deck(work, 2 * n, 0)
            a = [cpu_seconds(quentar, refined, work) for _ in range(repeat)]
            b = [cpu_seconds(quentar, direct, work) for _ in range(repeat)]
            if None in a or None in b:
                print("%9d   run failed" % elements)
                failed = True
                continue
            ta, tb = min(a), min(b)
            cost = max(ta - tb, 0.0)
            costs.append((elements, cost))
            print("%9d %12.3f %12.3f %14.1f %6.1f" % (elements, ta, tb, 1e9 * cost / elements, load), flush=True)
        if len(costs) >= 2 and costs[0][1] > 0.0:
            (n0, c0), (n1, c1) = costs[0], costs[-1]
            nlogn = (n1 * math.log(n1)) / (n0 * math.log(n0))
            print("refinement cost grew %.1f times for %.1f times the elements (n log n: %.1f times, ratio %.2f)"
                  % (c1 / c0, n1 / n0, nlogn, (c1 / c0) / nlogn))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
